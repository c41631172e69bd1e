#pragma once
#include "features/daily_sales/widgets/reports/report_types.h"

#include <QList>
#include <QWidget>

class ChartCard;
class PeriodChart;
class QGridLayout;

// The six report charts, two per line from a width of 980, one per line below.
class ChartsGrid : public QWidget
{
    Q_OBJECT
public:
    explicit ChartsGrid(QWidget *parent = nullptr);
    void setStats(const PeriodStats &stats);
    const QList<ChartCard *> &cards() const { return m_cards; }
    int columns() const { return m_columns; }

    static int columnsFor(int width) { return width >= 980 ? 2 : 1; }

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void relayout();
    QGridLayout *m_grid;
    QList<ChartCard *> m_cards;
    QList<PeriodChart *> m_charts; // the cards' charts, in card order
    int m_columns = 0;
};
