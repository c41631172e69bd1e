#include "app/widgets/ds_text.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/tesmor_date_pickers.h"
#include "support/test_env.h"
#include "widget_shots.h"

#include <QCalendarWidget>
#include <QTableView>
#include <QToolButton>
#include <QTest>

using tesmor::DateRange;

namespace {
QDateTime at(int y, int m, int d, int h = 0, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

// Presses a control in the middle of its face, as a user would.
void press(QWidget *w)
{
    QVERIFY(w);
    const QPoint c = w->rect().center();
    QTest::mousePress(w, Qt::LeftButton, {}, c);
    QTest::mouseRelease(w, Qt::LeftButton, {}, c);
    QApplication::processEvents();
}

struct Window
{
    QWidget win;
    bool exposed = false; // each test verifies it: the pickers open over a shown window
    Window()
    {
        win.resize(900, 800);
        win.show();
        exposed = QTest::qWaitForWindowExposed(&win);
        win.activateWindow();
    }
};
} // namespace

class TstDatePickers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { shots::fonts(); }

    void rangeOpensNormalised_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QString>("shown");
        QTest::newRow("start before first") << at(2019, 5, 1) << at(2024, 3, 5) << "01.01.2020  \u2192  05.03.2024";
        QTest::newRow("end after last") << at(2024, 3, 5) << at(2031, 1, 1) << "05.03.2024  \u2192  31.12.2025";
        QTest::newRow("end first") << at(2024, 3, 31) << at(2024, 3, 1) << "01.03.2024  \u2192  31.03.2024";
        QTest::newRow("wholly before first") << at(2018, 1, 1) << at(2018, 2, 1) << "01.01.2020  \u2192  01.01.2020";
    }
    void rangeOpensNormalised()
    {
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(QString, shown);
        TesmorDatePickerCard card(at(2020, 1, 1), DateRange{start, end}, at(2025, 12, 31));
        QCOMPARE(card.title(), QStringLiteral("Odaberi raspon datuma"));
        QCOMPARE(card.currentText(), shown);
    }

    void confirmAnswersInitialWithItsTime()
    {
        Window w;
        QVERIFY(w.exposed);
        auto task = showTesmorNeuDatePicker(&w.win, at(2000, 1, 1), at(2025, 3, 5, 14, 30), at(2100, 1, 1));
        auto *card = tesmorCurrentDatePicker();
        QVERIFY(card);
        QCOMPARE(card->title(), QStringLiteral("Odaberi datum"));
        QCOMPARE(card->currentText(), QStringLiteral("05.03.2025"));
        QCOMPARE(card->calendar()->locale().language(), QLocale::Croatian);
        QCOMPARE(card->calendar()->firstDayOfWeek(), Qt::Monday);
        press(card->confirmButton());
        const auto answer = await(std::move(task));
        QVERIFY(answer);
        QCOMPARE(*answer, at(2025, 3, 5, 14, 30));
    }

    void chosenDayIsMidnight()
    {
        Window w;
        QVERIFY(w.exposed);
        auto task = showTesmorNeuDatePicker(&w.win, at(2000, 1, 1), at(2025, 3, 5, 14, 30), at(2100, 1, 1));
        auto *card = tesmorCurrentDatePicker();
        emit card->calendar()->clicked(QDate(2025, 3, 18));
        QCOMPARE(card->currentText(), QStringLiteral("18.03.2025"));
        press(card->confirmButton());
        QCOMPARE(await(std::move(task)), std::optional<QDateTime>(at(2025, 3, 18)));
    }

    // Opened, the keyboard is on the shown day: Right Right Enter picks two days on.
    void keyboardStartsOnTheShownDay()
    {
        Window w;
        QVERIFY(w.exposed);
        auto task = showTesmorNeuDatePicker(&w.win, at(2000, 1, 1), at(2025, 3, 5), at(2100, 1, 1));
        auto *card = tesmorCurrentDatePicker();
        QVERIFY(card);
        QCalendarWidget *cal = card->calendar();
        QTRY_VERIFY(QApplication::focusWidget() &&
                    (QApplication::focusWidget() == cal || cal->isAncestorOf(QApplication::focusWidget())));
        for (Qt::Key key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Return})
            QTest::keyClick(QApplication::focusWidget(), key);
        QCOMPARE(await(std::move(task)), std::optional<QDateTime>(at(2025, 3, 7)));
    }

    // The day's field takes typing: a typed day is picked on the calendar
    // and Enter confirms it; a text that is no day, or a day outside the
    // span, is said under the field and confirms nothing (not today).
    void aTypedDayIsPicked()
    {
        Window w;
        QVERIFY(w.exposed);
        auto task = showTesmorNeuDatePicker(&w.win, at(2000, 1, 1), at(2025, 3, 5), at(2030, 1, 1));
        auto *card = tesmorCurrentDatePicker();
        QVERIFY(card && card->dateField());
        QCOMPARE(card->dateField()->text(), QStringLiteral("05.03.2025"));
        QWidget *editor = card->dateField()->editor();
        editor->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(editor->hasFocus());
        for (const char *typed : {"abc", "31.02.2026", "1.1.2031"}) {
            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(editor, QString::fromLatin1(typed));
            QTest::keyClick(editor, Qt::Key_Return);
            QVERIFY2(!task.isReady(), typed);
            QVERIFY2(card->dateProblem()->isVisible(), typed);
        }
        QVERIFY(card->dateProblem()->text().startsWith(QString::fromUtf8("Datum mora biti između 01.01.2000.")));
        QCOMPARE(card->calendar()->selectedDate(), QDate(2025, 3, 5));
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral("16.12.2026."));
        QCOMPARE(card->calendar()->selectedDate(), QDate(2026, 12, 16));
        QVERIFY(!card->dateProblem()->isVisible());
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(await(std::move(task)), std::optional<QDateTime>(at(2026, 12, 16)));
    }

    void everyOtherWayAnswersNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("close button") << "close";
        QTest::newRow("Odustani") << "cancel";
        QTest::newRow("click beside") << "barrier";
        QTest::newRow("Escape") << "escape";
    }
    void everyOtherWayAnswersNothing()
    {
        QFETCH(QString, how);
        for (bool range : {false, true}) {
            Window w;
            QVERIFY(w.exposed);
            std::optional<QDateTime> single;
            std::optional<DateRange> picked;
            bool done = false;
            auto run = [&]() -> QCoro::Task<void> {
                if (range)
                    picked = co_await showTesmorNeuDateRangePicker(&w.win, at(2020, 1, 1),
                                                                   {at(2024, 1, 1), at(2024, 1, 9)}, at(2025, 1, 1));
                else
                    single = co_await showTesmorNeuDatePicker(&w.win, at(2020, 1, 1), at(2024, 1, 1), at(2025, 1, 1));
                done = true;
            };
            auto task = run();
            auto *card = tesmorCurrentDatePicker();
            QVERIFY(card);
            auto *overlay = qobject_cast<NeuModalOverlay *>(card->parentWidget());
            QVERIFY(overlay);
            if (how == u"close")
                press(card->closeButton());
            else if (how == u"cancel")
                press(card->cancelButton());
            else if (how == u"barrier")
                QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(3, 3));
            else
                QTest::keyClick(overlay, Qt::Key_Escape);
            await(std::move(task));
            QVERIFY(done);
            QVERIFY(!single);
            QVERIFY(!picked);
        }
    }

    void rangeChoice()
    {
        Window w;
        QVERIFY(w.exposed);
        auto task = showTesmorNeuDateRangePicker(&w.win, at(2020, 1, 1), {at(2024, 1, 1), at(2024, 1, 9)},
                                                 at(2025, 1, 1));
        auto *card = tesmorCurrentDatePicker();
        // Dismissing the range calendar keeps the shown range.
        press(card->chooseTile());
        auto *cal = tesmorCurrentRangeCalendar();
        QVERIFY(cal);
        QCOMPARE(cal->calendar()->minimumDate(), QDate(2020, 1, 1));
        QCOMPARE(cal->calendar()->maximumDate(), QDate(2025, 1, 1));
        press(cal->cancelButton());
        QApplication::processEvents();
        QCOMPARE(card->currentText(), QStringLiteral("01.01.2024  \u2192  09.01.2024"));
        // Two clicks pick a new range; "Spremi" hands it to the dialog.
        press(card->chooseTile());
        cal = tesmorCurrentRangeCalendar();
        cal->pick(QDate(2024, 6, 10));
        cal->pick(QDate(2024, 6, 20));
        press(cal->saveButton());
        QApplication::processEvents();
        QCOMPARE(card->currentText(), QStringLiteral("10.06.2024  \u2192  20.06.2024"));
        press(card->confirmButton());
        const auto answer = await(std::move(task));
        QVERIFY(answer);
        QCOMPARE(answer->start, at(2024, 6, 10));
        QCOMPARE(answer->end, at(2024, 6, 20));
    }

    void rangeCalendarClicks_data()
    {
        QTest::addColumn<QList<QDate>>("clicks");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::newRow("start then end") << QList<QDate>{QDate(2024, 6, 1), QDate(2024, 6, 5)} << QDate(2024, 6, 1)
                                        << QDate(2024, 6, 5);
        QTest::newRow("second before first restarts") << QList<QDate>{QDate(2024, 6, 5), QDate(2024, 6, 1)}
                                                      << QDate(2024, 6, 1) << QDate(2024, 6, 1);
        QTest::newRow("third click starts again")
            << QList<QDate>{QDate(2024, 6, 1), QDate(2024, 6, 5), QDate(2024, 6, 9)} << QDate(2024, 6, 9)
            << QDate(2024, 6, 9);
        QTest::newRow("one day") << QList<QDate>{QDate(2024, 6, 3), QDate(2024, 6, 3)} << QDate(2024, 6, 3)
                                 << QDate(2024, 6, 3);
    }
    void rangeCalendarClicks()
    {
        QFETCH(QList<QDate>, clicks);
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        TesmorRangeCalendar cal(QDate(2020, 1, 1), QDate(2030, 1, 1), QDate(2024, 1, 1), QDate(2024, 1, 2));
        for (const QDate &d : clicks)
            cal.pick(d);
        QCOMPARE(cal.start(), start);
        QCOMPARE(cal.end(), end);
    }

    void dateRow()
    {
        int taps = 0;
        NeuDateRow row(QDate(2025, 3, 5), [&] { ++taps; });
        QCOMPARE(row.text(), QStringLiteral("Datum: 05.03.2025"));
        row.resize(360, 60);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        press(&row);
        QCOMPARE(taps, 1);
    }

    // At 1100 × 800 every row of both calendars shows whole, at a height its
    // day reads in (the last week was cut under the focus ring), and the
    // month's drop-down arrow has room beside the month's name.
    void calendarsShowEveryRowWhole()
    {
        for (bool range : {false, true}) {
            QWidget win;
            win.resize(1100, 800);
            win.show();
            QVERIFY(QTest::qWaitForWindowExposed(&win));
            std::optional<QCoro::Task<std::optional<QDateTime>>> t1;
            std::optional<QCoro::Task<std::optional<DateRange>>> t2;
            QCalendarWidget *cal = nullptr;
            if (range) {
                t2.emplace(showTesmorNeuDateRangePicker(&win, at(2020, 1, 1), {at(2026, 11, 3), at(2026, 11, 9)},
                                                        at(2030, 1, 1)));
                QTRY_VERIFY(tesmorCurrentDatePicker() && viewSettled(&win));
                press(tesmorCurrentDatePicker()->chooseTile());
                QTRY_VERIFY(tesmorCurrentRangeCalendar() && viewSettled(&win));
                cal = tesmorCurrentRangeCalendar()->calendar();
            } else {
                // November 2026 spans six weeks.
                t1.emplace(showTesmorNeuDatePicker(&win, at(2020, 1, 1), at(2026, 11, 30), at(2030, 1, 1)));
                QTRY_VERIFY(tesmorCurrentDatePicker() && viewSettled(&win));
                cal = tesmorCurrentDatePicker()->calendar();
            }
            auto *view = cal->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
            QVERIFY(view);
            QCOMPARE(view->model()->rowCount(), 7);
            for (int r = 0; r < 7; ++r) {
                QVERIFY2(view->rowHeight(r) >= calendarRowHeight(view) - 1,
                         qPrintable(QStringLiteral("row %1 is %2 high").arg(r).arg(view->rowHeight(r))));
                QVERIFY(view->rowViewportPosition(r) >= 0);
                QVERIFY(view->rowViewportPosition(r) + view->rowHeight(r) <= view->viewport()->height());
            }
            // The days stay inside the calendar and the card.
            const QRect viewInCal(view->mapTo(cal, QPoint(0, 0)), view->size());
            QVERIFY(cal->rect().contains(viewInCal));
            auto *month = cal->findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"));
            QVERIFY(month);
            const int text = month->fontMetrics().horizontalAdvance(month->text());
            QVERIFY2(month->width() >= text + 8 + 14,
                     qPrintable(QStringLiteral("month button %1 for a text of %2").arg(month->width()).arg(text)));
            if (range)
                press(tesmorCurrentRangeCalendar()->cancelButton());
            press(tesmorCurrentDatePicker()->cancelButton());
            if (t1)
                await(std::move(*t1));
            if (t2)
                await(std::move(*t2));
        }
    }

    void gallery()
    {
        for (bool dark : {false, true}) {
            shots::Mode mode(dark);
            for (bool range : {false, true}) {
                QWidget win;
                win.resize(700, 760);
                win.setAutoFillBackground(true);
                win.show();
                QVERIFY(QTest::qWaitForWindowExposed(&win));
                std::optional<QCoro::Task<std::optional<QDateTime>>> t1;
                std::optional<QCoro::Task<std::optional<DateRange>>> t2;
                if (range)
                    t2.emplace(showTesmorNeuDateRangePicker(&win, at(2020, 1, 1), {at(2025, 3, 3), at(2025, 3, 9)},
                                                            at(2030, 1, 1)));
                else
                    t1.emplace(showTesmorNeuDatePicker(&win, at(2020, 1, 1), at(2025, 3, 5), at(2030, 1, 1)));
                QTRY_VERIFY(tesmorCurrentDatePicker() && viewSettled(&win));
                auto *card = tesmorCurrentDatePicker();
                // The card is at most 520 (560) wide, plus its shadow room.
                QVERIFY(card->width() <= TesmorDatePickerCard::maxWidthFor(range) + 2 * TesmorDatePickerCard::shadowExtent());
                shots::save(shots::grab(&win),
                            QStringLiteral("date_picker_%1_%2").arg(range ? "range" : "single", dark ? "dark" : "light"));
                if (range) {
                    press(card->chooseTile());
                    QTRY_VERIFY(tesmorCurrentRangeCalendar() && viewSettled(&win));
                    shots::save(shots::grab(&win), QStringLiteral("date_range_calendar_%1").arg(dark ? "dark" : "light"));
                    press(tesmorCurrentRangeCalendar()->cancelButton());
                }
                press(card->cancelButton());
                if (t1)
                    await(std::move(*t1));
                if (t2)
                    await(std::move(*t2));
            }
            auto *row = new NeuDateRow(QDate(2025, 3, 5), [] {});
            shots::Host host(row);
            host.resize(380, 90);
            host.show();
            QVERIFY(QTest::qWaitForWindowExposed(&host));
            shots::save(shots::grab(&host), QStringLiteral("date_row_%1").arg(dark ? "dark" : "light"));
        }
    }
};

QTEST_MAIN(TstDatePickers)
#include "tst_date_pickers.moc"
