// A line break pasted into a one-line field becomes a blank: every kind of
// one-line editor of the application (the design system's fields and a
// plain line editor) shows, reports and hands over one line; a number box's
// own validator stays; a field of several lines keeps its line breaks.
#include "app/widgets/neu_email_field.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/one_line_text.h"
#include "app/widgets/tesmor_neu_text_field.h"

#include <QApplication>
#include <QClipboard>
#include <QIntValidator>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>
#include <functional>

namespace {

// One editor of one kind and what its owner was told as the user typed.
struct OneLine
{
    QWidget *widget = nullptr;
    QLineEdit *editor = nullptr;
    std::shared_ptr<QStringList> reported;
};
using Make = std::function<OneLine(QWidget *parent)>;

// Pasted as a user pastes: the keys, into the focused editor.
void pasteInto(QWidget *editor, const QString &text)
{
    QApplication::clipboard()->setText(text);
    editor->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(editor->hasFocus());
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
}

} // namespace

class TstOneLineText : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { lineBreaksBecomeBlanks(); }

    void pastedLineBreaksBecomeBlanks_data()
    {
        QTest::addColumn<Make>("make");
        QTest::newRow("NeuField") << Make([](QWidget *parent) {
            auto reported = std::make_shared<QStringList>();
            NeuFieldParams p;
            p.label = QStringLiteral("Adresa");
            p.onChanged = [reported](const QString &t) { *reported << t; };
            auto *f = new NeuField(p, parent);
            return OneLine{f, f->lineEdit(), reported};
        });
        QTest::newRow("TesmorNeuTextField") << Make([](QWidget *parent) {
            auto reported = std::make_shared<QStringList>();
            TesmorNeuTextFieldParams p;
            p.hint = QStringLiteral("Adresa");
            p.onChanged = [reported](const QString &t) { *reported << t; };
            auto *f = new TesmorNeuTextField(p, parent);
            return OneLine{f, f->findChild<QLineEdit *>(), reported};
        });
        QTest::newRow("NeuEmailField") << Make([](QWidget *parent) {
            auto *f = new NeuEmailField(NeuFieldParams{.onEditingComplete = [] {}, .accent = QColor(Qt::red), .hint = QStringLiteral("Adresa")}, parent);
            return OneLine{f, f->findChild<QLineEdit *>(), nullptr};
        });
        QTest::newRow("QLineEdit") << Make([](QWidget *parent) {
            auto reported = std::make_shared<QStringList>();
            auto *l = new QLineEdit(parent);
            QObject::connect(l, &QLineEdit::textEdited, l, [reported](const QString &t) { *reported << t; });
            return OneLine{l, l, reported};
        });
    }
    void pastedLineBreaksBecomeBlanks()
    {
        QFETCH(Make, make);
        QWidget window;
        auto *v = new QVBoxLayout(&window);
        const OneLine field = make(&window);
        v->addWidget(field.widget);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(field.editor);
        pasteInto(field.editor, QString::fromUtf8("Ilica 1\nZagreb\r\n10000\u2028HR"));
        QCOMPARE(field.editor->text(), QStringLiteral("Ilica 1 Zagreb 10000 HR"));
        QCOMPARE(field.editor->cursorPosition(), field.editor->text().size());
        if (field.reported) {
            QVERIFY(!field.reported->isEmpty());
            for (const QString &t : *field.reported)
                QVERIFY2(!t.contains(u'\n') && !t.contains(u'\r'), qPrintable(t));
        }
        // Typing on goes where the cursor is.
        QTest::keyClicks(field.editor, QStringLiteral("!"));
        QCOMPARE(field.editor->text(), QStringLiteral("Ilica 1 Zagreb 10000 HR!"));
    }

    // A number box keeps its validator; several lines keep their breaks.
    void otherEditorsKeepTheirRules()
    {
        QWidget window;
        auto *v = new QVBoxLayout(&window);
        auto *number = new QLineEdit;
        auto *digits = new QIntValidator(0, 999, number);
        number->setValidator(digits);
        v->addWidget(number);
        auto *lines = new QPlainTextEdit;
        v->addWidget(lines);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(number->validator(), digits);
        pasteInto(lines, QStringLiteral("a\nb"));
        QCOMPARE(lines->toPlainText(), QStringLiteral("a\nb"));
        QCOMPARE(oneLine(QStringLiteral("a\r\n\r\nb")), QStringLiteral("a  b"));
    }
};

QTEST_MAIN(TstOneLineText)
#include "tst_one_line_text.moc"
