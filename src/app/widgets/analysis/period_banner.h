#pragma once
#include <QString>
#include <QWidget>

class DsText;

// One line on the analysed period: its first and last day (already
// formatted) and on how many days something was sold.
class PeriodBanner : public QWidget
{
    Q_OBJECT
public:
    PeriodBanner(const QString &fromText, const QString &toText, qint64 dayCount, QWidget *parent = nullptr);
    void set(const QString &fromText, const QString &toText, qint64 dayCount);
    QString periodText() const;
    QString daysText() const;

private:
    DsText *m_period;
    DsText *m_days;
};
