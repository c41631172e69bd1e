/*
 * Drives the total editor with key events and a hand-moved timer, and checks which amounts it
 * reports, when it reports them and what text it shows afterwards. The fixture starts with the
 * editor focused and its text selected, so typing replaces the shown 100,00. Typing a usable
 * amount makes a report pending, and the pause, Enter or loss of focus delivers it through
 * onChanged into a list the tests read. A second part checks the status dot of the number field:
 * its colour, opacity and place.
 */
#include "app/widgets/neu_number_field.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/neu_total_editor.h"
#include "app/widgets/tesmor_paint_util.h"
#include "support/manual_one_shot_timer.h"
#include "widget_shots.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <memory>

namespace {
// Croatian style: a comma before the decimals and a point between thousands, so 1234.5 becomes
// "1.234,50". Amounts are rounded to two decimals, and the shown text can therefore differ from
// the value behind it.
QString hrFormat(double v) { return QLocale(QStringLiteral("hr")).toString(v, 'f', 2); }

// sendEvent delivers before it returns, so the editor's state can be checked right after the call.
// The key code is 0 because the line edit inserts the event's text, and each character arrives as
// a keystroke of its own.
void typeText(QWidget *w, const QString &t)
{
    for (QChar c : t) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}
// For keys that act by their code, such as Return and Backspace; the event carries no text.
void key(QWidget *w, Qt::Key k)
{
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

// An editor on a page with a second focus target, showing value 100.
struct Fixture
{
    // Declared ahead of the page because members are destroyed in reverse order: a report sent
    // while the page goes down still finds the list alive.
    QList<double> reports;
    QWidget page; // destroyed first: its focus loss may still report
    // None of these pointers owns anything. The layout makes both widgets children of the page,
    // and the timer belongs to the editor once it has been handed over.
    NeuTotalEditor *editor;
    QLineEdit *other;
    ManualOneShotTimer *timer; // the editor's pause after typing; time moves by hand
    bool exposed = false;      // each test verifies it: focus and typing need a shown page
    Fixture()
    {
        auto *l = new QVBoxLayout(&page);
        NeuTotalEditorParams p;
        p.value = 100;
        p.format = hrFormat;
        // Capturing this holds up because the QWidget member keeps the fixture from being copied
        // or moved.
        p.onChanged = [this](double v) { reports << v; };
        editor = new NeuTotalEditor(p);
        auto t = std::make_unique<ManualOneShotTimer>();
        // Read before the move, which leaves t empty.
        timer = t.get();
        editor->setDebounceTimer(std::move(t));
        other = new QLineEdit;
        l->addWidget(editor);
        l->addWidget(other);
        page.show();
        exposed = QTest::qWaitForWindowExposed(&page);
        // Focus comes first and its events are run before the text is selected, so that the
        // selection is the last thing to happen. Without it, typed characters would join the
        // 100,00 instead of replacing it.
        editor->lineEdit()->setFocus();
        QApplication::processEvents();
        editor->lineEdit()->selectAll();
    }
};
} // namespace

class TstNumberInputs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { shots::fonts(); }

