/*
 * Shows the state of a background refresh as a banner with either an error text or a progress bar.
 * The owner passes each new status to setState(), which decides on visibility, texts and accent
 * colour and starts the bar's animation. The animation writes m_shown step by step, and the bar
 * reads that value through a pointer when it paints. The icon, the bar and the frame all take
 * their colour from m_accent, so changing it needs a repaint but no further wiring.
 */
#include "features/zaliha_i_narudzbe/widgets/rollup_banner.h"
#include "utils/hr_format.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/tesmor_primary_button.h"
#include "features/zaliha_i_narudzbe/utils/stock_format.h"
#include "utils/text_utils.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace {

// The 12 px high bar; its fill moves to a new value over 300 ms.
class ProgressBar : public QWidget
{
public:
    // The bar keeps pointers, not copies: the owner changes the values and then calls update().
    // Both must stay valid for as long as the bar can paint.
    ProgressBar(const double *value, const QColor *accent) : m_value(value), m_accent(accent)
    {
        setFixedHeight(12);
        setMinimumWidth(120);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(TesmorTokens::tint(this, TesmorTokens::text(this), 30, 22));
        p.drawRoundedRect(r, 6, 6);
        const double v = std::clamp(*m_value, 0.0, 1.0);
        // At zero only the track is drawn. Otherwise the fill is a share of the inset width: a 200
        // px wide bar has 199 px to fill, so 0.25 gives 49.75 px.
        if (v > 0) {
            p.setBrush(*m_accent);
            p.drawRoundedRect(QRectF(r.left(), r.top(), r.width() * v, r.height()), 6, 6);
        }
    }

private:
    const double *m_value;
    const QColor *m_accent;
};

} // namespace

RollupBanner::RollupBanner(std::function<void()> onCheck, std::function<void()> onHide, QWidget *parent)
    : QWidget(parent), m_onCheck(std::move(onCheck)), m_accent(0x1DE9B6)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);
    // The colour is asked for through a callback, so the icon follows later changes of m_accent.
    m_icon = new DsIcon(QStringLiteral("sync"), 24, [this](const QWidget *) { return m_accent; });
    row->addWidget(m_icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = new DsText(QString(), 15, 700, onSurface(235, 222));
    m_subtitle = new DsText(QString(), 13, 400, onSurface(180, 160));
    m_subtitle->setMaxLines(2);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    m_progressRow = new QWidget;
    auto *pr = new QHBoxLayout(m_progressRow);
    pr->setContentsMargins(0, 4, 0, 0);
    m_bar = new ProgressBar(&m_shown, &m_accent);
    pr->addWidget(m_bar, 1);
    m_percent = new DsText(QString(), 13, 700, onSurface(220, 200));
    m_percent->setMinimumWidth(44);
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pr->addWidget(m_percent);
    texts->addWidget(m_progressRow);
    row->addLayout(texts, 1);
    // This button gets no handler here, as setState() attaches or removes it with each status; the
    // hide button keeps its handler for good.
    m_check = new TesmorPrimaryButton({.label = QStringLiteral("Provjeri"),
                                       .icon = QStringLiteral("refresh"),
                                       .color = QColor(0x1DE9B6),
                                       .variant = TesmorButtonVariant::tonal,
                                       .tooltip = QStringLiteral("Provjeri status osvježavanja")});
    m_hide = new TesmorPrimaryButton({.label = QStringLiteral("Sakrij"),
                                      .onPressed = std::move(onHide),
                                      .icon = QStringLiteral("close"),
                                      .color = QColor(0xBDBDBD),
                                      .variant = TesmorButtonVariant::glass,
                                      .tooltip = QStringLiteral("Sakrij banner")});
    row->addWidget(m_check, 0, Qt::AlignVCenter);
    row->addWidget(m_hide, 0, Qt::AlignVCenter);

    m_anim = new QVariantAnimation(this);
    m_anim->setDuration(300);
    m_anim->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_shown = v.toDouble();
        m_bar->update();
    });
    // Hidden until setState() brings an active status.
    hide();
}

// A blank error text counts as no error.
bool RollupBanner::hasError(const RollupStatus &s) { return s.lastError && !tesmor::isBlank(*s.lastError); }

