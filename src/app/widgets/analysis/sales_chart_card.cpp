/*
 * Turns a set of inputs into a card with a header, metric chips, a line chart and a legend. The
 * constructor, setInputs() and a palette change all lead to rebuild(), which throws the old
 * content away and makes it anew; no part is updated in place. The choice of metrics belongs to
 * the caller: a tapped chip only calls onToggleMetric, and the card looks different once new
 * inputs come in through setInputs().
 */
#include "app/widgets/analysis/sales_chart_card.h"

#include "app/theme/color_math.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/clear_layout.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/ds_wrap.h"
#include "app/widgets/tesmor_metric_chip.h"
#include "core/sales/sales_chart_math.h"
#include "app/widgets/analysis/chip_row.h"
#include "app/widgets/analysis/metric_data.h"
#include "app/widgets/charts/sales_line_chart.h"

#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace sales {

namespace {
constexpr int kChartHeight = 286;

QString iconOf(FinanceMetric m)
{
    switch (m) {
    case FinanceMetric::revenue: return QStringLiteral("shopping_bag");
    case FinanceMetric::profit: return QStringLiteral("euro");
    case FinanceMetric::vat: return QStringLiteral("shopping_cart_checkout");
    case FinanceMetric::base: return QStringLiteral("trending_down");
    case FinanceMetric::cost: return QStringLiteral("trending_up");
    }
    return QString();
}

QColor secondary(const QWidget *w) { return TesmorMaterialTheme::scheme(TesmorTokens::isDark(w)).secondary; }

// A missing amount counts as 0, so a day without a value is drawn as a point on the zero line and
// not as a gap.
double valueOf(const DailyPoint &p, FinanceMetric m)
{
    switch (m) {
    case FinanceMetric::revenue: return p.revenue.value_or(0);
    case FinanceMetric::profit: return p.profit.value_or(0);
    case FinanceMetric::vat: return p.vat.value_or(0);
    case FinanceMetric::base: return p.base.value_or(0);
    case FinanceMetric::cost: return p.cost.value_or(0);
    }
    return 0;
}

// A legend entry: a 10 × 10 dot in the line's colour and its label.
class LegendPill : public QWidget
{
public:
    LegendPill(const QString &label, FinanceMetric metric, QWidget *parent = nullptr)
        : QWidget(parent), m_label(label), m_metric(metric)
    {
        setObjectName(label);
        // Measured once, which is enough because the label does not change after construction.
        setFixedSize(sizeHint());
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(TesmorMaterialTheme::font(12, 600));
        // From the left: 10 of margin, the dot of 10, a gap of 6, the text and 12 of margin. A
        // text 40.3 wide gives 78.3, rounded up to 79 so the last letter is not cut.
        return QSize(int(std::ceil(10 + 10 + 6 + fm.horizontalAdvance(m_label) + 12)), 26);
    }
    QString label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Looked up at each paint, unlike the chart's lines, which carry the colours resolved in
        // rebuild().
        const QColor c = metricGlow(this, m_metric).first();
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(tesmor::withAlpha(c, 70), 1));
        p.setBrush(TesmorTokens::tint(this, c, 16, 12));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QRectF(10, (height() - 10) / 2.0, 10, 10));
        p.setFont(TesmorMaterialTheme::font(12, 600));
        p.setPen(TesmorTokens::text(this));
        // The text starts at 26, the sum of margin, dot and gap in sizeHint(); the two places have
        // to change together.
        p.drawText(QRectF(26, 0, width() - 30, height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
    }

private:
    QString m_label;
    FinanceMetric m_metric;
};
} // namespace

ChartCard::ChartCard(Inputs inputs, QWidget *parent) : QWidget(parent), m_in(std::move(inputs))
{
    setObjectName(QStringLiteral("SalesChartCard"));
    // The layout has to be installed before rebuild(), which clears and fills layout().
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void ChartCard::setInputs(Inputs inputs)
{
    m_in = std::move(inputs);
    rebuild();
}

QString ChartCard::titleOf(SalesViewMode mode)
{
    return mode == SalesViewMode::qty ? QStringLiteral("Prodaja po danima (količina)")
                                      : QStringLiteral("Prodaja po danima (financije)");
}

QString ChartCard::titleOf() const { return titleOf(m_in.viewMode); }

// The header icon, the chart's lines and the legend all take their metrics from here, so they
// agree on which are drawn and in which order.
QList<FinanceMetric> ChartCard::drawnMetrics() const
{
    return sales_chart::effectiveMetrics(m_in.viewMode, m_in.selectedMetrics, m_in.allowedMetrics);
}

QColor ChartCard::headerIconColor() const
{
    const QList<FinanceMetric> drawn = drawnMetrics();
    // The icon takes the colour of the first drawn line. Without points, in the quantity view or
    // with no metric drawn, it falls back to the secondary colour.
    if (m_in.points.empty() || m_in.viewMode == SalesViewMode::qty || drawn.isEmpty())
        return secondary(this);
    return metricGlow(this, drawn.first()).first();
}

QStringList ChartCard::legendLabels() const
{
    QStringList out;
    // The casts hold because rebuild() fills the legend, a DsWrap, with LegendPill objects only.
    // Another kind of item there would break them. A card without a legend answers an empty list.
    if (m_legend)
        for (QWidget *w : static_cast<DsWrap *>(m_legend)->items())
            out << static_cast<LegendPill *>(w)->label();
    return out;
}

// A card without a chart, showing just its empty text, is left as it is. The queued call is
// dropped by Qt if the card is destroyed first.
void ChartCard::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    // Line colours come from the theme: a switch builds the card again, after
    // the change has reached every child.
    if (e->type() == QEvent::PaletteChange && m_chart)
        QMetaObject::invokeMethod(this, &ChartCard::rebuild, Qt::QueuedConnection);
}