    // Typing, then leaving the box: what is reported and what is shown after.
    void typeThenLeave_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("reported");
        // Read only when a report is expected; the rows without one carry 0.0 as filler.
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shownAfter");
        QTest::newRow("250") << "250" << true << 250.0 << "250,00";
        QTest::newRow("comma decimal") << "12,5" << true << 12.5 << "12,50";
        // A lone point is taken as the decimal mark here, while in the grouped row the comma is
        // the decimal mark and the point separates thousands: "12.5" is 12.5, "1.234,56" is
        // 1234.56.
        QTest::newRow("point decimal") << "12.5" << true << 12.5 << "12,50";
        QTest::newRow("blanks around") << " 12,5 " << true << 12.5 << "12,50";
        QTest::newRow("zero") << "0" << false << 0.0 << "100,00";
        QTest::newRow("negative") << "-3" << false << 0.0 << "100,00";
        QTest::newRow("word") << "iznos" << false << 0.0 << "100,00";
        // The box's own display text reads back as it was written.
        QTest::newRow("grouped display text") << "1.234,56" << true << 1234.56 << "1.234,56";
    }
    void typeThenLeave()
    {
        QFETCH(QString, typed);
        QFETCH(bool, reported);
        QFETCH(double, value);
        QFETCH(QString, shownAfter);
        Fixture f;
        QVERIFY(f.exposed);
        typeText(f.editor->lineEdit(), typed);
        // Whether a report is due is known as soon as the last key is handled; the pause delays
        // just the delivery.
        QCOMPARE(f.editor->reportPending(), reported);
        // The default pause is 400 ms: nothing at 399, the report at 400.
        f.timer->advance(399);
        QVERIFY(f.reports.isEmpty());
        f.timer->advance(1);
        QCOMPARE(f.reports.size(), reported ? 1 : 0);
        if (reported)
            QCOMPARE(f.reports.first(), value);
        // Leaving reports an acceptable amount once more at once, or restores the total.
        f.other->setFocus();
        // Focus changes are handled here. A usable amount has been reported once by the pause, so
        // the count goes from 1 to 2, and the text is rewritten in display form, "12.5" as
        // "12,50". An unusable one stays at 0 reports and the box goes back to 100,00.
        QApplication::processEvents();
        QCOMPARE(f.reports.size(), reported ? 2 : 0);
        QCOMPARE(f.editor->lineEdit()->text(), shownAfter);
    }

    // Passing through the box, or typing back the text it showed, reports
    // nothing: the shown total is rounded, and taking it back would change
    // what it totals.
    void unchangedTextReportsNothing()
    {
        Fixture f;
        QVERIFY(f.exposed);
        // The first of three ways through the box: leaving it untouched, pressing Enter on it, and
        // typing the same text again.
        f.other->setFocus();
        QApplication::processEvents();
        QVERIFY(f.reports.isEmpty());
        f.editor->lineEdit()->setFocus();
        QApplication::processEvents();
        key(f.editor->lineEdit(), Qt::Key_Return);
        f.editor->lineEdit()->selectAll();
        // On the way to "100,00" the box holds "1" and "10", which are amounts in their own right,
        // so arriving at the shown text has to withdraw the report they made pending.
        typeText(f.editor->lineEdit(), QStringLiteral("100,00"));
        QVERIFY(!f.editor->reportPending());
        key(f.editor->lineEdit(), Qt::Key_Return);
        f.other->setFocus();
        QApplication::processEvents();
        f.timer->advance(1000);
        QVERIFY(f.reports.isEmpty());
        QCOMPARE(f.editor->lineEdit()->text(), QStringLiteral("100,00"));
    }

    void quickTypingReportsOnlyTheLast()
    {
        Fixture f;
        QVERIFY(f.exposed);
        // The text grows from 2 to 25 to 250. By the third key 798 ms have passed, well over one
        // pause, yet nothing is reported because no single gap reached 400.
        typeText(f.editor->lineEdit(), QStringLiteral("2"));
        f.timer->advance(399);
        typeText(f.editor->lineEdit(), QStringLiteral("5"));
        f.timer->advance(399);
        typeText(f.editor->lineEdit(), QStringLiteral("0"));
        QVERIFY(f.reports.isEmpty());
        // Each keystroke starts the pause anew: 400 ms after the last one.
        f.timer->advance(399);
        QVERIFY(f.reports.isEmpty());
        f.timer->advance(1);
        QCOMPARE(f.reports, QList<double>{250.0});
    }

    void deletingWithdrawsTheReport()
    {
        Fixture f;
        QVERIFY(f.exposed);
        typeText(f.editor->lineEdit(), QStringLiteral("250"));
        // Three presses for three characters: 25, then 2, then an empty box. The shorter amounts
        // are usable, so it is the empty text that must leave nothing pending.
        key(f.editor->lineEdit(), Qt::Key_Backspace);
        key(f.editor->lineEdit(), Qt::Key_Backspace);
        key(f.editor->lineEdit(), Qt::Key_Backspace);
        QVERIFY(!f.editor->reportPending());
        f.timer->advance(1000);
        QVERIFY(f.reports.isEmpty());
    }

    void enterReportsAtOnce()
    {
        Fixture f;
        QVERIFY(f.exposed);
        typeText(f.editor->lineEdit(), QStringLiteral("120"));
        key(f.editor->lineEdit(), Qt::Key_Return);
        QCOMPARE(f.reports, QList<double>{120.0});
        QCOMPARE(f.editor->lineEdit()->text(), QStringLiteral("120,00"));
        // Enter has to end the running pause too, or 120 would be reported again when the time is
        // up.
        f.timer->advance(1000);
        QCOMPARE(f.reports.size(), 1); // no second report of the same amount
        // Enter on an unusable text leaves it as typed.
        f.editor->lineEdit()->selectAll();
        typeText(f.editor->lineEdit(), QStringLiteral("x"));
        key(f.editor->lineEdit(), Qt::Key_Return);
        QCOMPARE(f.editor->lineEdit()->text(), QStringLiteral("x"));
    }

    void outsideValueWaitsForFocusLoss()
    {
        Fixture f;
        QVERIFY(f.exposed);
        typeText(f.editor->lineEdit(), QStringLiteral("7"));
        // A copy of the current parameters, so the format and the callback stay in place and the
        // value alone changes.
        NeuTotalEditorParams p = f.editor->params();
        p.value = 555;
        f.editor->setParams(p);
        QCOMPARE(f.editor->lineEdit()->text(), QStringLiteral("7")); // typing is not overwritten
        f.other->setFocus();
        QApplication::processEvents();
        // A value other than 555, so the text can only come from this second call, made once the
        // box has lost focus.
        p.value = 640;
        f.editor->setParams(p);
        QCOMPARE(f.editor->lineEdit()->text(), QStringLiteral("640,00"));
    }

    void removedEditorDropsPendingReport()
    {
        // Outlives the inner scope, as the callback writes to it by reference even if it is called
        // while the editor is being destroyed.
        bool reported = false;
        {
            NeuTotalEditorParams p;
            p.value = 1;
            p.format = hrFormat;
            p.onChanged = [&](double) { reported = true; };
            NeuTotalEditor e(p);
            e.show();
            e.lineEdit()->setFocus();
            typeText(e.lineEdit(), QStringLiteral("9"));
            // Without a pending report at this point, the silence checked afterwards would prove
            // nothing. The editor keeps its own timer here, as no manual one is handed in.
            QVERIFY(e.reportPending());
        }
        // The pause's timer went with the editor; only posted events remain.
        QApplication::processEvents();
        QVERIFY(!reported);
    }

    void numberFieldDot_data()
    {
        QTest::addColumn<bool>("error");
        QTest::addColumn<bool>("warning");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<quint32>("colour"); // 0: secondary
        QTest::newRow("neither: invisible") << false << false << 0.0 << 0u;
        QTest::newRow("warning: orange") << false << true << 1.0 << 0xFFFFAB40u;
        // The 1 is a marker like the 0: the test turns it into the scheme's error colour, and any
        // other number is read as an ARGB value.
        QTest::newRow("both: error wins") << true << true << 1.0 << 1u;
    }
    void numberFieldDot()
    {
        QFETCH(bool, error);
        QFETCH(bool, warning);
        QFETCH(double, opacity);
        QFETCH(quint32, colour);
        NeuNumberFieldParams p;
        p.label = QStringLiteral("Marža %");
        NeuNumberField f(p);
        f.resize(300, 80);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        p.error = error;
        p.warning = warning;
        // The flags are set after the field is shown, so the dot must follow a later change and
        // not just the parameters it was built with. Opacity and colour are read at once, with no
        // wait.
        f.setParams(p);
        QCOMPARE(f.dotOpacity(), opacity);
        const QColor want = colour == 0 ? tesmor::ui::secondary(&f)
                            : colour == 1 ? tesmor::ui::scheme(&f).error
                                          : tesmor::argb(colour);
        QCOMPARE(f.statusColor(), want);
        // Placed 30 px from the top and 10 px from the face's right edge, even when invisible.
        QCOMPARE(f.dotRect().top(), 30 + NeuPaint::shadowExtent(4));
        QCOMPARE(f.dotRect().size(), QSize(8, 8));
        QCOMPARE(f.dotRect().right() + 1, f.width() - NeuPaint::shadowExtent(4) - 10);
    }

    void gallery()
    {
        // Unlike a gallery that is only looked at, this one also checks a pixel, in both themes.
        // One field carries the warning and the other the error, so both dots are in the picture.
        for (bool dark : {false, true}) {
            shots::Mode mode(dark);
            auto *box = new QWidget;
            auto *l = new QVBoxLayout(box);
            NeuTotalEditorParams t;
            t.value = 1234.5;
            t.format = hrFormat;
            auto *ed = new NeuTotalEditor(t);
            NeuNumberFieldParams a;
            a.label = QStringLiteral("Rabat %");
            a.warning = true;
            auto *na = new NeuNumberField(a);
            na->setText(QStringLiteral("35"));
            NeuNumberFieldParams b;
            b.label = QStringLiteral("PDV %");
            b.error = true;
            auto *nb = new NeuNumberField(b);
            nb->setText(QStringLiteral("-5"));
            l->addWidget(ed);
            l->addWidget(na);
            l->addWidget(nb);
            shots::Host host(box);
            host.resize(360, 300);
            host.show();
            QVERIFY(QTest::qWaitForWindowExposed(&host));
            const QImage img = shots::grab(&host);
            shots::save(img, QStringLiteral("number_inputs_%1").arg(dark ? "dark" : "light"));
            // The error dot is painted in the error colour at its place.
            const QRect d = nb->dotRect();
            // The centre is sampled because the rim of a dot 8 px wide can blend with the face
            // behind it. The expected colour is read from the field's own scheme, so the check
            // holds in light and dark alike.
            QCOMPARE_COLOR(shots::pixelAt(img, &host, nb, d.center()), tesmor::ui::scheme(nb).error, 30);
        }
    }
};

QTEST_MAIN(TstNumberInputs)
#include "tst_number_inputs.moc"
