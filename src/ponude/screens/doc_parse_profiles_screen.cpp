/*
 * Shows the vendor profiles as a list of cards and edits one of them at a time in a form dialog.
 * The view model holds the profiles, and its changed signal makes the page draw every card again
 * from the current list, so no card is updated in place. The editor works on a copy: Test and save
 * each read the fields into a new profile, and Test needs no save first. Button callbacks and
 * coroutines reach the page through a QPointer, since they may run or resume after it is gone.
 */
#include "ponude/screens/doc_parse_profiles_screen.h"

#include "app/widgets/clear_layout.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_spinner.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/page_stack.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "ponude/vm/doc_parse_profiles_vm.h"
#include "ponude/widgets/catalogue_dialogs.h"
#include "ponude/widgets/doc_parse_bits.h"
#include "utils/coro_utils.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace docparse_ui;

namespace {
// One profile field: an outlined field labelled with its key.
NeuField *keyField(const QString &key, const QString &text, int lines = 1)
{
    // The key serves as the label, the object name and the argument that selects the length limit,
    // so changing a key changes all three.
    NeuFieldParams p;
    p.label = key;
    p.maxLines = lines;
    p.dense = true;
    p.limit = tesmor::limits::vendorProfile::profileField(key.toStdString());
    auto *f = new NeuField(p);
    f->setObjectName(key);
    f->setText(text);
    return f;
}

} // namespace

// The spinner, the add button and the list layout must exist before rebuild(), which uses them
// unchecked. The signal is connected before the first load starts, so a change made during that
// load reaches the page.
DocParseProfilesScreen::DocParseProfilesScreen(DocParseApi &api, Preferences &prefs, QWidget *parent)
    : QWidget(parent), m_vm(new DocParseProfilesVM(api, prefs, this))
{
    setObjectName(QStringLiteral("DocParseProfilesScreen"));
    QPointer<DocParseProfilesScreen> self(this);
    m_new = new NeuIconAction(QStringLiteral("add"), QStringLiteral("Novi profil"), [self] {
        if (self && !self->m_vm->loading())
            self->_openEditor(std::nullopt);
    });
    TesmorNeuAppBar::Params bar;
    bar.title = QStringLiteral("Vendor profili");
    bar.icon = QStringLiteral("rule");
    bar.helpKey = QStringLiteral("Doc parse - Profili");
    bar.actions = {m_new};
    bar.showBack = true;
    // Without a page stack around the screen, back does nothing.
    bar.onBack = [self] {
        if (self)
            if (PageStack *stack = PageStack::of(self))
                tesmor::fireAndForget(stack->pop(), "vendor profiles back");
    };

    auto *page = new QWidget;
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(16, 8, 16, 16);
    col->setSpacing(12);
    m_spinner = new DsSpinner(36, 3);
    col->addWidget(m_spinner, 0, Qt::AlignHCenter);
    // The cards get a layout of their own, so clearing it leaves the spinner above and the stretch
    // below in place.
    auto *listHost = new QWidget;
    m_list = new QVBoxLayout(listHost);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(12);
    col->addWidget(listHost);
    col->addStretch(1);
    placePage(this, new TesmorNeuAppBar(bar), page);
    connect(m_vm, &DocParseProfilesVM::changed, this, &DocParseProfilesScreen::rebuild);
    rebuild();
    tesmor::fireAndForget(_load(), "vendor profiles: first load");
}

// The dialog is closed while the screen's members are still valid. The view model is a child of
// the screen, so it is still alive for dispose() and is deleted later by the base destructor.
DocParseProfilesScreen::~DocParseProfilesScreen()
{
    if (m_dialog)
        m_dialog->close();
    m_vm->dispose();
}

QCoro::Task<void> DocParseProfilesScreen::_load()
{
    QPointer<DocParseProfilesScreen> self(this);
    // An empty result means success. The screen may be destroyed during the wait, so the pointer
    // is tested again before the message is shown.
    const std::optional<QString> failure = co_await m_vm->load();
    if (self && failure)
        snack(self, *failure, PonudaSnackKind::error);
}

void DocParseProfilesScreen::rebuild()
{
    m_spinner->setVisible(m_vm->loading());
    m_new->setEnabled(!m_vm->loading());
    clearLayout(m_list);
    QPointer<DocParseProfilesScreen> self(this);
    for (const VendorProfile &p : m_vm->profiles()) {
        QVBoxLayout *col = nullptr;
        QWidget *c = card(&col);
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto *texts = new QWidget;
        auto *tv = new QVBoxLayout(texts);
        tv->setContentsMargins(0, 0, 0, 0);
        tv->setSpacing(4);
        tv->addWidget(new DsText(p.text(QStringLiteral("vendor_key")) + QString::fromUtf8(" — ") +
                                     p.text(QStringLiteral("vendor_name")),
                                 15, 700, onSurface(240, 230)));
        auto *detect = new DsText(p.text(QStringLiteral("detect_regex")), 12.5, 500, onSurface(170, 160));
        tv->addWidget(detect);
        h->addWidget(texts, 1);
        // The button keeps its own copy of the profile, because the loop's reference is not valid
        // beyond this call once the list changes.
        auto *edit = new NeuIconAction(QStringLiteral("edit"), QStringLiteral("Uredi"), [self, p] {
            if (self)
                self->_openEditor(p);
        });
        h->addWidget(edit);
        col->addWidget(row);
        m_list->addWidget(c);
    }
}

