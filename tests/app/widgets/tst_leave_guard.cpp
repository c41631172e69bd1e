// The one way typed work is kept from being lost by leaving it: a page's
// leave check asked by its stack (with the question's three answers and a
// save that fails), and a dialog's form asked by its layer, however a user
// closes it (a press outside, Escape, the close button, "Odustani"), through
// the shared form openers too; a save closes without asking. The inputs a
// form counts, read from their user property.
#include "admin/widgets/admin_widgets.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/widgets/leave_guard.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/neu_upload_overlay.h"
#include "app/widgets/page_stack.h"
#include "ponude/widgets/catalogue_dialogs.h"
#include "support/test_env.h"
#include "support/widgets/leave_question.h"
#include "support/widgets/test_shots.h"
#include "support/widgets/user_input.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <memory>
#include <type_traits>

// A layer is made only by NeuModalOverlay::open, the call the dialog check
// finds and the dialog key tests walk: new, make_unique or a layer by value
// cannot be written (NeuUploadOverlay::create likewise for busy layers).
static_assert(!std::is_constructible_v<NeuModalOverlay, QWidget *, QWidget *, const QColor &, double, int, bool>);
static_assert(!std::is_copy_constructible_v<NeuModalOverlay> && !std::is_move_constructible_v<NeuModalOverlay>);
static_assert(!std::is_constructible_v<NeuUploadOverlay, QWidget *> && !std::is_default_constructible_v<NeuUploadOverlay>);
// A piece of a page's form is built only with the registration its page's
// guardPage answered: nothing else makes one.
static_assert(!std::is_default_constructible_v<leave_guard::GuardedPage>);
static_assert(std::is_same_v<decltype(leave_guard::guardPage(nullptr, {})), leave_guard::GuardedPage>);

namespace {

// A form dialog's action that stores at once.
QCoro::Task<std::optional<QString>> stored() { co_return std::nullopt; }

// The window the dialogs open over.
struct Window
{
    QWidget window;
    Window()
    {
        window.resize(1000, 760);
        window.show();
        setNeuOverlayMainWindow(&window);
    }
    ~Window() { setNeuOverlayMainWindow(nullptr); }
};

// A form of one text field, filled with `text` before it opens.
QWidget *formWith(const QString &text, NeuField **field)
{
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    *field = new NeuField(NeuFieldParams{.label = QStringLiteral("Naziv")});
    (*field)->setText(text);
    col->addWidget(*field);
    return body;
}

QRectF faceOf(QWidget *w)
{
    if (auto *soft = qobject_cast<NeuSoftButton *>(w))
        return soft->faceRect();
    if (auto *primary = qobject_cast<NeuPrimaryButton *>(w))
        return primary->faceRect();
    return QRectF(w->rect());
}

// Closes the dialog of `layer` the way `how` says, as a user does.
void closeBy(NeuModalOverlay *layer, const QString &how, QWidget *cancel)
{
    if (how == QLatin1String("outside")) {
        userClick(layer, QPointF(3, 3));
    } else if (how == QLatin1String("escape")) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : layer, Qt::Key_Escape);
    } else if (how == QLatin1String("close")) {
        auto *dialog = qobject_cast<NeuDialog *>(layer->card());
        QWidget *close = dialog ? dialog->closeButton() : nullptr;
        QVERIFY(close);
        userClickCentre(close, faceOf(close));
    } else {
        QVERIFY(cancel);
        userClickCentre(cancel, faceOf(cancel));
    }
}

} // namespace