// Remaining work keeps the banner up even when the job is not running at the moment, for example
// between two batches with 5 rows left.
bool RollupBanner::isActive(const RollupStatus &s) { return s.running || s.remainingDirty > 0 || hasError(s); }

std::optional<double> RollupBanner::progress(const RollupStatus &s, std::optional<qint64> initialRemaining)
{
    // Without a positive starting count there is nothing to divide by, so the progress is unknown
    // rather than zero.
    if (hasError(s) || !initialRemaining || *initialRemaining <= 0)
        return std::nullopt;
    // The remaining count can rise above the starting one: from 100 to 130 gives -30, which is
    // clamped to 0. From 200 down to 50 gives 150 done, so 0.75.
    const qint64 done = std::clamp<qint64>(*initialRemaining - s.remainingDirty, 0, *initialRemaining);
    return double(done) / double(*initialRemaining);
}

void RollupBanner::setState(const std::optional<RollupStatus> &status, bool hidden,
                            std::optional<qint64> initialRemaining, bool loading)
{
    // Set before the early return, so the button has the right handler whenever the banner appears
    // again. While loading it gets an empty function, so a press cannot start a second check.
    m_check->setOnPressed(loading ? std::function<void()>() : m_onCheck);
    if (hidden || !status || !isActive(*status)) {
        hide();
        return;
    }
    // An error takes precedence over a running job: the texts and colour change and the progress
    // row disappears, but m_shown and m_target are kept for the next normal status.
    const bool failed = hasError(*status);
    m_accent = failed ? QColor(0xFF5252) : QColor(0x1DE9B6);
    m_icon->setIcon(failed ? QStringLiteral("error_outline") : QStringLiteral("sync"));
    if (failed) {
        m_title->setText(QStringLiteral("Ne mogu provjeriti status osvježavanja"));
        m_subtitle->setText(tesmor::trim(*status->lastError));
        m_progressRow->hide();
    } else {
        m_title->setText(QStringLiteral("Osvježavanje podataka u tijeku"));
        m_subtitle->setText(QStringLiteral("Preostalo: ") + stock_format::qty(double(status->remainingDirty)) +
                            QStringLiteral("   •   Zadnji batch: OK ") + stock_format::qty(double(status->lastBatchOk)) +
                            QStringLiteral(" / FAIL ") + stock_format::qty(double(status->lastBatchFail)));
        const auto p = progress(*status, initialRemaining);
        // 0.746 is rounded to 75 percent. Unknown progress shows an ellipsis and sends the bar to
        // 0.
        m_percent->setText(p ? tesmor::formatPercentHr(std::lround(*p * 100), 0) : QStringLiteral("…"));
        const double target = std::clamp(p.value_or(0.0), 0.0, 1.0);
        // Compared with the last target, not with m_shown, so repeated statuses with the same
        // progress do not restart a running animation. A new target starts from the value now on
        // screen: a bar at 0.4 on its way to 0.5 moves on from 0.4 to 0.75 without a jump.
        if (target != m_target) {
            m_target = target;
            m_anim->stop();
            m_anim->setStartValue(m_shown);
            m_anim->setEndValue(target);
            m_anim->start();
        }
        m_progressRow->show();
    }
    show();
    // show() does nothing on a banner that is already visible, so the frame needs this call to
    // take on a changed accent.
    update();
}

// isHidden() tells whether the banner itself was hidden, so the title is also available while its
// parent window is not yet shown.
QString RollupBanner::title() const { return isHidden() ? QString() : m_title->text(); }
QString RollupBanner::subtitle() const { return m_subtitle->text(); }
QString RollupBanner::percentText() const { return m_percent->text(); }
bool RollupBanner::progressShown() const { return !m_progressRow->isHidden(); }
QWidget *RollupBanner::checkButton() const { return m_check; }

void RollupBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    const bool dark = TesmorTokens::isDark(this);
    p.setPen(QPen(QColor(m_accent.red(), m_accent.green(), m_accent.blue(), 110), 1));
    p.setBrush(TesmorTokens::surface(this));
    p.drawRoundedRect(r, 16, 16);
    // The tint is a copy, as changing the alpha of m_accent would also fade the icon and the bar.
    // It is painted over the surface colour, with the border pen still set.
    QColor tint = m_accent;
    tint.setAlpha(dark ? 26 : 20);
    p.setBrush(tint);
    p.drawRoundedRect(r, 16, 16);
}
