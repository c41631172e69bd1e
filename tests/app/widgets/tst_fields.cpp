/*
 * Checks how the single-line, multi-line, number, email, password and total fields react to
 * clicks, keys, focus changes and new parameters, and what they look like as a result. A typical
 * test builds a page on the stack, lets its layout adopt the fields, waits until the window is
 * exposed, puts the focus somewhere known and then acts on the field. Focus and animated values
 * settle through the event loop, so they are mostly polled with the QTRY macros, while values that
 * must be right at once are compared directly. Input comes either as key events sent straight to a
 * widget or through the shared user input helpers. The last test renders the fields in light and
 * dark mode, saves the pictures and samples one colour.
 */
#include "app/widgets/neu_email_field.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_number_field.h"
#include "app/widgets/neu_total_editor.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/tesmor_neu_text_field.h"
#include "support/widgets/user_input.h"
#include "widget_shots.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// sendEvent delivers synchronously and straight to the widget, whether or not it has the focus, so
// the field's reaction inside its key handler is over when this returns. Work the handler queues
// for later still needs the event loop to run. The events can live on the stack because sendEvent
// does not take ownership.
void pressEnter(QWidget *w)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}
// Sends one press per character with key code 0, so the character travels only in the event's
// text, which is what Qt's editors insert. Keys recognised by their code, such as Enter or F4,
// cannot be produced this way.
void typeText(QWidget *w, const QString &t)
{
    for (QChar c : t) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}
} // namespace

// Qt Test runs the private slots in the order they are declared and feeds a slot from the one of
// the same name ending in _data, calling it once per row. The tests keep no members, so none
// depends on what another left behind.
class TstFields : public QObject
{
    Q_OBJECT
private slots:
    // Under a page that has a style sheet (a scroll area made see-through),
    // the field's editor paints no panel of its own: inside the well there is
    // the well, not a second, darker rectangle.
    void noSecondRectangleUnderAStyledPage()
    {
        QWidget page;
        page.setObjectName(QStringLiteral("page"));
        page.setStyleSheet(QStringLiteral("QWidget#page { background: transparent; }"));
        auto *v = new QVBoxLayout(&page);
        NeuFieldParams p;
        p.label = QStringLiteral("Adresa");
        auto *field = new NeuField(p);
        v->addWidget(field);
        page.resize(420, 140);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QApplication::processEvents();
        const QImage shot = field->grab().toImage();
        QLineEdit *editor = field->lineEdit();
        // The editor's rectangle in the field's coordinates, because the picture was grabbed from
        // the field and its pixels are addressed from there.
        const QRect r(editor->mapTo(field, QPoint(0, 0)), editor->size());
        const QColor inside = shot.pixelColor(r.center());
        // Two pixels above the editor's top edge, in the same column as the inner sample, so the
        // two samples differ only in whether the editor covers them.
        const QColor well = shot.pixelColor(r.center().x(), r.top() - 2);
        const int apart = std::max({std::abs(inside.red() - well.red()), std::abs(inside.green() - well.green()),
                                    std::abs(inside.blue() - well.blue())});
        // The largest difference in a single channel counts, not the sum. Inside (226, 232, 241)
        // against a well of (230, 236, 246) gives 4, 4 and 5, so 5 passes; a panel darker by 7 in
        // just one channel fails.
        QVERIFY2(apart <= 6, qPrintable(inside.name() + QStringLiteral(" in a well of ") + well.name()));
    }

    // Qt Test calls this before the first test wherever it stands in the class, so the test above
    // it has its fonts too.
    void initTestCase() { shots::fonts(); }