class TstLeaveGuard : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TesmorMaterialTheme::ensureFonts(); }

    // The question over a page: nothing while there is no work; "Odustani"
    // keeps it, "Odbaci" lets it go, "Spremi" goes only once saved.
    void aPageAsksAboutItsWork_data()
    {
        QTest::addColumn<bool>("work");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("saves"); // what the save answers
        QTest::addColumn<bool>("gone");
        QTest::addColumn<int>("saved");
        QTest::newRow("no work") << false << QString() << true << true << 0;
        QTest::newRow("Odustani") << true << "leaveStay" << true << false << 0;
        QTest::newRow("Odbaci") << true << "leaveDiscard" << true << true << 0;
        QTest::newRow("Spremi") << true << "leaveSave" << true << true << 1;
        QTest::newRow("Spremi, refused") << true << "leaveSave" << false << false << 1;
    }
    void aPageAsksAboutItsWork()
    {
        QFETCH(bool, work);
        QFETCH(QString, answer);
        QFETCH(bool, saves);
        QFETCH(bool, gone);
        QFETCH(int, saved);
        Window w;
        auto *stack = new PageStack(new QWidget, &w.window);
        stack->resize(w.window.size());
        stack->show();
        auto *page = new QWidget;
        QPointer<QWidget> alive(page);
        auto savedCount = std::make_shared<int>(0);
        leave_guard::guardPage(page, {.hasUnsavedWork = [work] { return work; },
                                      .message = [] { return QStringLiteral("Obrazac nije spremljen."); },
                                      .save = [savedCount, saves]() -> QCoro::Task<bool> {
                                          ++*savedCount;
                                          co_return saves;
                                      }});
        stack->push(page);
        QCoro::Task<bool> leaving = stack->pop();
        if (!answer.isEmpty()) {
            QString message;
            answerLeaveQuestion(answer, &message);
            QVERIFY(message.contains(QStringLiteral("Obrazac nije spremljen.")));
        }
        QCOMPARE(await(std::move(leaving)), gone);
        QCOMPARE(*savedCount, saved);
        QTRY_COMPARE(alive.isNull(), gone);
        QVERIFY(!shownLeaveQuestion());
    }

    // A dialog's form, however a user closes it: untouched it closes; with a
    // change the question comes, "Odustani" keeps the dialog with what was
    // typed, "Odbaci" closes it. The shared openers register it for their
    // callers; a save that closes the dialog asks nothing.
    void aDialogAsksAboutTypedWork_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("how");
        const char *plainWays[] = {"outside", "escape", "cancel"};
        for (const char *how : plainWays)
            QTest::addRow("a form, %s", how) << "form" << how;
        // The shared form dialog closes by its own buttons and Escape, not by
        // a press outside.
        for (const char *how : {"cancel", "close", "escape"})
            QTest::addRow("catalogue, %s", how) << "catalogue" << how;
        for (const char *how : {"cancel", "close", "escape"})
            QTest::addRow("admin, %s", how) << "admin" << how;
    }
    void aDialogAsksAboutTypedWork()
    {
        QFETCH(QString, opener);
        QFETCH(QString, how);
        Window w;
        for (const bool typed : {false, true}) {
            NeuField *field = nullptr;
            QWidget *body = formWith(QStringLiteral("Kabel"), &field);
            QPointer<NeuModalOverlay> layer;
            QWidget *cancel = nullptr;
            std::shared_ptr<CatalogueFormDialog> catalogue;
            std::optional<QCoro::Task<bool>> admin;
            if (opener == QLatin1String("form")) {
                auto *card = new QWidget;
                auto *col = new QVBoxLayout(card);
                col->addWidget(body);
                auto *odustani = new NeuSoftButton({.label = QStringLiteral("Odustani"),
                                                    .onPressed = [body] { leave_guard::dismissDialogOf(body); }});
                col->addWidget(odustani);
                cancel = odustani;
                leave_guard::guardForm(body);
                layer = NeuModalOverlay::open(&w.window, card, QColor(0, 0, 0, 120), 480, 16, true);
            } else if (opener == QLatin1String("catalogue")) {
                catalogue = openCatalogueFormDialog(&w.window, QStringLiteral("Dodaj kupca"), QStringLiteral("add"),
                                                    body, 520, []() -> QCoro::Task<void> { co_return; });
                layer = catalogue->overlay;
                cancel = catalogue->cancelButton;
            } else {
                admin = admin_ui::showFormDialog(&w.window, QStringLiteral("Dodaj korisnika"),
                                                 QStringLiteral("person_add"), body, QStringLiteral("Dodaj"),
                                                 QStringLiteral("add"), stored);
                layer = NeuModalOverlay::topmost();
                cancel = layer ? layer->findChild<QWidget *>(QStringLiteral("formCancel")) : nullptr;
            }
            QVERIFY(layer);
            QTRY_VERIFY(viewSettled(&w.window));
            if (typed)
                userType(field->editor(), QStringLiteral("Kabel PP-Y"));
            closeBy(layer, how, cancel);
            if (!typed) {
                QTRY_VERIFY(!layer);
                QVERIFY(!shownLeaveQuestion());
                continue;
            }
            answerLeaveQuestion(QStringLiteral("leaveStay"));
            QVERIFY(layer && !layer->isFinished());
            QCOMPARE(field->text(), QStringLiteral("Kabel PP-Y"));
            closeBy(layer, how, cancel);
            answerLeaveQuestion(QStringLiteral("leaveDiscard"));
            QTRY_VERIFY(!layer);
            if (admin)
                QCOMPARE(await(std::move(*admin)), false);
        }

        // A save closes its dialog without a question, whatever was typed.
        NeuField *field = nullptr;
        QWidget *body = formWith(QString(), &field);
        auto card = std::make_shared<QPointer<NeuModalOverlay>>();
        if (opener == QLatin1String("catalogue")) {
            std::shared_ptr<CatalogueFormDialog> dialog = openCatalogueFormDialog(
                &w.window, QStringLiteral("Dodaj kupca"), QStringLiteral("add"), body, 520,
                [card]() -> QCoro::Task<void> {
                    if (*card)
                        (*card)->finish(NeuModalOverlay::False);
                    co_return;
                });
            *card = dialog->overlay;
            userType(field->editor(), QStringLiteral("Novi"));
            auto *save = dialog->saveButton.data();
            userClickCentre(save, faceOf(save));
            QTRY_VERIFY(!*card);
        } else if (opener == QLatin1String("admin")) {
            QCoro::Task<bool> shown = admin_ui::showFormDialog(&w.window, QStringLiteral("Dodaj korisnika"),
                                                               QStringLiteral("person_add"), body,
                                                               QStringLiteral("Dodaj"), QStringLiteral("add"), stored);
            QPointer<NeuModalOverlay> layer = NeuModalOverlay::topmost();
            userType(field->editor(), QStringLiteral("novi"));
            QWidget *confirm = layer->findChild<QWidget *>(QStringLiteral("formConfirm"));
            userClickCentre(confirm, faceOf(confirm));
            QCOMPARE(await(std::move(shown)), true);
        } else {
            leave_guard::guardForm(body);
            QPointer<NeuModalOverlay> layer = NeuModalOverlay::open(&w.window, body, QColor(0, 0, 0, 120), 480, 16, true);
            userType(field->editor(), QStringLiteral("Novi"));
            layer->finish(NeuModalOverlay::True);
            QTRY_VERIFY(!layer);
        }
        QVERIFY(!shownLeaveQuestion());
    }

    // A form that knows its own rule asks by it alone.
    void aFormsOwnRuleDecides()
    {
        Window w;
        for (const bool unsaved : {false, true}) {
            auto *body = new QWidget;
            new QVBoxLayout(body);
            leave_guard::guardForm(body, [unsaved] { return unsaved; });
            QPointer<NeuModalOverlay> layer = NeuModalOverlay::open(&w.window, body, QColor(0, 0, 0, 120), 480, 16, true);
            layer->dismiss(NeuModalOverlay::None);
            if (unsaved) {
                answerLeaveQuestion(QStringLiteral("leaveDiscard"));
                QTRY_VERIFY(!layer);
            } else {
                QTRY_VERIFY(!layer);
                QVERIFY(!shownLeaveQuestion());
            }
        }
    }

    // What a form counts: every input's value, in order; not the scroll bars.
    void theInputsAFormCounts()
    {
        QWidget root;
        auto *col = new QVBoxLayout(&root);
        auto *line = new QLineEdit;
        auto *text = new QPlainTextEdit;
        auto *tick = new QCheckBox(QStringLiteral("Aktivno"));
        auto *choice = new QComboBox;
        choice->addItems({QStringLiteral("user"), QStringLiteral("admin")});
        auto *scroll = new QScrollArea;
        auto *inner = new QWidget;
        inner->setMinimumHeight(2000);
        scroll->setWidget(inner);
        for (QWidget *wd : {static_cast<QWidget *>(line), static_cast<QWidget *>(text), static_cast<QWidget *>(tick),
                            static_cast<QWidget *>(choice), static_cast<QWidget *>(scroll)})
            col->addWidget(wd);
        root.resize(300, 300);
        root.show();
        const QStringList before = leave_guard::inputSnapshot(&root);
        scroll->verticalScrollBar()->setValue(500);
        QCOMPARE(leave_guard::inputSnapshot(&root), before);
        const auto changes = [&](const std::function<void()> &edit, const std::function<void()> &undo) {
            edit();
            const bool changed = leave_guard::inputSnapshot(&root) != before;
            undo();
            return changed && leave_guard::inputSnapshot(&root) == before;
        };
        QVERIFY(changes([&] { line->setText(QStringLiteral("a")); }, [&] { line->clear(); }));
        QVERIFY(changes([&] { text->setPlainText(QStringLiteral("a")); }, [&] { text->clear(); }));
        QVERIFY(changes([&] { tick->setChecked(true); }, [&] { tick->setChecked(false); }));
        QVERIFY(changes([&] { choice->setCurrentIndex(1); }, [&] { choice->setCurrentIndex(0); }));
    }
};

QTEST_MAIN(TstLeaveGuard)
#include "tst_leave_guard.moc"
