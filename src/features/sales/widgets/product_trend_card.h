#pragma once
#include "core/sales/sales_enums.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

class DsText;
class ProductDetailsVM;
class SalesLineChart;
class TesmorMetricChip;

// The article's per-day trend: chips that choose the lines (the last one
// stays) and the chart; without days only "Nema podataka za graf.". Reads
// the view model and sends chip taps to it.
class ProductTrendCard : public QWidget
{
    Q_OBJECT
public:
    explicit ProductTrendCard(ProductDetailsVM *vm, QWidget *parent = nullptr);

    // The line colour of an article metric.
    static QColor colorOf(const QWidget *context, ProductChartMetric metric);
    static QString iconOf(ProductChartMetric metric);

    SalesLineChart *chart() const { return m_chart; }
    QList<TesmorMetricChip *> chips() const { return m_chips; }
    DsText *emptyLabel() const { return m_empty; }
    void sync();

protected:
    void changeEvent(QEvent *e) override;

private:
    QPointer<ProductDetailsVM> m_vm;
    QWidget *m_card;
    QWidget *m_emptyFrame;
    DsText *m_empty;
    SalesLineChart *m_chart;
    QList<TesmorMetricChip *> m_chips;
    quint64 m_shownRevision = 0;
    QList<ProductChartMetric> m_shownMetrics;
};
