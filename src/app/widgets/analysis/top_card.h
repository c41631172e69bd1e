#pragma once
#include "core/sales/sale_models.h"
#include "core/sales/sales_enums.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;
class TesmorMetricChip;
namespace analysis_ui {
class TapRow;
}

// The server's top ten articles: by quantity in the quantity view, by one
// money metric (chosen with chips) in the money view. Rows open an article
// when the screen gives an action.
class TopCard : public QWidget
{
    Q_OBJECT
public:
    struct Params
    {
        std::vector<TopProduct> items;
        std::function<void(const QString &sku)> onOpen; // none: rows do nothing
        SalesViewMode viewMode = SalesViewMode::qty;
        FinanceMetric topMetric = FinanceMetric::revenue;
        QList<FinanceMetric> allowedMetrics; // empty: all five
        std::function<void(FinanceMetric)> onMetricChanged;
    };
    explicit TopCard(Params p, QWidget *parent = nullptr);
    void setParams(Params p);

    QString title() const;
    static QString fmtQty(const TopProduct &p);
    static QString fmtValue(const TopProduct &p, SalesViewMode mode);
    QList<TesmorMetricChip *> chips() const { return m_chips; }
    QList<analysis_ui::TapRow *> rows() const { return m_rows; }
    bool hintShown() const { return m_hint; }

private:
    void rebuild();
    QWidget *header();

    Params m_p;
    QVBoxLayout *m_layout;
    QList<TesmorMetricChip *> m_chips;
    QList<analysis_ui::TapRow *> m_rows;
    bool m_hint = false;
};
