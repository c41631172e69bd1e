#pragma once
#include "features/daily_sales/widgets/reports/report_types.h"

#include <QWidget>

class DsText;

// The period's best day: a trophy badge, the date in words and the amount.
class BestDayCard : public QWidget
{
    Q_OBJECT
public:
    explicit BestDayCard(QWidget *parent = nullptr);
    void setBestDay(const BestDay &day);
    QString dateText() const;
    QString amountText() const;

    // "EEEE, dd. MMMM yyyy." in Croatian for a "yyyy-MM-dd" text; otherwise the text.
    static QString fmtDate(const QString &date);

private:
    DsText *m_date;
    DsText *m_amount;
};
