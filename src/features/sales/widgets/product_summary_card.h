#pragma once
#include <QList>
#include <QPointer>
#include <QWidget>

class DsText;
class ProductDetailsVM;
class TesmorMetricChip;

// Average, smallest and largest day of one article metric, with chips that
// choose the metric. Not shown without days.
class ProductSummaryCard : public QWidget
{
    Q_OBJECT
public:
    explicit ProductSummaryCard(ProductDetailsVM *vm, QWidget *parent = nullptr);

    QList<TesmorMetricChip *> chips() const { return m_chips; }
    // The metric's label, then "Prosjek", "Min" and "Max" with their values.
    QString metricLabel() const;
    QStringList rowValues() const;
    void sync();

protected:
    void changeEvent(QEvent *e) override;

private:
    QPointer<ProductDetailsVM> m_vm;
    QList<TesmorMetricChip *> m_chips;
    DsText *m_label;
    QList<DsText *> m_values;
};
