#pragma once
#include <QColor>
#include <QWidget>

class ReportChartBase;

// The frame of a report chart: an icon tile, the title and an accent mark over
// the chart, which sits clipped in an inset panel. Always `height` high.
class ChartCard : public QWidget
{
    Q_OBJECT
public:
    ChartCard(const QString &title, const QString &icon, ReportChartBase *chart, int height, QColor accent,
              QWidget *parent = nullptr);
    ReportChartBase *chart() const { return m_chart; }
    QString title() const { return m_title; }
    QColor accent() const { return m_accent; }

private:
    QString m_title;
    ReportChartBase *m_chart;
    QColor m_accent;
};
