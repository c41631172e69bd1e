#pragma once
// "Sažetak": five stock figures; and "Treba dopunu": the lines to reorder per
// class and the cost estimate.
#include "core/stock/stock_models.h"

#include <QWidget>

class TesmorKpiWrap;
struct TesmorKpiItem;

class StockKpiStrip : public QWidget
{
    Q_OBJECT
public:
    explicit StockKpiStrip(QWidget *parent = nullptr);
    void setKpis(const StockKpis &k);
    static QList<TesmorKpiItem> items(const StockKpis &k);
    TesmorKpiWrap *wrap() const { return m_wrap; }

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    TesmorKpiWrap *m_wrap;
};
