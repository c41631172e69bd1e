#pragma once
#include <QWidget>

class DailySalesVM;
class DsWrap;
class NeuDropdown;

// Period, month or year, seller and source of the reports tab; each choice goes
// straight to the view model's setter.
class ReportFilterBar : public QWidget
{
    Q_OBJECT
public:
    explicit ReportFilterBar(DailySalesVM *vm, QWidget *parent = nullptr);
    void sync();

    NeuDropdown *periodDropdown() const { return m_period; }
    NeuDropdown *monthDropdown() const { return m_month; }
    NeuDropdown *yearDropdown() const { return m_year; }
    NeuDropdown *employeeDropdown() const { return m_employee; }
    NeuDropdown *sourceDropdown() const { return m_source; }
    QWidget *monthPill() const { return m_monthPill; }
    QWidget *yearPill() const { return m_yearPill; }

    // "yyyy-MM" -> "Ožujak 2025": unreadable years are the current year,
    // months default to 1 and are held to 1..12.
    static QString humanMonthHr(const QString &key);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    DailySalesVM *m_vm;
    DsWrap *m_wrap;
    NeuDropdown *m_period, *m_month, *m_year, *m_employee, *m_source;
    QWidget *m_monthPill, *m_yearPill;
};
