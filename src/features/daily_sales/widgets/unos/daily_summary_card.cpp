/*
 * Shows the saved total of the selected day and its two parts as formatted euro amounts. The
 * constructor lays out the widgets with empty texts and calls sync(), which reads the totals from
 * the view model and writes them in. The card does not listen to the view model, so sync() must be
 * called again whenever the totals change.
 */
#include "features/daily_sales/widgets/unos/daily_summary_card.h"

#include "app/theme/tesmor_tokens.h"
#include "app/widgets/neu_surface.h"
#include "utils/hr_format.h"
#include "features/daily_sales/vm/daily_sales_vm.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/ds_wrap.h"
#include "app/widgets/neu_pill.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

DailySummaryCard::DailySummaryCard(DailySalesVM *vm, QWidget *parent) : QWidget(parent), m_vm(vm)
{
    setObjectName(QStringLiteral("DailySummaryCard"));
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    col->addWidget(dsCardHeader(QStringLiteral("pie_chart"), QStringLiteral("Dnevna prodaja"),
                                [](const QWidget *) { return QColor::fromRgba(0xFFE64F12); }));

    auto *strip = new QWidget;
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new DsText(QStringLiteral("UKUPNO DNEVNO"), 12.5, 700, onSurface(190, 175)));
    m_total = new DsText(QString(), 20, 600, onSurface(240, 230));
    m_total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The stretch gives the amount all the width left by the caption, and with the right alignment
    // it sits at the far edge of the strip.
    row->addWidget(m_total, 1);
    col->addWidget(dsInset(strip, QMargins(14, 10, 14, 10), 14));

    auto *pills = new DsWrap(10, 8);
    // The colour is given as a function of the widget, so it is looked up for the widget it is
    // asked about instead of being fixed here.
    m_mp = new NeuPill(QString(), QStringLiteral("storefront"), [](const QWidget *w) { return TesmorTokens::shift1(w); });
    m_vp = new NeuPill(QString(), QStringLiteral("business"), [](const QWidget *w) { return TesmorTokens::shift2(w); });
    pills->addWidget(m_mp);
    pills->addWidget(m_vp);
    col->addWidget(pills);
    col->addStretch(1);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(dsCard(body));
    sync();
}

void DailySummaryCard::sync()
{
    // Without a view model the card shows the amounts of a default-built ShiftTotals, so the texts
    // are still filled in.
    const ShiftTotals day = m_vm ? m_vm->dailyTotals().day : ShiftTotals{};
    m_total->setText(tesmor::formatMoneyHr(day.total) + QStringLiteral(" €"));
    // set() takes text, icon and colour together, so the icon and colour from the constructor are
    // repeated here and must be changed in both places.
    m_mp->set(QStringLiteral("MP: ") + tesmor::formatMoneyHr(day.mp) + QStringLiteral(" €"),
              QStringLiteral("storefront"), [](const QWidget *w) { return TesmorTokens::shift1(w); });
    m_vp->set(QStringLiteral("VP: ") + tesmor::formatMoneyHr(day.vp) + QStringLiteral(" €"),
              QStringLiteral("business"), [](const QWidget *w) { return TesmorTokens::shift2(w); });
}

// These three read the text back from the widgets, so they give what the last sync() wrote, with
// prefix and euro sign, not the view model's present totals.
QString DailySummaryCard::totalText() const { return m_total->text(); }
QString DailySummaryCard::mpText() const { return m_mp->text(); }
QString DailySummaryCard::vpText() const { return m_vp->text(); }
