/*
 * Charts an article's daily figures, one line for each metric switched on by the chips. A chip tap
 * goes to the view model, whose changed signal runs sync(); this swaps the card for a short notice
 * when there are no days, updates the chips and then rebuilds the chart data only if the days or
 * the chosen metrics differ from those last drawn. colorOf() serves both chips and lines, so a
 * chip shows the colour of its line.
 */
#include "features/sales/widgets/product_trend_card.h"

#include "app/theme/tesmor_tokens.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/tesmor_metric_chip.h"
#include "core/sales/sales_chart_math.h"
#include "features/sales/vm/product_details_vm.h"
#include "app/widgets/analysis/chip_row.h"
#include "app/widgets/charts/sales_line_chart.h"

#include <QEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
constexpr int kChartHeight = 300;
}

// The colours are looked up for the given widget, so the result holds only for its current theme
// and must be asked for again after a palette change.
QColor ProductTrendCard::colorOf(const QWidget *w, ProductChartMetric metric)
{
    switch (metric) {
    case ProductChartMetric::qty: return TesmorTokens::shift1(w);
    case ProductChartMetric::profit: return TesmorTokens::profit(w);
    case ProductChartMetric::revenue: return TesmorTokens::shift1(w);
    case ProductChartMetric::cost: return TesmorTokens::base(w);
    case ProductChartMetric::costUnit: return TesmorTokens::vat(w);
    case ProductChartMetric::mpcUnit: return TesmorTokens::cost(w);
    }
    // Reached only by a value outside the cases above. Without a default label, compilers can warn
    // when a new metric is not handled.
    return TesmorTokens::shift1(w);
}

// Also used by the summary card for its chips, so both cards show the same icon for a metric.
QString ProductTrendCard::iconOf(ProductChartMetric metric)
{
    switch (metric) {
    case ProductChartMetric::qty: return QStringLiteral("shopping_bag");
    case ProductChartMetric::profit: return QStringLiteral("payments");
    case ProductChartMetric::revenue: return QStringLiteral("euro");
    case ProductChartMetric::cost: return QStringLiteral("shopping_cart_checkout");
    case ProductChartMetric::costUnit: return QStringLiteral("trending_down");
    case ProductChartMetric::mpcUnit: return QStringLiteral("trending_up");
    }
    return QString();
}

ProductTrendCard::ProductTrendCard(ProductDetailsVM *vm, QWidget *parent) : QWidget(parent), m_vm(vm)
{
    setObjectName(QStringLiteral("ProductTrendCard"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    col->addWidget(dsCardHeader(QStringLiteral("show_chart"), QStringLiteral("Trend po danima"),
                                [](const QWidget *w) { return TesmorTokens::shift1(w); }));
    QList<QWidget *> chips;
    QPointer<ProductTrendCard> self(this);
    // The position in m_chips equals the position in kProductChartMetrics, which sync() relies on
    // to pair them.
    for (ProductChartMetric m : kProductChartMetrics) {
        auto *chip = new TesmorMetricChip({.label = label(m), .icon = iconOf(m), .onTap = [self, m] {
                                               if (self && self->m_vm)
                                                   self->m_vm->toggleChartMetric(m);
                                           },
                                           .color = colorOf(this, m), .radius = 12});
        chip->setObjectName(textForm(m));
        m_chips << chip;
        chips << chip;
    }
    col->addWidget(horizontalChipRow(chips));
    m_chart = new SalesLineChart;
    m_chart->setObjectName(QStringLiteral("ProductTrendChart"));
    m_chart->setFixedHeight(kChartHeight);
    col->addWidget(dsInset(m_chart, QMargins(6, 8, 8, 6), 16));
    // The card and the notice below share one layout, and sync() shows exactly one of them.
    m_card = dsCard(body, nullptr, 14);
    outer->addWidget(m_card);

    m_empty = new DsText(QStringLiteral("Nema podataka za graf."), 13.5, 500, onSurface(170, 160));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setMinimumHeight(60);
    m_emptyFrame = dsInset(m_empty, QMargins(16, 16, 16, 16), 16);
    outer->addWidget(m_emptyFrame);

    if (m_vm)
        connect(m_vm, &SafeChangeNotifier::changed, this, &ProductTrendCard::sync);
    sync();
}

void ProductTrendCard::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    // The lines are stored in the chart with finished colours, so it needs new data after a theme
    // change. Revision 0 stands for nothing drawn yet and gets past the early return in sync()
    // whenever the days carry another number; it must be reset before sync() runs.
    if (e->type() == QEvent::PaletteChange) {
        m_shownRevision = 0; // the line colours follow the theme
        QMetaObject::invokeMethod(this, &ProductTrendCard::sync, Qt::QueuedConnection);
    }
}

void ProductTrendCard::sync()
{
    if (!m_vm)
        return;
    const ProductDetailsVM &vm = *m_vm;
    const bool any = !vm.daily().empty();
    m_card->setVisible(any);
    m_emptyFrame->setVisible(!any);
    for (int i = 0; i < m_chips.size(); ++i) {
        TesmorMetricChipParams p = m_chips[i]->params();
        p.selected = vm.chartMetrics().contains(kProductChartMetrics[size_t(i)]);
        p.color = colorOf(this, kProductChartMetrics[size_t(i)]);
        // Compared with the chip's present state, so changes that do not concern it cause no
        // update.
        if (p.selected != m_chips[i]->params().selected || p.color != m_chips[i]->params().color)
            m_chips[i]->setParams(p);
    }
    // The chart changes only with the days or the chosen lines, not with
    // the lines table below it.
    if (!any || (vm.dataRevision() == m_shownRevision && vm.chartMetrics() == m_shownMetrics))
        return;
    m_shownRevision = vm.dataRevision();
    m_shownMetrics = vm.chartMetrics();

    SalesLineChartData data;
    std::vector<double> all;
    // The dates are added once and shared by all lines; value i of every series belongs to date i.
    // Both loops must therefore walk the same days in the same order. For 30 days and 2 metrics
    // there are 30 dates and 60 numbers in "all".
    for (const ProductDailyPoint &d : vm.daily())
        data.dates << d.date;
    for (ProductChartMetric m : vm.chartMetrics()) {
        SalesLineSeries s{label(m), colorOf(this, m), {}};
        for (const ProductDailyPoint &d : vm.daily())
            s.values.push_back(sales_chart::dayValue(d, m));
        all.insert(all.end(), s.values.begin(), s.values.end());
        data.series << s;
    }
    // One range is worked out over the values of all lines together, since they share a single
    // vertical axis. A metric with large amounts therefore flattens one with small ones.
    const sales_chart::YRange r = sales_chart::articleChartBounds(all);
    data.minY = r.minY;
    data.maxY = r.maxY;
    data.axisLabel = [](double v) { return sales_chart::articleAxisValue(v); };
    // The chart keeps the tooltip function beyond this call, so it holds a guarded pointer to the
    // view model and its own copy of the metrics.
    QPointer<ProductDetailsVM> model(m_vm);
    QList<ProductChartMetric> metrics = vm.chartMetrics();
    data.tooltipValue = [model, metrics](const SalesLineSeries &s, double v) {
        for (ProductChartMetric m : metrics)
            if (label(m) == s.label)
                return model ? model->fmt(m, v) : QString();
        return QString();
    };
    data.leftColumn = 72;
    data.bottomRow = 22;
    data.curved = true;
    data.areaAlpha = 26; // 10 %
    m_chart->setData(std::move(data));
}
