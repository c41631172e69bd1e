#pragma once
#include "features/daily_sales/widgets/reports/report_types.h"

#include <QScrollArea>

class BestDayCard;
class ChartsGrid;
class DailySalesVM;
class DailyTable;
class KpiStrip;
class ReportFilterBar;

// The reports tab: filter bar, KPI strip, the six charts, the daily table and,
// when the period has one, the best day, in one scrolling column.
class ReportsTab : public QScrollArea
{
    Q_OBJECT
public:
    explicit ReportsTab(DailySalesVM *vm, QWidget *parent = nullptr);
    void sync();

    ReportFilterBar *filterBar() const { return m_filter; }
    KpiStrip *kpiStrip() const { return m_kpi; }
    ChartsGrid *chartsGrid() const { return m_charts; }
    DailyTable *dailyTable() const { return m_table; }
    BestDayCard *bestDayCard() const { return m_best; }

private:
    DailySalesVM *m_vm;
    ReportFilterBar *m_filter;
    KpiStrip *m_kpi;
    ChartsGrid *m_charts;
    DailyTable *m_table;
    BestDayCard *m_best;
    PeriodStats m_shown;
    bool m_hasShown = false;
};
