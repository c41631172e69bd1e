#pragma once
// "Treba dopunu": the lines to reorder per class A to E and the cost estimate.
#include "core/stock/stock_models.h"

#include <QWidget>

class TesmorKpiWrap;
struct TesmorKpiItem;

class StockNeedCards : public QWidget
{
    Q_OBJECT
public:
    explicit StockNeedCards(QWidget *parent = nullptr);
    void setKpis(const StockKpis &k);
    static QList<TesmorKpiItem> items(const StockKpis &k);
    TesmorKpiWrap *wrap() const { return m_wrap; }

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    TesmorKpiWrap *m_wrap;
};
