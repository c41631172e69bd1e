/*
 * Shows a framed date icon beside two lines of text. The constructor lays out empty labels and
 * then calls set(), the one place where the wording is made, so a later change of period replaces
 * the texts without building anything again. The getters read the labels back; the banner keeps no
 * copy of its inputs.
 */
#include "app/widgets/analysis/period_banner.h"

#include "app/theme/tesmor_neu_plus.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/analysis/analysis_widgets.h"
#include "utils/hr_format.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

PeriodBanner::PeriodBanner(const QString &fromText, const QString &toText, qint64 dayCount, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *icon = new DsIcon(QStringLiteral("date_range"), 20, analysis_ui::secondaryFn());
    auto *box = dsSurface(icon, QMargins(8, 8, 8, 8), [](const QWidget *w) {
        const QColor accent = analysis_ui::secondary(w);
        return dsStyle(w, 0, 0.65, 0.25, 10, TesmorTokens::tint(w, accent, 12, 10), accent);
    });
    // The size follows from the icon and its padding: 20 plus 8 on either side is 36. A change to
    // one needs the others adjusted.
    box->setFixedSize(36, 36);
    row->addWidget(TesmorNeuPlus::frame(box, this, QMargins(6, 6, 6, 6), NeuState::raised, 12), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    // Both labels must exist before the call of set() at the end, which writes to them unchecked.
    m_period = new DsText(QString(), 15, 600, onSurface(230, 230));
    m_days = new DsText(QString(), 12.5, 600, onSurface(160, 160));
    m_period->setMaxLines(1);
    m_days->setMaxLines(1);
    texts->addWidget(m_period);
    texts->addWidget(m_days);
    row->addLayout(texts, 1);
    set(fromText, toText, dayCount);
}

void PeriodBanner::set(const QString &fromText, const QString &toText, qint64 dayCount)
{
    m_period->setText(QStringLiteral("Razdoblje: ") + fromText + QString::fromUtf8(" \u2013 ") + toText);
    // Croatian needs three forms by number: 1 radni dan, 3 radna dana, 5 radnih dana. They are
    // handed over in that order, and the count itself is formatted separately.
    m_days->setText(QStringLiteral("Ukupno ") + tesmor::formatIntHr(dayCount) + u' ' +
                    tesmor::countWordsHr(dayCount, QStringLiteral("radni dan"), QStringLiteral("radna dana"),
                                         QStringLiteral("radnih dana")) +
                    QStringLiteral(" s prodajom"));
}

QString PeriodBanner::periodText() const { return m_period->text(); }
QString PeriodBanner::daysText() const { return m_days->text(); }