void ChartCard::rebuild()
{
    clearLayout(layout());
    // These point into the content just cleared and must be reset with it. For empty points the
    // function returns early and leaves them so, which legendLabels() and changeEvent() test for.
    m_chart = nullptr;
    m_chips.clear();
    m_legend = nullptr;

    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    // The callbacks below are kept by child widgets; the guarded pointer turns null once the card
    // is gone, where a captured this would dangle.
    QPointer<ChartCard> self(this);
    col->addWidget(dsCardHeader(QStringLiteral("show_chart"), titleOf(), [self](const QWidget *w) {
        return self ? self->headerIconColor() : secondary(w);
    }));

    if (m_in.points.empty()) {
        auto *empty = new DsText(QStringLiteral("Nema podataka."), 13.5, 500, onSurface(170, 160));
        empty->setObjectName(QStringLiteral("SalesChartEmpty"));
        col->addWidget(empty);
        layout()->addWidget(dsCard(body, nullptr, 14));
        return;
    }

    const bool money = m_in.viewMode == SalesViewMode::finance;
    // Chips are made for the allowed metrics, not the drawn ones, so that an unselected metric can
    // be switched on. Without a handler a chip could do nothing, and the row is left out.
    if (money && m_in.onToggleMetric) {
        QList<QWidget *> chips;
        for (FinanceMetric m : sales_chart::allowedMetrics(m_in.viewMode, m_in.allowedMetrics)) {
            auto *chip = new TesmorMetricChip({.label = label(m),
                                               .icon = iconOf(m),
                                               .selected = m_in.selectedMetrics.contains(m),
                                               .onTap = [self, m] {
                                                   if (self && self->m_in.onToggleMetric)
                                                       self->m_in.onToggleMetric(m);
                                               },
                                               .color = metricGlow(this, m).first(),
                                               .radius = 10});
            m_chips << chip;
            chips << chip;
        }
        col->addWidget(horizontalChipRow(chips));
    }

    // Series and their axis.
    SalesLineChartData data;
    // Collects the values of all lines, since they share one axis: with revenue up to 900 and VAT
    // up to 180, bounds taken from VAT alone would not hold the revenue line. It must be complete
    // before computeYBounds().
    std::vector<double> all;
    for (const DailyPoint &p : m_in.points)
        data.dates << p.date;
    const QList<FinanceMetric> drawn = drawnMetrics();
    if (!money) {
        SalesLineSeries s{QStringLiteral("Količina"), secondary(this), {}};
        for (const DailyPoint &p : m_in.points)
            s.values.push_back(p.quantity);
        all = s.values;
        data.series << s;
    } else {
        for (FinanceMetric m : drawn) {
            // Each line gets one value per point in the order of the points, so value i belongs to
            // date i.
            SalesLineSeries s{label(m), metricGlow(this, m).first(), {}};
            for (const DailyPoint &p : m_in.points)
                s.values.push_back(valueOf(p, m));
            all.insert(all.end(), s.values.begin(), s.values.end());
            data.series << s;
        }
    }
    const sales_chart::YBounds b = sales_chart::computeYBounds(all);
    data.minY = b.minY;
    data.maxY = b.maxY;
    data.yStep = b.step;
    // Copied into the two formatters so that the chart can call them without reaching back into
    // the card.
    const SalesViewMode mode = m_in.viewMode;
    data.axisLabel = [mode](double v) { return sales_chart::formatAxisValue(v, mode); };
    data.tooltipValue = [mode](const SalesLineSeries &, double v) { return sales_chart::formatTooltipValue(v, mode); };
    // Money labels on the axis get a wider column than quantities.
    data.leftColumn = money ? 70 : 54;
    data.bottomRow = 22;
    data.curved = !money;
    data.areaAlpha = 22;
    data.zeroLine = true;
    data.border = true;
    m_chart = new SalesLineChart;
    m_chart->setFixedHeight(kChartHeight);
    // Hands the data over by move, so the series, bounds and formatters have to be set before
    // this.
    m_chart->setData(std::move(data));
    col->addWidget(dsInset(m_chart, QMargins(6, 8, 8, 6), 16));

    // A single line needs no legend: the title names the view and the header icon already has the
    // line's colour.
    if (money && drawn.size() > 1) {
        auto *legend = new DsWrap(8, 8);
        legend->setObjectName(QStringLiteral("SalesChartLegend"));
        for (FinanceMetric m : drawn)
            legend->addWidget(new LegendPill(label(m), m));
        m_legend = legend;
        col->addWidget(legend);
    }
    layout()->addWidget(dsCard(body, nullptr, 14));
}

} // namespace sales
