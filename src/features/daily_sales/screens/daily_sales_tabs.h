#pragma once
#include "core/daily_sales/daily_sales_enums.h"

#include <QWidget>
#include <functional>

class TesmorMetricChip;

// The two tab chips of the daily sales screen: "Unos" and "Izvještaji".
class DailySalesTabs : public QWidget
{
    Q_OBJECT
public:
    explicit DailySalesTabs(QWidget *parent = nullptr);
    void setParams(DailySalesTab current, std::function<void(DailySalesTab)> onTab);
    TesmorMetricChip *chip(DailySalesTab tab) const { return tab == DailySalesTab::unos ? m_unos : m_dnevno; }
    QSize sizeHint() const override;

private:
    TesmorMetricChip *m_unos;
    TesmorMetricChip *m_dnevno;
};