    // Every text field of the design system takes the focus from a click at
    // the middle of what the user sees, and from a click on its icon box.
    void clickOnTheFaceFocuses_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *k : {"NeuField", "NeuNumberField", "TesmorNeuTextField", "TesmorNeuPasswordField",
                              "NeuEmailField", "NeuTotalEditor"})
            QTest::newRow(k) << QString::fromLatin1(k);
    }
    // The branches reduce the six kinds to three things: the widget that is clicked, the inner
    // editor that must get the focus, and the visible face in the clicked widget's coordinates. A
    // new kind needs a row above and a branch here, since an unknown name falls through to the
    // total editor.
    void clickOnTheFaceFocuses()
    {
        QFETCH(QString, kind);
        QWidget page;
        page.resize(420, 300);
        auto *l = new QVBoxLayout(&page);
        auto *other = new QLineEdit;
        l->addWidget(other);
        QWidget *field = nullptr;
        QWidget *editor = nullptr;
        // A function instead of a stored rectangle: the branches run before the field has been
        // laid out, and the face has its real size and place only once the page is shown.
        std::function<QRectF()> face; // in the field's coordinates
        if (kind == QLatin1String("NeuField") || kind == QLatin1String("NeuNumberField")) {
            NeuField *f = nullptr;
            if (kind == QLatin1String("NeuField")) {
                NeuFieldParams p;
                p.label = QStringLiteral("Naziv");
                p.icon = QStringLiteral("search");
                f = new NeuField(p);
                field = f;
            } else {
                auto *n = new NeuNumberField(NeuNumberFieldParams{.label = QStringLiteral("Iznos")});
                f = n->field();
                field = n;
            }
            editor = f->editor();
            // The well reports its face in its own coordinates, so it is shifted by the well's
            // position in the clicked widget. For the number field that widget is the outer one,
            // which encloses the inner field and its well.
            face = [f, field] { return f->well()->faceRect().translated(f->well()->mapTo(field, QPoint())); };
        } else if (kind.startsWith(QLatin1String("TesmorNeu"))) {
            TesmorNeuTextField *f = nullptr;
            if (kind == QLatin1String("TesmorNeuTextField")) {
                TesmorNeuTextFieldParams p;
                p.hint = QStringLiteral("Korisničko ime");
                p.icon = QStringLiteral("person");
                f = new TesmorNeuTextField(p);
            } else {
                f = new TesmorNeuPasswordField;
            }
            field = f;
            editor = f->lineEdit();
            face = [f] { return f->faceRect(); };
        } else if (kind == QLatin1String("NeuEmailField")) {
            auto *f = new NeuEmailField(NeuFieldParams{.onEditingComplete = [] {}, .accent = QColor(0xE6, 0x4F, 0x12), .hint = QStringLiteral("npr. ime@tvrtka.hr")});
            field = f;
            editor = f->lineEdit();
            // The face is taken as the whole widget less 4 px on each side. The even inset leaves
            // the centre where it was, and the centre is all that is clicked here.
            face = [f] { return QRectF(f->rect()).adjusted(4, 4, -4, -4); };
        } else {
            auto *f = new NeuTotalEditor(NeuTotalEditorParams{});
            field = f;
            editor = f->lineEdit();
            face = [f] { return f->frame()->faceRect().translated(f->frame()->mapTo(f, QPoint())); };
        }
        // With an alignment the layout gives the field its own preferred width instead of
        // stretching it over the page, and the stretch below takes the spare height.
        l->addWidget(field, 0, Qt::AlignLeft);
        l->addStretch();
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        // The focus has to start elsewhere. A field that got it on activation would pass without
        // reacting to the click at all.
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());

        userClickCentre(field, face());
        QTRY_VERIFY2(editor->hasFocus(), qPrintable(kind + QStringLiteral(": the centre of the face")));

        // The password field is a subclass of the text field, so the cast succeeds for both kinds
        // and both get the second click. For the others it gives null and the step is skipped.
        if (auto *t = qobject_cast<TesmorNeuTextField *>(field)) {
            // The icon box at the left of the face belongs to the field too.
            other->setFocus();
            QTRY_VERIFY(other->hasFocus());
            userClick(t, QPointF(t->faceRect().left() + 12, t->faceRect().center().y()));
            QTRY_VERIFY(editor->hasFocus());
        }
    }

    // Two large fields stacked as on the login screen: the lower one's
    // shadow room lies over the upper one's face, and a click there still
    // belongs to the upper field.
    void stackedFieldsTakeTheirOwnClicks()
    {
        QWidget page;
        page.resize(420, 260);
        TesmorNeuTextFieldParams p;
        p.hint = QStringLiteral("Korisničko ime");
        p.icon = QStringLiteral("person");
        auto *upper = new TesmorNeuTextField(p, &page);
        auto *lower = new TesmorNeuPasswordField({}, &page);
        upper->setGeometry(0, 0, 400, upper->sizeHint().height());
        lower->setGeometry(0, 0, 400, lower->sizeHint().height());
        // Nothing has been shown yet, so the layouts are run by hand before both faces are read
        // for the placing below.
        upper->layout()->activate();
        lower->layout()->activate();
        // The lower face 14 below the upper face, as the login card spaces them.
        lower->move(0, int(upper->faceRect().bottom()) + 14 - int(lower->faceRect().top()));
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        // Makes sure the two really overlap, or the clicks below would prove nothing. With an
        // upper face ending at 70 and a lower face starting 20 px into its widget, the lower
        // widget moves to 70 + 14 - 20 = 64 and covers the last 6 px of the upper face. As the
        // later sibling it also lies on top.
        QVERIFY(lower->geometry().intersects(upper->faceRect().toRect().translated(upper->pos())));
        const QRectF face = upper->faceRect();
        // Near the top, in the middle and near the bottom of the upper face. The last one is the
        // hard case: with the numbers above it lands at 66, beneath the lower widget that starts
        // at 64. The focus goes back to the lower field before each click, so each click has to
        // win it anew.
        for (const double y : {face.top() + 6, face.center().y(), face.bottom() - 4}) {
            lower->lineEdit()->setFocus();
            QTRY_VERIFY(lower->lineEdit()->hasFocus());
            userClick(upper, QPointF(face.center().x(), y));
            QTRY_VERIFY2(upper->lineEdit()->hasFocus(), qPrintable(QStringLiteral("click at y %1").arg(y)));
        }
        // Text typed after the click goes into the upper field.
        typeText(QApplication::focusWidget(), QStringLiteral("ana"));
        QCOMPARE(upper->text(), QStringLiteral("ana"));
        QCOMPARE(lower->text(), QString());
        // The lower field's own face still takes its clicks.
        userClickCentre(lower, lower->faceRect());
        QTRY_VERIFY(lower->lineEdit()->hasFocus());
    }

    // A field that opens a chooser when its well is pressed (a day's
    // calendar) opens it from the keyboard too: Alt+Down or F4 in the field;
    // Down alone and typing do not.
    void chooserOpensFromTheKeyboard()
    {
        QWidget page;
        auto *col = new QVBoxLayout(&page);
        int opened = 0;
        auto *field = new NeuField({.label = QStringLiteral("Datum kupnje"), .icon = QStringLiteral("event"),
                                    .onTap = [&opened] { ++opened; }});
        col->addWidget(field);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        field->editor()->setFocus();
        QTRY_VERIFY(field->editor()->hasFocus());
        userKey(&page, Qt::Key_Down);
        typeText(field->editor(), QStringLiteral("1"));
        // One check covers both the plain Down key and the typed character. The counts after it
        // are running totals, so Alt+Down and F4 must each open the chooser exactly once.
        QCOMPARE(opened, 0);
        userKey(&page, Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(opened, 1);
        userKey(&page, Qt::Key_F4);
        QCOMPARE(opened, 2);
        // The typed character went into the field as usual, and the keys that opened the chooser
        // neither added to the text nor removed it.
        QCOMPARE(field->text(), QStringLiteral("1"));
    }

    // The depth has three values: 4 at rest, -3.5 with the focus and 0 when disabled. The steps go
    // through them in that order and return to rest in between, so the way back from focus is
    // checked as well.
    void wellDepthFollowsFocusAndEnabled()
    {
        QWidget page;
        auto *l = new QVBoxLayout(&page);
        NeuFieldParams p;
        p.label = QStringLiteral("Naziv");
        p.icon = QStringLiteral("search");
        auto *f = new NeuField(p);
        auto *other = new QLineEdit;
        l->addWidget(f);
        l->addWidget(other);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        QCOMPARE(f->wellDepth(), 4.0);
        f->editor()->setFocus();
        QTRY_VERIFY(f->hasFocus_());
        QCOMPARE(f->wellDepth(), -3.5);
        // The field's own answer and the style its well actually holds are compared separately; a
        // field that computed the depth without passing it on would fail only here.
        QCOMPARE(f->well()->neuStyle().depth, -3.5);
        QTRY_COMPARE(f->iconFade(), 1.0);
        other->setFocus();
        QTRY_VERIFY(!f->hasFocus_());
        QCOMPARE(f->wellDepth(), 4.0);
        // Reuses the parameters the field was built with and changes one value, so what follows
        // comes from the field being disabled and not from a new label or icon.
        p.enabled = false;
        f->setParams(p);
        QCOMPARE(f->wellDepth(), 0.0);
        QCOMPARE(f->well()->neuStyle().depth, 0.0);
        QTRY_COMPARE(f->iconFade(), 0.0); // the icon keeps its unfocused form
        QVERIFY(!f->editor()->isEnabled());
    }

    // What enter does, by the parameters given.
    void enter_data()
    {
        QTest::addColumn<bool>("withNext");
        QTest::addColumn<bool>("withComplete");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<QString>("focusAfter"); // "next", "none", "self"
        QTest::addColumn<bool>("completeCalled");
        QTest::addColumn<bool>("withSubmit");
        QTest::newRow("next focus moves on") << true << false << 1 << "next" << false << true;
        QTest::newRow("no next drops focus") << false << false << 1 << "none" << false << false;
        // Its text handed over (an address added, a search run): a refusal
        // is mended, and the next entry typed, where it was typed.
        QTest::newRow("no next, text handed over, keeps focus") << false << false << 1 << "self" << false << true;
        // With both a next field and a completion callback, the callback wins and the focus stays
        // where it is. The submitted text is still expected, because the row also sets that
        // callback.
        QTest::newRow("own callback replaces the default") << true << true << 1 << "self" << true << true;
        QTest::newRow("multi-line inserts a line") << false << false << 3 << "self" << false << true;
        // A next field takes precedence over the line break: Enter leaves the editor and hands
        // over "ab" without a newline, although the field has three lines.
        QTest::newRow("multi-line with next moves on") << true << false << 3 << "next" << false << true;
    }
    void enter()
    {
        QFETCH(bool, withNext);
        QFETCH(bool, withComplete);
        QFETCH(int, maxLines);
        QFETCH(QString, focusAfter);
        QFETCH(bool, completeCalled);
        QFETCH(bool, withSubmit);
        QWidget page;
        auto *l = new QVBoxLayout(&page);
        auto *next = new QLineEdit;
        bool called = false;
        QString submitted;
        NeuFieldParams p;
        p.maxLines = maxLines;
        if (withNext)
            p.nextFocus = next;
        if (withComplete)
            p.onEditingComplete = [&] { called = true; };
        if (withSubmit)
            p.onSubmitted = [&](const QString &t) { submitted = t; };
        auto *f = new NeuField(p);
        l->addWidget(f);
        l->addWidget(next);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        f->editor()->setFocus();
        QTRY_VERIFY(f->editor()->hasFocus());
        typeText(f->editor(), QStringLiteral("ab"));
        pressEnter(f->editor());
        // Lets anything queued by the Enter handler run first, so the focus is judged in its final
        // state.
        QApplication::processEvents();
        QCOMPARE(called, completeCalled);
        if (focusAfter == u"next")
            QVERIFY(next->hasFocus());
        else if (focusAfter == u"none")
            QVERIFY(!f->editor()->hasFocus() && !next->hasFocus());
        else
            QVERIFY(f->editor()->hasFocus());
        // Only the multi-line row that keeps the focus takes the first branch: "ab" and Enter give
        // "ab" plus a newline. The others with a submit callback must have handed over exactly
        // "ab". The row without one has no text to compare.
        if (maxLines > 1 && focusAfter == u"self")
            QCOMPARE(f->text(), QStringLiteral("ab\n"));
        else if (withSubmit)
            QCOMPARE(submitted, QStringLiteral("ab"));
    }

    void onlyUserEditsAreReported()
    {
        QStringList seen;
        NeuFieldParams p;
        p.onChanged = [&](const QString &t) { seen << t; };
        NeuField f(p);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        f.setText(QStringLiteral("program"));
        QVERIFY(seen.isEmpty());
        f.editor()->setFocus();
        QTRY_VERIFY(f.editor()->hasFocus());
        // Text set by the program while the field has no focus leaves the cursor at the start, so
        // without this step the typed character would give "xprogram". The false argument moves
        // the cursor without selecting.
        f.lineEdit()->end(false);
        typeText(f.editor(), QStringLiteral("x"));
        // Comparing the whole list also checks the count: one keystroke gives one report, and it
        // carries the full text, not just the new character.
        QCOMPARE(seen, QStringList{QStringLiteral("programx")});
    }

    void filledTextReadsFromItsStart()
    {
        NeuFieldParams p;
        p.label = QStringLiteral("Adresa");
        QWidget host;
        auto *elsewhere = new QLineEdit(&host);
        auto *field = new NeuField(p);
        NeuField &f = *field;
        auto *column = new QVBoxLayout(&host);
        column->addWidget(elsewhere);
        column->addWidget(field);
        host.resize(160, 200);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        elsewhere->setFocus();
        QTRY_VERIFY(elsewhere->hasFocus());
        const QString address = QStringLiteral("Ulica grada Vukovara 12, 10000 Zagreb");
        // The address must be wider than the editor. If it fitted, its start would be visible
        // wherever the cursor stood and the case would say nothing about long texts.
        QVERIFY(f.lineEdit()->fontMetrics().horizontalAdvance(address) > f.lineEdit()->width());
        f.setText(address);
        QCOMPARE(f.lineEdit()->cursorPosition(), 0);
        // While the user is in the field, a program's text leaves the cursor
        // where typing continues.
        f.editor()->setFocus();
        QTRY_VERIFY(f.editor()->hasFocus());
        f.setText(address);
        // The same 37 characters are set a second time, so the only difference is the focus: the
        // cursor ends at 37 here and at 0 above.
        QCOMPARE(f.lineEdit()->cursorPosition(), address.size());
    }

    void typeAndPadding_data()
    {
        QTest::addColumn<bool>("dense");
        QTest::addColumn<double>("fontSize"); // 0: none
        QTest::addColumn<double>("size");
        QTest::addColumn<int>("padH");
        QTest::addColumn<int>("padV");
        QTest::newRow("default") << false << 0.0 << 14.5 << 12 << 6;
        QTest::newRow("dense") << true << 0.0 << 12.5 << 8 << 2;
        QTest::newRow("font size wins over dense for type only") << true << 18.0 << 18.0 << 8 << 2;
    }
    void typeAndPadding()
    {
        QFETCH(bool, dense);
        QFETCH(double, fontSize);
        NeuFieldParams p;
        p.dense = dense;
        // A row with 0 leaves the parameter untouched, so the size has to come from the dense
        // flag: 14.5 without it, 12.5 with it. With 18 given, the type becomes 18 while the
        // padding stays at the dense 8 and 2.
        if (fontSize > 0)
            p.fontSize = fontSize;
        NeuField f(p);
        QFETCH(double, size);
        QFETCH(int, padH);
        QFETCH(int, padV);
        QCOMPARE(f.typeSize(), size);
        // QMargins takes left, top, right, bottom, so the horizontal value goes first and third.
        QCOMPARE(f.wellPadding(), QMargins(padH, padV, padH, padV));
    }

    void multiLineHeight()
    {
        NeuFieldParams p;
        p.maxLines = 3;
        p.keyboard = TesmorKeyboard::email;
        NeuField f(p);
        // More than one line swaps the kind of editor: the text edit exists and the line edit
        // accessor gives null. Code that uses the line edit must therefore know that the field has
        // a single line.
        QVERIFY(f.textEdit());
        QVERIFY(!f.lineEdit());
        const double line = QFontMetricsF(f.textEdit()->font()).lineSpacing();
        QVERIFY(f.textEdit()->height() >= 3 * line);
        // Room for three lines plus some margin, but not for a fourth. At a line spacing of 18 px
        // the height must be at least 54 and below 72.
        QVERIFY(f.textEdit()->height() < 4 * line);
        // An email keyboard was asked for as well, yet Enter must still mean a new line in a
        // multi-line field.
        QCOMPARE(f.effectiveAction(), TesmorInputAction::newline);
    }

    void emptyLabelKeepsItsLine()
    {
        NeuFieldParams with;
        NeuFieldParams without;
        without.showLabel = false;
        NeuField a(with), b(without);
        // Neither field is given a label text; they differ only in whether the label is shown. The
        // empty label must still add at least 16 px, so 44 px without it means 60 or more with it,
        // and fields side by side stay aligned.
        QVERIFY(a.sizeHint().height() >= b.sizeHint().height() + 6 + 10);
    }

    void textFieldHoverShadow()
    {
        QWidget page;
        auto *l = new QVBoxLayout(&page);
        TesmorNeuTextFieldParams p;
        p.hint = QStringLiteral("Korisničko ime");
        p.icon = QStringLiteral("person");
        auto *f = new TesmorNeuTextField(p);
        auto *other = new QLineEdit;
        l->addWidget(f);
        l->addWidget(other);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        // The enter event is sent by hand, so the result does not depend on where the real pointer
        // is. No leave event follows, so the field counts as hovered to the end of the test.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(f, &enter);
        QVERIFY(f->showsHoverShadow());
        f->lineEdit()->setFocus();
        QTRY_VERIFY(f->hasFocus_());
        QVERIFY(!f->showsHoverShadow()); // focusing a hovered field removes it
        other->setFocus();
        // The shadow comes back without a second enter event, so the field has to remember the
        // hover while it has the focus instead of dropping it.
        QTRY_VERIFY(f->showsHoverShadow());
        p.enabled = false;
        f->setParams(p);
        // Being disabled hides the shadow even though the hover has not ended.
        QVERIFY(!f->showsHoverShadow());
    }

    void textFieldEnter_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("withNext");
        QTest::addColumn<bool>("movesOn");
        QTest::newRow("next with a node") << int(TesmorInputAction::next) << true << true;
        QTest::newRow("next without a node drops focus") << int(TesmorInputAction::next) << false << false;
        // A next field is given here too, but the done action must ignore it and simply let go of
        // the focus.
        QTest::newRow("done drops focus") << int(TesmorInputAction::done) << true << false;
    }
    void textFieldEnter()
    {
        QFETCH(int, action);
        QFETCH(bool, withNext);
        QFETCH(bool, movesOn);
        QWidget page;
        auto *l = new QVBoxLayout(&page);
        auto *next = new QLineEdit;
        TesmorNeuTextFieldParams p;
        p.icon = QStringLiteral("person");
        // The action goes through the data table as a plain int and is turned back into the enum
        // here.
        p.textInputAction = TesmorInputAction(action);
        if (withNext)
            p.nextFocus = next;
        auto *f = new TesmorNeuTextField(p);
        l->addWidget(f);
        l->addWidget(next);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        f->lineEdit()->setFocus();
        QTRY_VERIFY(f->lineEdit()->hasFocus());
        pressEnter(f->lineEdit());
        // Compared directly, without running the event loop, so the focus has to move while the
        // key event is being handled. In all three rows the editor itself loses it; only where it
        // goes differs.
        QCOMPARE(next->hasFocus(), movesOn);
        QVERIFY(!f->lineEdit()->hasFocus());
    }

    void passwordEye()
    {
        TesmorNeuPasswordField f;
        QVERIFY(f.obscured());
        QCOMPARE(f.lineEdit()->echoMode(), QLineEdit::Password);
        QCOMPARE(f.lineEdit()->placeholderText(), QStringLiteral("Lozinka"));
        QCOMPARE(f.eyeButton()->property("iconName").toString(), QStringLiteral("visibility_off"));
        f.eyeButton()->click();
        QVERIFY(!f.obscured());
        QCOMPARE(f.lineEdit()->echoMode(), QLineEdit::Normal);
        QCOMPARE(f.eyeButton()->property("iconName").toString(), QStringLiteral("visibility"));
        TesmorNeuPasswordFieldParams off;
        off.enabled = false;
        // The eye was opened before the field is disabled. New parameters must not close it again,
        // and the click after them must not toggle it; either one alone would make the checks
        // below fail.
        f.setPasswordParams(off);
        f.eyeButton()->click(); // inactive: nothing changes
        QVERIFY(!f.obscured());
        QCOMPARE(f.eyeButton()->property("iconName").toString(), QStringLiteral("visibility"));
    }

    void gallery()
    {
        for (bool dark : {false, true}) {
            // Declared before the host in each pass, so it is destroyed after it and the mode
            // object outlives the window shown under it.
            shots::Mode mode(dark);
            auto *box = new QWidget;
            auto *l = new QVBoxLayout(box);
            NeuFieldParams a;
            a.label = QStringLiteral("Pretraga artikala");
            a.icon = QStringLiteral("search");
            a.hint = QStringLiteral("Šifra ili naziv");
            auto *fa = new NeuField(a);
            // Starts as a copy of the first field and changes only the label, so in the picture
            // the two differ by the label and the focus alone.
            NeuFieldParams b = a;
            b.label = QStringLiteral("Fokusirano");
            auto *fb = new NeuField(b);
            NeuFieldParams c;
            c.label = QStringLiteral("Onemogućeno");
            c.icon = QStringLiteral("lock");
            c.enabled = false;
            auto *fc = new NeuField(c);
            fc->setText(QStringLiteral("Ne može se mijenjati"));
            NeuFieldParams d;
            d.label = QStringLiteral("Napomena");
            d.maxLines = 3;
            d.dense = true;
            auto *fd = new NeuField(d);
            TesmorNeuTextFieldParams e;
            e.hint = QStringLiteral("Korisničko ime");
            e.icon = QStringLiteral("person");
            auto *fe = new TesmorNeuTextField(e);
            auto *ff = new TesmorNeuPasswordField;
            // The casts give the list a single element type, which the loop needs because the
            // fields are of different classes.
            for (QWidget *w : {static_cast<QWidget *>(fa), static_cast<QWidget *>(fb), static_cast<QWidget *>(fc),
                               static_cast<QWidget *>(fd), static_cast<QWidget *>(fe), static_cast<QWidget *>(ff)})
                l->addWidget(w);
            shots::Host host(box);
            host.resize(460, 560);
            host.show();
            QVERIFY(QTest::qWaitForWindowExposed(&host));
            fb->editor()->setFocus();
            // The focus change starts animations, so the picture is taken only once the view has
            // settled; otherwise it would catch the fields halfway.
            QTRY_VERIFY(viewSettled(&host));
            const QImage img = shots::grab(&host);
            shots::save(img, QStringLiteral("fields_%1").arg(dark ? "dark" : "light"));
            // The well of a resting field is filled with surface2.
            const QRectF face = fa->well()->faceRect();
            // The first field is sampled because the focus is on the second one. The point lies 6
            // px in from the right end of the face at half height, and the colour may be off by 3.
            QCOMPARE_COLOR(shots::pixelAt(img, &host, fa->well(), QPointF(face.right() - 6, face.center().y())),
                           TesmorTokens::surface2(fa), 3);
        }
    }
};

// Supplies main with a QApplication, which widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TstFields)
#include "tst_fields.moc"
