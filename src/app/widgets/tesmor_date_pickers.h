#pragma once
#include "app/widgets/neu_tap_surface.h"
#include "utils/date_range.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <optional>

class DsText;
class NeuField;
class QCalendarWidget;
class NeuModalOverlay;

// The card of the two date dialogs. It holds the current date or range while
// it is open; "Potvrdi" answers it, every other way of closing answers nothing.
class TesmorDatePickerCard : public QWidget
{
    Q_OBJECT
public:
    // A single-date card.
    TesmorDatePickerCard(const QDateTime &first, const QDateTime &initial, const QDateTime &last,
                         QWidget *parent = nullptr);
    // A range card; the range is normalised into [first, last] first.
    TesmorDatePickerCard(const QDateTime &first, const tesmor::DateRange &initial, const QDateTime &last,
                         QWidget *parent = nullptr);

    bool isRange() const { return m_range; }
    QDateTime currentDate() const { return m_date; }
    tesmor::DateRange currentRange() const { return m_current; }
    QString title() const;
    QString currentText() const;

    QCalendarWidget *calendar() const { return m_calendar; }
    QWidget *closeButton() const { return m_close; }
    QWidget *cancelButton() const { return m_cancel; }
    QWidget *confirmButton() const { return m_confirm; }
    QWidget *chooseTile() const { return m_choose; }
    // The single-date card's field, where a typed day is picked, and what
    // it says under it about a text that is no day.
    NeuField *dateField() const { return m_dateField; }
    DsText *dateProblem() const { return m_dateProblem; }

    // The range choice: opens the range calendar over the window.
    QCoro::Task<void> chooseRange();
    // Replaces the current range as a finished range choice does.
    void setCurrentRange(const tesmor::DateRange &r);

    static double maxWidthFor(bool range) { return range ? 560 : 520; }
    static int shadowExtent();

signals:
    void answered(bool confirmed);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void build();
    void refreshText();
    // The field's text as the card's day: true when it is a day within the
    // span (then picked); otherwise, with `sayWhy` (Enter), says why under
    // the field.
    bool takeTypedDate(const QString &typed, bool sayWhy);

    bool m_range;
    QDateTime m_first, m_last, m_date;
    tesmor::DateRange m_current;
    QCalendarWidget *m_calendar = nullptr;
    QWidget *m_close = nullptr, *m_cancel = nullptr, *m_confirm = nullptr, *m_choose = nullptr;
    QWidget *m_text = nullptr;
    NeuField *m_dateField = nullptr;
    DsText *m_dateProblem = nullptr;
};

// A month calendar on which a range is picked with two clicks (start, then
// end); the "standard date-range picker" the range dialog opens.
class TesmorRangeCalendar : public QWidget
{
    Q_OBJECT
public:
    TesmorRangeCalendar(const QDate &first, const QDate &last, const QDate &start, const QDate &end,
                        QWidget *parent = nullptr);
    QDate start() const { return m_start; }
    QDate end() const { return m_end; }
    QCalendarWidget *calendar() const { return m_cal; }
    QWidget *saveButton() const { return m_save; }
    QWidget *cancelButton() const { return m_cancelBtn; }
    void pick(const QDate &d); // one click on a day

signals:
    void answered(bool saved);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void shade();
    QCalendarWidget *m_cal;
    QDate m_start, m_end;
    bool m_waitingForEnd = false;
    QWidget *m_save, *m_cancelBtn, *m_label;
};

// The height each row of a calendar (day names, weeks) gets at least.
int calendarRowHeight(const QWidget *calendarView);

// The open date card and range calendar (tests and callers that must close them).
TesmorDatePickerCard *tesmorCurrentDatePicker();
TesmorRangeCalendar *tesmorCurrentRangeCalendar();

QCoro::Task<std::optional<QDateTime>> showTesmorNeuDatePicker(const QWidget *context, QDateTime firstDate,
                                                             QDateTime initialDate, QDateTime lastDate);
QCoro::Task<std::optional<tesmor::DateRange>> showTesmorNeuDateRangePicker(const QWidget *context,
                                                                          QDateTime firstDate,
                                                                          tesmor::DateRange initialDateRange,
                                                                          QDateTime lastDate);

// A full-width push button reading "Datum: " and the date, with a calendar icon.
class NeuDateRow : public NeuTapSurface
{
    Q_OBJECT
public:
    NeuDateRow(const QDate &date, std::function<void()> onTap, QWidget *parent = nullptr);
    void setDate(const QDate &d);
    QString text() const;

private:
    QDate m_date;
};
