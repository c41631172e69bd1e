#pragma once
#include "core/daily_sales/daily_sales_enums.h"

#include <QWidget>
#include <functional>

class DailySalesTabs;
class DsNeuButton;
class DsText;
class HelpActionButton;

// The header bar: leading tile, the tab chips, orders, export (reports tab
// only), refresh and help; two lines with a title when compact.
class DailySalesHeaderBar : public QWidget
{
    Q_OBJECT
public:
    struct Params
    {
        bool compact = false;
        DailySalesTab tab = DailySalesTab::unos;
        std::function<void(DailySalesTab)> onTab;
        bool busy = false;
        std::function<void()> onRefresh;
        std::function<void()> onExport;
        std::function<void()> onOrders;
    };
    explicit DailySalesHeaderBar(QWidget *parent = nullptr);
    void setParams(const Params &p);
    const Params &params() const { return m_p; }

    DailySalesTabs *tabs() const { return m_tabs; }
    DsNeuButton *ordersButton() const { return m_orders; }
    DsNeuButton *exportButton() const { return m_export; }
    DsNeuButton *refreshButton() const { return m_refresh; }
    // The one-line title of the compact layout ("Unos" / "Dnevno"); empty when wide.
    QString titleText() const;
    bool isTwoLines() const { return m_p.compact; }

private:
    void relayout();
    Params m_p;
    bool m_laidOutCompact = false;
    bool m_laidOut = false;
    QWidget *m_tile;
    DsText *m_title;
    DailySalesTabs *m_tabs;
    DsNeuButton *m_orders;
    DsNeuButton *m_export;
    DsNeuButton *m_refresh;
    HelpActionButton *m_help;
};
