#pragma once
#include <QDateTime>
#include <QWidget>
#include <functional>

class TesmorMetricChip;
class DsText;

// The selected day with "<" and ">" steps and the date chip that opens the
// date picker, and under them the note that the entry covers one shift.
class DateShiftCard : public QWidget
{
    Q_OBJECT
public:
    DateShiftCard(QWidget *parent = nullptr);
    void setParams(const QDateTime &date, std::function<void()> onPrev, std::function<void()> onNext,
                   std::function<void()> onPick);

    // "EEEE, dd.MM.yyyy." in Croatian (the full weekday name).
    static QString dateText(const QDate &d);

    TesmorMetricChip *prevChip() const { return m_prev; }
    TesmorMetricChip *dateChip() const { return m_date; }
    TesmorMetricChip *nextChip() const { return m_next; }

private:
    TesmorMetricChip *m_prev;
    TesmorMetricChip *m_date;
    TesmorMetricChip *m_next;
};
