#pragma once
#include "core/sales/sale_models.h"
#include "core/sales/sales_enums.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class SalesLineChart;
class TesmorMetricChip;

namespace sales {

// The per-day sales chart of the retail and wholesale analysis screens: the
// quantities sold in the quantity view, one line per chosen money metric in
// the money view with chips to choose them and a legend. It keeps no state:
// the caller passes its series, view and choice, gets chip taps back through
// `onToggleMetric` and sets the new inputs. (Not the daily report's frame of
// the same name, which lives outside this namespace.)
class ChartCard : public QWidget
{
    Q_OBJECT
public:
    struct Inputs
    {
        std::vector<DailyPoint> points;
        SalesViewMode viewMode = SalesViewMode::qty;
        QList<FinanceMetric> selectedMetrics;
        std::optional<QList<FinanceMetric>> allowedMetrics; // none or empty: all five
        std::function<void(FinanceMetric)> onToggleMetric;  // none: no chip row
    };

    explicit ChartCard(Inputs inputs, QWidget *parent = nullptr);
    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_in; }

    // "Prodaja po danima (količina)" / "Prodaja po danima (financije)".
    QString titleOf() const;
    static QString titleOf(SalesViewMode mode);
    // The metrics drawn, in order (empty in the quantity view).
    QList<FinanceMetric> drawnMetrics() const;
    QColor headerIconColor() const;

    // What tests look at: null where the card shows none.
    SalesLineChart *chart() const { return m_chart; }
    QList<TesmorMetricChip *> chips() const { return m_chips; }
    QStringList legendLabels() const;
    QWidget *legend() const { return m_legend; }

protected:
    void changeEvent(QEvent *e) override;

private:
    void rebuild();

    Inputs m_in;
    SalesLineChart *m_chart = nullptr;
    QList<TesmorMetricChip *> m_chips;
    QWidget *m_legend = nullptr;
    QWidget *m_body = nullptr;
};

} // namespace sales
