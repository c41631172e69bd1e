/*
 * Sums up an article's days as an average, a minimum and a maximum for one metric at a time. A
 * chip only tells the view model which metric is wanted; its changed signal brings control back to
 * sync(), which computes the summary from the daily points, marks the chosen chip and fills in the
 * three values. A palette change takes the same route, because the chips hold a finished colour
 * and not a function that looks it up.
 */
#include "features/sales/widgets/product_summary_card.h"

#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/tesmor_metric_chip.h"
#include "core/sales/sales_chart_math.h"
#include "features/sales/vm/product_details_vm.h"
#include "app/widgets/analysis/chip_row.h"
#include "features/sales/widgets/product_trend_card.h"

#include <QEvent>
#include <QGridLayout>
#include <QScrollArea>
#include <QVBoxLayout>
#include <array>

namespace {
// No chip for the purchase total: its average says little per day.
constexpr std::array<ProductChartMetric, 5> kSummaryMetrics{ProductChartMetric::qty, ProductChartMetric::revenue,
                                                            ProductChartMetric::profit, ProductChartMetric::costUnit,
                                                            ProductChartMetric::mpcUnit};

// The card header takes this function itself, while the chips are given its result, which sync()
// has to renew after a theme change.
QColor summarySecondary(const QWidget *w) { return TesmorMaterialTheme::scheme(TesmorTokens::isDark(w)).secondary; }
} // namespace

ProductSummaryCard::ProductSummaryCard(ProductDetailsVM *vm, QWidget *parent) : QWidget(parent), m_vm(vm)
{
    setObjectName(QStringLiteral("ProductSummaryCard"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    col->addWidget(dsCardHeader(QStringLiteral("insights"), QStringLiteral("Sažetak (avg/min/max)"), summarySecondary));

    QList<QWidget *> chips;
    QPointer<ProductSummaryCard> self(this);
    // The chips are stored in the order of kSummaryMetrics; sync() finds the metric of chip i by
    // that index.
    for (ProductChartMetric m : kSummaryMetrics) {
        auto *chip = new TesmorMetricChip({.label = label(m), .icon = ProductTrendCard::iconOf(m), .onTap = [self, m] {
                                               if (self && self->m_vm)
                                                   self->m_vm->setSummaryMetric(m);
                                           },
                                           .color = summarySecondary(this), .radius = 12});
        chip->setObjectName(textForm(m));
        m_chips << chip;
        chips << chip;
    }
    col->addWidget(horizontalChipRow(chips));

    auto *block = new QWidget;
    auto *grid = new QGridLayout(block);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(8);
    m_label = new DsText(QString(), 14, 700, onSurface(235, 225));
    grid->addWidget(m_label, 0, 0, 1, 2);
    // The order average, min, max is fixed here and must match the array of values in sync(). Row
    // 0 holds the metric's label, so name i goes to row i + 1 and "Max" stands in row 3.
    const QStringList names{QStringLiteral("Prosjek"), QStringLiteral("Min"), QStringLiteral("Max")};
    for (int i = 0; i < names.size(); ++i) {
        grid->addWidget(new DsText(names[i], 13, 500, onSurface(170, 160)), i + 1, 0);
        auto *v = new DsText(QString(), 13.5, 700, onSurface(230, 220));
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_values << v;
        grid->addWidget(v, i + 1, 1);
    }
    // The value column takes all the spare width, which pushes the right-aligned numbers to the
    // card's edge.
    grid->setColumnStretch(1, 1);
    col->addWidget(dsInset(block, QMargins(16, 14, 16, 14), 16));
    outer->addWidget(dsCard(body, nullptr, 14));

    if (m_vm)
        connect(m_vm, &SafeChangeNotifier::changed, this, &ProductSummaryCard::sync);
    sync();
}

void ProductSummaryCard::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::PaletteChange)
        QMetaObject::invokeMethod(this, &ProductSummaryCard::sync, Qt::QueuedConnection);
}

QString ProductSummaryCard::metricLabel() const { return m_label->text(); }

// Gives average, min and max in that order, as last written. When the summary disappears the card
// is only hidden, so the earlier texts remain.
QStringList ProductSummaryCard::rowValues() const
{
    QStringList out;
    for (DsText *v : m_values)
        out << v->text();
    return out;
}

void ProductSummaryCard::sync()
{
    if (!m_vm)
        return;
    const ProductDetailsVM &vm = *m_vm;
    const auto summary = sales_chart::summarize(vm.daily(), vm.summaryMetric());
    // Without a summary there is nothing to show and the card hides. The chips are still updated
    // below, so they are right when it appears again.
    setVisible(summary.has_value());
    for (int i = 0; i < m_chips.size(); ++i) {
        // Works on a copy of the chip's parameters, so label, icon and tap handler carry over and
        // only selection and colour change.
        TesmorMetricChipParams p = m_chips[i]->params();
        const bool selected = kSummaryMetrics[size_t(i)] == vm.summaryMetric();
        // sync() runs on every change of the view model, so a chip is touched only if it would
        // look different.
        if (p.selected != selected || p.color != summarySecondary(this)) {
            p.selected = selected;
            p.color = summarySecondary(this);
            m_chips[i]->setParams(p);
        }
    }
    if (!summary)
        return;
    m_label->setText(label(vm.summaryMetric()));
    const double values[] = {summary->average, summary->min, summary->max};
    // The metric goes to fmt() along with the number, because the format is chosen per metric.
    for (int i = 0; i < 3; ++i)
        m_values[i]->setText(vm.fmt(vm.summaryMetric(), values[i]));
}