// With no profile given, the form starts from a default-constructed one and the title says new
// instead of edit.
void DocParseProfilesScreen::_openEditor(std::optional<VendorProfile> profile)
{
    const VendorProfile base = profile.value_or(VendorProfile{});
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    QHash<QString, NeuField *> fields;
    // This table sets the order of the fields on screen, since the hash has none. For example,
    // item_row_regex with 3 becomes a field of up to three lines, and its text goes back under the
    // same key.
    const std::pair<const char *, int> layout[] = {
        {"vendor_key", 1},         {"vendor_name", 1},        {"detect_regex", 1},
        {"doc_type_regex", 1},     {"date_regex", 1},         {"items_header_regex", 1},
        {"items_end_regex", 1},    {"ignore_recap_line_regex", 1}, {"uom_regex", 1},
        {"number_regex", 2},       {"item_row_regex", 3},     {"postprocess_json", 3}};
    for (const auto &[key, lines] : layout) {
        const QString k = QString::fromLatin1(key);
        fields.insert(k, keyField(k, base.text(k), lines));
        col->addWidget(fields[k]);
    }
    auto *enabled = new QCheckBox(QStringLiteral("Enabled"));
    enabled->setChecked(base.enabled);
    col->addWidget(enabled);
    col->addWidget(new DsText(QStringLiteral("Test box"), 14, 700, onSurface(230, 220)));
    NeuFieldParams tp;
    tp.label = QStringLiteral("Test box");
    tp.showLabel = false;
    tp.maxLines = 6;
    tp.hint = QStringLiteral("Zalijepi raw_text i klikni Test");
    auto *testBox = new NeuField(tp);
    testBox->setObjectName(QStringLiteral("testBox"));
    testBox->setText(base.storedTestSample());
    col->addWidget(testBox);
    // The body owns the editor, so the editor goes when the form's content is destroyed.
    auto *editor = new ProfileEditorVM(body);
    auto *resultsHost = new QWidget;
    auto *results = new QVBoxLayout(resultsHost);
    results->setContentsMargins(0, 0, 0, 0);
    results->setSpacing(4);
    showTestResult(results, editor->result(), 150);
    // Using the results host as context ends the connection when that widget is destroyed, so the
    // layout is not touched afterwards.
    connect(editor, &ProfileEditorVM::changed, resultsHost,
            [results, editor] { showTestResult(results, editor->result(), 150); });
    QPointer<ProfileEditorVM> ed(editor);
    // Starting from base keeps whatever the profile holds that has no input here. The field
    // pointers are plain, so this may be called only while the form exists.
    auto read = [fields, enabled, base]() {
        VendorProfile p = base;
        for (auto it = fields.cbegin(); it != fields.cend(); ++it)
            p.texts[it.key()] = it.value()->text();
        p.enabled = enabled->isChecked();
        return p;
    };
    NeuSoftButton::Params testParams;
    testParams.label = QStringLiteral("Test");
    testParams.icon = QStringLiteral("play_arrow");
    testParams.depth = 2;
    testParams.onPressed = [ed, read, testBox] {
        if (!ed)
            return;
        const VendorProfile p = read();
        ponude::docparse::ProfileTestInput in = ponude::docparse::profileTestInputOf(p, testBox->text());
        tesmor::fireAndForget(ed->runTest(std::move(in)), "vendor profile test");
    };
    auto *test = new NeuSoftButton(testParams);
    test->setObjectName(QStringLiteral("testButton"));
    col->addWidget(test, 0, Qt::AlignRight);
    col->addWidget(resultsHost);
    // This stays empty until a save fails.
    auto *message = new QWidget;
    auto *messageBox = new QVBoxLayout(message);
    messageBox->setContentsMargins(0, 0, 0, 0);
    col->addWidget(message);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(body);
    scroll->setMinimumHeight(460);

    QPointer<DocParseProfilesScreen> self(this);
    QPointer<QWidget> messageHost(message);
    // A save closes its own editor only: one that ends after its editor was
    // cancelled and another opened leaves that other one alone.
    auto own = std::make_shared<std::weak_ptr<CatalogueFormDialog>>();
    // The callback is built before the dialog exists, so the handle is filled in right after this
    // call. Being weak, it does not let the callback keep the dialog alive.
    m_dialog = openCatalogueFormDialog(
        this, profile ? QStringLiteral("Uredi profil") : QStringLiteral("Novi profil"), QStringLiteral("rule"), scroll,
        720, [self, read, testBox, messageHost, messageBox, own]() -> QCoro::Task<void> {
            if (!self)
                co_return;
            // Both values are taken before the wait, since the form may be closed while the save
            // runs.
            const VendorProfile p = read();
            const QString testText = testBox->text();
            const std::optional<QString> failure = co_await self->m_vm->save(p, testText);
            if (!self)
                co_return;
            if (failure) {
                // The dialog stays open with what was typed.
                if (messageHost) {
                    // Clearing first leaves only the latest failure on show.
                    clearLayout(messageBox);
                    messageBox->addWidget(errorText(*failure));
                }
                // The wording picks the kind: a text beginning with "Upiši" is shown as a warning,
                // any other as an error. Rewording such a message changes how it appears.
                snack(self, *failure, failure->startsWith(QStringLiteral("Upiši")) ? PonudaSnackKind::warning
                                                                                   : PonudaSnackKind::error);
                co_return;
            }
            // If the dialog is already gone, lock() gives null and only the success message
            // follows.
            if (const std::shared_ptr<CatalogueFormDialog> dialog = own->lock())
                dialog->close();
            snack(self, QStringLiteral("Profil spremljen."), PonudaSnackKind::success);
        });
    *own = m_dialog;
}
