/*
 * Lays out a page whose app bar lies on top of a body host, with a click-through overlay between
 * them that paints the bar's shadow over the body; a soft bar panel and a card header come with
 * it. The shell's constructor creates and parents the widgets, while resizeEvent gives them their
 * geometry and final stacking, so bodyArea() is only meaningful after a resize. The card header is
 * painted by hand: its size hint and its paint code both go through boxStyle() and titleStyle(),
 * which keeps measured and drawn sizes in step.
 */
#include "app/widgets/tesmor_screen_shell.h"
#include "app/theme/tesmor_icons.h"
#include "app/theme/tesmor_neu_plus.h"
#include "app/theme/tesmor_neu_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/tesmor_neu_app_bar.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {
// Paints the app bar's glow and shadow over the body, under the bar.
class AppBarShadow : public QWidget
{
public:
    AppBarShadow(TesmorNeuAppBar *bar, QWidget *parent) : QWidget(parent), m_bar(bar)
    {
        // The overlay reaches 60 px below the bar; without this it would take the clicks meant for
        // the body there.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_bar)
            return;
        QPainter p(this);
        // Bar and overlay are siblings in the shell, so the difference of their positions is the
        // bar's origin in overlay coordinates.
        m_bar->paintShadow(p, m_bar->pos() - pos());
    }

private:
    TesmorNeuAppBar *m_bar;
};
} // namespace

TesmorScreenShell::TesmorScreenShell(Params p, QWidget *parent) : QWidget(parent), m_p(p)
{
    // The bar joins first: Tab reaches a widget in the order it joined, and
    // the bar's actions stand above the body, so Tab and Shift+Tab go
    // through them before the body's first control, as the eye reads.
    if (m_p.appBar)
        m_p.appBar->setParent(this);
    m_bodyHost = new QWidget(this);
    auto *l = new QVBoxLayout(m_bodyHost);
    l->setContentsMargins(m_p.padding.value_or(QMargins()));
    if (m_p.body)
        l->addWidget(m_p.body);
    m_shadow = new AppBarShadow(m_p.appBar, this);
    if (m_p.appBar)
        m_p.appBar->raise();
    else
        m_shadow->hide();
}

void TesmorScreenShell::resizeEvent(QResizeEvent *)
{
    const int barH = m_p.appBar ? m_p.appBar->preferredHeight() : 0;
    if (m_p.appBar)
        m_p.appBar->setGeometry(0, 0, width(), barH);
    const int top = m_p.extendBodyBehindAppBar ? 0 : barH;
    // In a 400 x 800 shell with a 56 px bar the host gets y 56 and height 744, or y 0 and height
    // 800 when it extends behind the bar. A shell lower than its bar yields height 0 instead of a
    // negative one.
    m_bodyHost->setGeometry(0, top, width(), std::max(0, height() - top));
    m_shadow->setGeometry(0, 0, width(), std::min(height(), barH + 60));
    // The order counts: the shadow goes above the body, then the bar above the shadow, so the
    // shadow does not darken the bar.
    m_shadow->raise();
    if (m_p.appBar)
        m_p.appBar->raise();
}

TesmorTopBar::TesmorTopBar(QWidget *child, std::optional<QMargins> margin, std::optional<QMargins> padding,
                           double corner, QWidget *parent)
    : QWidget(parent)
{
    // Takes corner by value because the surface is handed this function for use beyond the
    // constructor; colours are looked up through self on every call.
    auto style = [corner](const QWidget *self) {
        NeuStyle s;
        s.color = TesmorNeuTheme::of(self).baseColor;
        s.border = {true, TesmorTokens::stroke(self), 1};
        s.setCorner(corner);
        s.depth = 3.2;
        s.intensity = 0.85;
        s.surfaceIntensity = 0.18;
        return s;
    };
    m_surface = new NeuSurface(style(this), this);
    m_surface->setStyleFunction(style);
    m_surface->setPadding(padding.value_or(QMargins(12, 12, 12, 12)));
    m_surface->setChild(child);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(margin.value_or(QMargins()));
    l->addWidget(m_surface);
}

TesmorCardHeader::TesmorCardHeader(Params p, QWidget *parent) : QWidget(parent), m_p(std::move(p))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

NeuStyle TesmorCardHeader::boxStyle() const
{
    return m_p.boxStyle.value_or(TesmorNeuPlus::style(this, NeuState::raised, 10));
}

TesmorTextStyle TesmorCardHeader::titleStyle() const
{
    if (m_p.titleStyle)
        return *m_p.titleStyle;
    return {15.5, 600, tesmor::withAlpha(TesmorTokens::text(this), 235), 0.2};
}

QRectF TesmorCardHeader::boxFace() const
{
    const int e = NeuPaint::shadowExtent(boxStyle().depth);
    return QRectF(e, (height() - m_p.boxSize) / 2.0, m_p.boxSize, m_p.boxSize);
}

QSize TesmorCardHeader::sizeHint() const
{
    const int e = NeuPaint::shadowExtent(boxStyle().depth);
    const QFontMetricsF fm(titleStyle().font());
    // With a shadow extent of 6, a 30 px box, a gap of 10 and a title 100 px wide this gives 6 +
    // 140 + 2 = 148 px; the 2 spare pixels make up for the cut fraction, so the title is not
    // elided at its hinted width.
    return QSize(e + int(m_p.boxSize + m_p.gap + fm.horizontalAdvance(m_p.title)) + 2,
                 int(std::ceil(std::max<double>(m_p.boxSize, fm.height()))) + 2 * e);
}

QSize TesmorCardHeader::minimumSizeHint() const { return QSize(int(m_p.boxSize) + 40, sizeHint().height()); }

void TesmorCardHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = boxFace();
    NeuPaint::surface(p, box, boxStyle(), TesmorTokens::isDark(this));
    TesmorIcons::paint(p, box, m_p.icon, m_p.iconColor.value_or(TesmorTokens::accent(this)), m_p.iconSize);
    const TesmorTextStyle ts = titleStyle();
    const QFont f = ts.font();
    p.setFont(f);
    p.setPen(ts.color.isValid() ? ts.color : TesmorTokens::text(this));
    const QRectF tr(box.right() + m_p.gap, 0, width() - box.right() - m_p.gap, height());
    p.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(f).elidedText(m_p.title, Qt::ElideRight, tr.width()));
}
