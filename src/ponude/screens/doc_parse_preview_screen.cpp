/*
 * Shows a parsed supplier PDF for checking: its status, warnings, document data and an editable
 * table of items, with actions to save a draft, retry with another profile or teach a new one. The
 * view model holds the state; widgets only send user input to it, and its changed signal leads
 * through scheduleRebuild to rebuild, which makes a new page out of cards. Dialogs, file choosers
 * and further screens reach the view model as callbacks set up in the constructor. Much of the
 * work is in coroutines that can outlive the screen, so callbacks hold a QPointer and test it
 * before use.
 */
#include "ponude/screens/doc_parse_preview_screen.h"
#include "utils/hr_format.h"
#include "core/files/desktop_opener.h"
#include "app/widgets/file_chooser.h"

#include "app/theme/tesmor_tokens.h"
#include "app/widgets/analysis/analysis_widgets.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_spinner.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_dropdown.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/page_stack.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "app/widgets/tesmor_screen_shell.h"
#include "core/company/company_profile_store.h"
#include "core/preferences.h"
#include "ponude/data/doc_parse_api.h"
#include "ponude/screens/doc_parse_profiles_screen.h"
#include "ponude/screens/doc_parse_teach_screen.h"
#include "ponude/utils/doc_parse_rules.h"
#include "ponude/vm/doc_parse_preview_vm.h"
#include "ponude/widgets/doc_parse_bits.h"
#include "utils/coro_utils.h"
#include "utils/log_utils.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace docparse_ui;
using ponude::docparse::confidenceBadge;
using ponude::docparse::moneyText;
using ponude::docparse::moneyCellText;
using ponude::docparse::numberCellText;

namespace {
// One colour for whatever the user should check: warnings, unread item lines and the note on
// differing totals.
const QColor kAmber(0xF5, 0x9E, 0x0B);

// Fills in only what the caller left empty, so a test can replace one operation and keep the
// desktop behaviour of the others. Takes the struct by value and returns the completed copy, which
// the constructor stores before anything uses it.
DocParsePreviewScreen::Platform withPlatformDefaults(DocParsePreviewScreen::Platform p)
{
    if (!p.choosePdf)
        p.choosePdf = []() -> QCoro::Task<std::optional<QString>> {
            // The parent window is looked up when the user picks, not when the screen is built, so
            // the chooser belongs to whichever window is active then.
            const QString file = tesmor::chooser::openFile(QApplication::activeWindow(), QStringLiteral("doc_parse_pdf"),
                                                           QStringLiteral("Odaberi PDF"), QStringLiteral("PDF (*.pdf)"));
            // A cancelled chooser gives an empty path; it becomes nullopt, which _pickAndParse
            // takes as "leave the current document alone".
            if (file.isEmpty())
                co_return std::nullopt;
            co_return file;
        };
    if (!p.chooseFolder)
        p.chooseFolder = tesmor::chooser::folderChooser(nullptr, QStringLiteral("doc_parse_folder"));
    p.openFile = givenOrDesktop(std::move(p.openFile));
    return p;
}

// An empty onPressed is allowed: the constructor passes one for the save and pick buttons, which
// get their actions later in rebuild.
NeuSoftButton *textButton(const QString &label, const QString &icon, std::function<void()> onPressed,
                          std::optional<QColor> fg = std::nullopt)
{
    NeuSoftButton::Params p;
    p.label = label;
    p.icon = icon;
    p.fg = fg;
    p.depth = 2;
    p.onPressed = std::move(onPressed);
    return new NeuSoftButton(p);
}
} // namespace

DocParsePreviewScreen::DocParsePreviewScreen(DocParseApi &api, PonudaApi &ponude, CompanyProfileStore &store,
                                             Preferences &prefs, Platform platform, QWidget *parent)
    : QWidget(parent), m_api(api), m_prefs(prefs), m_platform(withPlatformDefaults(std::move(platform)))
{
    setObjectName(QStringLiteral("DocParsePreviewScreen"));
    // Becomes null when the screen is destroyed. The callbacks below are kept by the view model
    // and by buttons and may run late, so they capture this pointer and not a bare this.
    QPointer<DocParsePreviewScreen> self(this);
    DocParsePreviewUi ui;
    // The captures of a coroutine lambda live in the lambda object, not in the coroutine frame. So
    // self is read before the co_await and not after it, when the view model that keeps the lambda
    // may be gone.
    ui.teach = [self](QString raw, qint64 user, QString own) -> QCoro::Task<std::optional<QString>> {
        if (!self)
            co_return std::nullopt;
        auto answer = co_await self->openTeach(std::move(raw), user, std::move(own));
        co_return answer;
    };
    // Only a pointer is kept, so the store must outlive the view model. It is a local copy because
    // the lambda cannot capture the constructor's reference for later use by value.
    CompanyProfileStore *profiles = &store;
    ui.ownCompanyName = [profiles]() -> QCoro::Task<QString> {
        try {
            const CompanyProfile p = co_await profiles->getOrFetchProfile();
            co_return QString(p.name);
        } catch (...) {
            // A profile that can't be fetched must not stop the caller: the exception ends here,
            // is logged, and the name comes back empty.
            tesmor::logCaught("doc parse: own company name");
        }
        co_return QString();
    };
    ui.snack = [self](QString message, PonudaSnackKind kind) {
        if (self)
            snack(self, message, kind);
    };
    ui.askDraftDetails = [self](ponude::docparse::DraftDetails known)
        -> QCoro::Task<std::optional<ponude::docparse::DraftDetails>> {
        if (!self)
            co_return std::nullopt;
        auto typed = co_await askDraftDetails(self, std::move(known));
        co_return typed;
    };
    // Copied out of m_platform, which already has its defaults by now. choosePdf is not passed on,
    // because _pickAndParse calls it from the screen itself.
    ui.chooseFolder = m_platform.chooseFolder;
    ui.openFile = m_platform.openFile;
    m_vm = new DocParsePreviewVM(api, ponude, prefs, std::move(ui), this);

    auto *actions = new QWidget;
    auto *ah = new QHBoxLayout(actions);
    ah->setContentsMargins(0, 0, 0, 0);
    ah->setSpacing(8);
    // Placeholders without an action. They must be in the layout before the first rebuild, which
    // reads their params, adds label and action, and puts new buttons in their places. The green
    // set here survives because the params are copied each time.
    m_save = textButton(QStringLiteral("Spremi draft"), QStringLiteral("save"), {}, QColor(0x22, 0xC5, 0x5E));
    m_pick = textButton(QStringLiteral("Odaberi PDF"), QStringLiteral("upload_file"), {});
    // Unlike the two buttons before it, this one is created once and only enabled or disabled by
    // rebuild. The busy test inside covers a click that comes before the pending rebuild has
    // disabled it.
    m_profiles = new NeuIconAction(QStringLiteral("rule"), QStringLiteral("Vendor profili"), [self] {
        if (self && !self->m_vm->busy())
            tesmor::fireAndForget(self->openProfiles(), "doc parse: profiles");
    });
    ah->addWidget(m_save);
    ah->addWidget(m_pick);
    ah->addWidget(m_profiles);

    TesmorNeuAppBar::Params bar;
    bar.title = QStringLiteral("Import ponude (PDF)");
    bar.icon = QStringLiteral("document_scanner");
    bar.helpKey = QStringLiteral("Doc parse - Pregled");
    bar.actions = {actions};

    auto *body = new QWidget;
    auto *bv = new QVBoxLayout(body);
    bv->setContentsMargins(0, 0, 0, 0);
    m_spinner = new QWidget;
    auto *sv = new QVBoxLayout(m_spinner);
    // Stretch 1 above and 2 below sets the spinner a third of the way down: with 300 px to spare,
    // 100 go above it and 200 below.
    sv->addStretch(1);
    sv->addWidget(new DsSpinner(42, 3), 0, Qt::AlignHCenter);
    sv->addStretch(2);
    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->viewport()->setAutoFillBackground(false);
    // A change (a warning ticked, the supplier taken) rebuilds the page:
    // it stays where the user is reading.
    m_pageHost = new QWidget;
    auto *hostLayout = new QVBoxLayout(m_pageHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    // The host stays in the scroll area for the screen's whole life and only the page inside it is
    // swapped. Setting a new widget on the scroll area each time would delete the old one at once
    // and lose the scroll position.
    m_scroll->setWidget(m_pageHost);
    analysis_ui::keepScrollPlace(m_scroll);
    bv->addWidget(m_spinner);
    bv->addWidget(m_scroll);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new TesmorScreenShell({.appBar = new TesmorNeuAppBar(bar), .body = body}));
    connect(m_vm, &DocParsePreviewVM::changed, this, &DocParsePreviewScreen::scheduleRebuild);
    // Called directly and not through the timer, so the buttons have their actions by the time the
    // constructor returns.
    rebuild();
}

// The view model is told to stop while the screen's members still exist; they and the child
// widgets are destroyed only after this body.
DocParsePreviewScreen::~DocParsePreviewScreen() { m_vm->dispose(); }

// Each rebuild that isn't cut short by busy replaces this page and deletes the old one, so callers
// should ask again and not keep the pointer.
QWidget *DocParsePreviewScreen::content() const { return m_page; }

// Waits for the chooser, then hands the path to the view model. What follows on screen comes from
// the changed signal, not from here.
QCoro::Task<void> DocParsePreviewScreen::_pickAndParse()
{
    QPointer<DocParsePreviewScreen> self(this);
    const std::optional<QString> file = co_await m_platform.choosePdf();
    // The screen may have been closed while the chooser was open, so self is tested before any
    // member is touched. Without a file the document and the scroll position stay as they were.
    if (!self || !file)
        co_return;
    // Another document is read from its top.
    m_scroll->verticalScrollBar()->setValue(0);
    co_await self->m_vm->parseNewFile(*file);
}

// Changes arrive from inside the controls' own handlers: the page is built
// again once they have returned.
void DocParsePreviewScreen::scheduleRebuild()
{
    // Several changes in one turn of the event loop give a single rebuild: the first starts the
    // timer, the rest return here.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    // With this as the context object, Qt drops the call if the screen is destroyed before the
    // timer fires.
    QTimer::singleShot(0, this, [this] {
        // Cleared before rebuilding, so a change that arrives during rebuild schedules another
        // pass and isn't lost.
        m_rebuildPending = false;
        rebuild();
    });
}

// Brings the whole screen in line with the view model: first the app bar buttons, then either the
// spinner or a newly built page. It deletes the widgets it replaces, so a control's handler should
// go through scheduleRebuild and not call it directly.
void DocParsePreviewScreen::rebuild()
{
    const bool busy = m_vm->busy();
    const bool saved = m_vm->draftSaved();
    QPointer<DocParsePreviewScreen> self(this);
    NeuSoftButton::Params sp = m_save->params();
    // Busy wins over saved. While busy the label shows progress and there is no action; once saved
    // the label and check icon say so and the action stays empty, so the same draft isn't saved
    // twice from here.
    sp.label = busy    ? QString::fromUtf8("Spremam…")
               : saved ? QStringLiteral("Draft spremljen")
                       : QStringLiteral("Spremi draft");
    sp.icon = saved ? QStringLiteral("check") : QStringLiteral("save");
    sp.onPressed = busy || saved ? std::function<void()>() : [self] {
        if (self)
            tesmor::fireAndForget(self->m_vm->saveDraftOffer(), "doc parse: draft");
    };
    NeuSoftButton::Params pp = m_pick->params();
    pp.label = busy ? QStringLiteral("Učitavam...") : QStringLiteral("Odaberi PDF");
    pp.onPressed = busy ? std::function<void()>() : [self] {
        if (self)
            tesmor::fireAndForget(self->_pickAndParse(), "doc parse: pick");
    };
    // New buttons are made from the changed params and take the old ones' places in the layout,
    // which keeps the order in the app bar. The members must then point to the new ones, as the
    // next rebuild reads params from them.
    auto *save = new NeuSoftButton(sp);
    auto *pick = new NeuSoftButton(pp);
    save->setObjectName(QStringLiteral("saveDraft"));
    pick->setObjectName(QStringLiteral("pickPdf"));
    if (auto *layout = m_save->parentWidget() ? m_save->parentWidget()->layout() : nullptr) {
        layout->replaceWidget(m_save, save);
        layout->replaceWidget(m_pick, pick);
    }
    // Deleted on return to the event loop, so a button isn't destroyed while its own click may
    // still be running.
    m_save->deleteLater();
    m_pick->deleteLater();
    m_save = save;
    m_pick = pick;
    m_save->setVisible(m_vm->hasDocument());
    m_profiles->setEnabled(!busy);

    m_spinner->setVisible(busy);
    m_scroll->setVisible(!busy);
    // The old page stays in place, hidden with the scroll area. It is replaced on the first
    // rebuild after busy ends, so the view model has to emit changed at that point too.
    if (busy)
        return;
    // Reached on each idle rebuild while the choice is offered. Once the profiles are loaded this
    // call must not emit changed again, or rebuild and load would set each other off without end.
    if (m_vm->offersProfileChoice())
        tesmor::fireAndForget(m_vm->loadProfilesIfNeeded(), "doc parse: profiles for the manual choice");
    auto *page = new QWidget;
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(16, 8, 16, 16);
    col->setSpacing(14);
    col->addWidget(statusCard());
    if (m_vm->offersProfileChoice())
        col->addWidget(manualVendorCard());
    // The old table goes with the old page. Resetting the pointer first leaves it null when there
    // is no document; itemsCard sets it again when there is one.
    m_table = nullptr;
    if (m_vm->hasDocument()) {
        col->addWidget(documentCard());
        col->addWidget(itemsCard());
    }
    col->addStretch(1);
    // Taken out of the layout and hidden at once, because deleteLater acts only later and until
    // then both pages would share the space.
    if (m_page) {
        m_pageHost->layout()->removeWidget(m_page);
        m_page->hide();
        m_page->deleteLater();
    }
    m_page = page;
    m_pageHost->layout()->addWidget(page);
    page->show(); // at once, not a turn of the event loop later: no blank page between
}

// Also built before any document has been read: with no result the OK row and the badge get
// nullopt, and the sections for warnings, unread lines and errors are left out.
QWidget *DocParsePreviewScreen::statusCard()
{
    QVBoxLayout *col = nullptr;
    QWidget *c = card(&col);
    col->addWidget(heading(QStringLiteral("Status")));
    col->addWidget(kvRow(QStringLiteral("Datoteka"), m_vm->filePath()));
    const auto &result = m_vm->result();
    col->addWidget(kvRow(QStringLiteral("OK"), result ? std::optional<QString>(result->ok ? QStringLiteral("Da")
                                                                                          : QStringLiteral("Ne"))
                                                      : std::nullopt));
    auto *conf = new QWidget;
    auto *ch = new QHBoxLayout(conf);
    ch->setContentsMargins(0, 0, 0, 0);
    ch->setSpacing(8);
    auto *label = new DsText(QStringLiteral("Confidence"), 13.5, 600, onSurface(160, 150));
    label->setFixedWidth(150);
    ch->addWidget(label);
    ch->addWidget(new ConfidenceBadgeView(confidenceBadge(result ? result->confidence : std::nullopt)));
    ch->addStretch(1);
    col->addWidget(conf);

    QPointer<DocParsePreviewScreen> self(this);
    if (result && !result->warnings.isEmpty()) {
        auto *head = new QWidget;
        auto *hh = new QHBoxLayout(head);
        hh->setContentsMargins(0, 6, 0, 0);
        hh->addWidget(heading(QStringLiteral("Upozorenja"), 14));
        hh->addStretch(1);
        hh->addWidget(textButton(QString::fromUtf8("Označi riješeno"), QStringLiteral("done_all"), [self] {
            if (self)
                self->m_vm->markAllResolved();
        }));
        col->addWidget(head);
        for (int i = 0; i < result->warnings.size(); ++i) {
            auto *box = new QCheckBox(result->warnings[i]);
            QFont f = box->font();
            f.setWeight(QFont::DemiBold);
            box->setFont(f);
            QPalette pal = box->palette();
            pal.setColor(QPalette::WindowText, kAmber);
            box->setPalette(pal);
            // Set before the signal is connected. The other way round, restoring a ticked box
            // would call setWarningResolved during the build, as if the user had clicked it.
            box->setChecked(m_vm->warningResolved(i));
            // A warning is known only by its position, so the index i must mean the same entry
            // here and in the view model's resolved state.
            connect(box, &QCheckBox::toggled, this, [self, i](bool on) {
                if (self)
                    self->m_vm->setWarningResolved(i, on);
            });
            col->addWidget(box);
        }
    }
    // What the reading left out of the items is listed, never dropped
    // silently: the user finds those lines in the document and fixes the
    // items (or the profile).
    if (result && !result->unreadLines.isEmpty()) {
        auto *head = heading(QString::fromUtf8("Nepročitani redci stavki (%1)").arg(tesmor::formatIntHr(result->unreadLines.size())), 14);
        head->setObjectName(QStringLiteral("unreadHeading"));
        col->addWidget(head);
        for (const QString &line : result->unreadLines) {
            auto *text = new DsText(line, 12.5, 500, fixedColor(kAmber));
            text->setMaxLines(2);
            col->addWidget(text);
        }
    }
    // Either field alone is enough to show the error text; errorDetail gets the whole result and
    // makes the wording from it.
    if (result && (result->error || result->detail))
        col->addWidget(errorText(ponude::docparse::errorDetail(result)));
    // Offered whatever the outcome of the reading. Busy is tested at the click, not when the card
    // is built.
    auto *download = textButton(QStringLiteral("Download raw_text"), QStringLiteral("download"), [self] {
        if (self && !self->m_vm->busy())
            tesmor::fireAndForget(self->m_vm->downloadRawText(), "doc parse: raw text");
    });
    download->setObjectName(QStringLiteral("downloadRaw"));
    col->addWidget(download, 0, Qt::AlignRight);
    return c;
}

// Added by rebuild only while the view model offers a profile choice. Picking an entry just stores
// the key; parsing again waits for the retry button.
QWidget *DocParsePreviewScreen::manualVendorCard()
{
    QVBoxLayout *col = nullptr;
    QWidget *c = card(&col);
    c->setObjectName(QStringLiteral("manualVendorCard"));
    col->addWidget(heading(QString::fromUtf8("Ručno dodijeli vendor")));
    auto *drop = new NeuDropdown(QStringLiteral("rule"));
    QList<std::pair<QString, QString>> entries;
    // Each entry pairs the visible text with the key given to the handler: vendor_key "abc" and
    // vendor_name "Abc d.o.o." show as "abc — Abc d.o.o." and hand over "abc".
    for (const VendorProfile &p : m_vm->profiles())
        entries.push_back({p.text(QStringLiteral("vendor_key")) + QString::fromUtf8(" — ") +
                               p.text(QStringLiteral("vendor_name")),
                           p.text(QStringLiteral("vendor_key"))});
    drop->setEntries(entries, m_vm->selectedVendorKey().value_or(QString()), QStringLiteral("rule"));
    QPointer<DocParsePreviewScreen> self(this);
    drop->setHandler([self](const QString &key) {
        if (self)
            self->m_vm->setSelectedVendorKey(key);
    });
    col->addWidget(drop);
    auto *buttons = new QWidget;
    auto *bh = new QHBoxLayout(buttons);
    bh->setContentsMargins(0, 4, 0, 0);
    bh->setSpacing(12);
    // Worked out when the card is built, so after a key is picked the retry button gets its action
    // only with the next rebuild. A missing and an empty key both count as nothing chosen.
    const bool canRetry = m_vm->selectedVendorKey() && !m_vm->selectedVendorKey()->isEmpty() && !m_vm->busy();
    auto *retry = new NeuPrimaryButton({.label = QStringLiteral("Pokušaj s odabranim profilom"),
                                        .onPressed = canRetry ? std::function<void()>([self] {
                                            if (self)
                                                tesmor::fireAndForget(self->m_vm->reparseWithVendor(), "doc parse: retry");
                                        })
                                                              : std::function<void()>(),
                                        .icon = QStringLiteral("refresh")});
    auto *teach = new NeuPrimaryButton({.label = QString::fromUtf8("Nauči novi profil"),
                                        .onPressed = [self] {
                                            if (self)
                                                tesmor::fireAndForget(self->m_vm->openTeachProfile(), "doc parse: teach");
                                        },
                                        .icon = QStringLiteral("auto_fix_high"),
                                        .accent = QColor(0x63, 0x66, 0xF1)});
    teach->setObjectName(QStringLiteral("teachButton"));
    bh->addWidget(retry);
    bh->addWidget(teach);
    bh->addStretch(1);
    col->addWidget(buttons);
    return c;
}

QWidget *DocParsePreviewScreen::documentCard()
{
    // Reads result and doc without testing them, so it may be called only when hasDocument() is
    // true, as rebuild does. The reference serves this build alone; the button's callback goes
    // through self and doesn't hold it.
    const ParsedDoc &doc = *m_vm->result()->doc;
    QVBoxLayout *col = nullptr;
    QWidget *c = card(&col);
    col->addWidget(heading(QStringLiteral("Dokument")));
    col->addWidget(kvRow(QStringLiteral("Tip"), doc.docType));
    col->addWidget(kvRow(QStringLiteral("Broj"), doc.docNo));
    col->addWidget(kvRow(QStringLiteral("Datum"), doc.date));
    col->addWidget(heading(QString::fromUtf8("Dobavljač"), 14));
    col->addWidget(kvRow(QStringLiteral("Naziv"), doc.vendorName));
    col->addWidget(kvRow(QStringLiteral("OIB"), doc.vendorOib));
    if (m_vm->suggestedSupplier()) {
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto *found = new DsText(QString::fromUtf8("Pronađen dobavljač: ") + *m_vm->suggestedSupplier(), 13.5, 600,
                                 [](const QWidget *w) { return TesmorTokens::accent(w); });
        // The supplier's name can be long; 0 lifts the line limit so that it wraps beside the
        // button.
        found->setMaxLines(0);
        h->addWidget(found, 1);
        QPointer<DocParsePreviewScreen> self(this);
        auto *use = textButton(QStringLiteral("Koristi"), QStringLiteral("check"), [self] {
            if (self)
                self->m_vm->useSuggestedSupplier();
        });
        use->setObjectName(QStringLiteral("useSupplier"));
        h->addWidget(use);
        col->addWidget(row);
    }
    col->addWidget(heading(QStringLiteral("Kupac"), 14));
    col->addWidget(kvRow(QStringLiteral("Naziv"), doc.customerName));
    col->addWidget(kvRow(QStringLiteral("OIB"), doc.customerOib));
    col->addWidget(heading(QStringLiteral("Iznosi"), 14));
    col->addWidget(kvRow(QStringLiteral("Osnovica"), moneyText(doc.vatBase)));
    col->addWidget(kvRow(QStringLiteral("PDV"), moneyText(doc.vatAmount)));
    col->addWidget(kvRow(QStringLiteral("Ukupno"), moneyText(doc.grandTotal)));
    // Where the draft's total will differ from the document's, it is said
    // beside the document's totals, with why.
    if (const QString note = ponude::docparse::draftTotalsNote(doc); !note.isEmpty()) {
        auto *text = new DsText(note, 12.5, 500, fixedColor(kAmber));
        text->setObjectName(QStringLiteral("draftTotalsNote"));
        text->setMaxLines(0);
        col->addWidget(text);
    }
    return c;
}

// Needs a document, like documentCard. Makes one row per item; what the user types goes straight
// to the view model by row number, so rows and items must keep the same order for as long as the
// table is shown.
QWidget *DocParsePreviewScreen::itemsCard()
{
    const QList<ParsedItem> &items = m_vm->result()->doc->items;
    QVBoxLayout *col = nullptr;
    QWidget *c = card(&col);
    col->addWidget(heading(QStringLiteral("Stavke")));
    m_table = new QTableWidget(int(items.size()), 7);
    m_table->setObjectName(QStringLiteral("itemsTable"));
    m_table->setHorizontalHeaderLabels({QString::fromUtf8("Šifra"), QStringLiteral("Naziv"), QStringLiteral("JM"),
                                        QStringLiteral("Kol"), QStringLiteral("Cijena"), QStringLiteral("Rabat %"),
                                        QStringLiteral("Iznos")});
    m_table->verticalHeader()->setVisible(false);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // No vertical scroll bar: the table is made tall enough for its rows further down, and the
    // page scrolls instead.
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFrameShape(QFrame::NoFrame);
    // With 8 px added to each of the seven columns the widths come to 960 + 56 = 1016 px; in a
    // narrower view the horizontal scroll bar appears.
    const int widths[7] = {90, 360, 70, 110, 110, 110, 110};
    for (int i = 0; i < 7; ++i)
        m_table->setColumnWidth(i, widths[i] + 8);
    QPointer<DocParsePreviewScreen> self(this);
    using Field = DocParsePreviewVM::NumberField;
    for (int r = 0; r < items.size(); ++r) {
        const ParsedItem &it = items[r];
        auto *code = new QTableWidgetItem(it.code);
        QFont bold = code->font();
        bold.setBold(true);
        code->setFont(bold);
        // Enabled but without the editable and selectable flags: the code is the one column that
        // can't be changed here.
        code->setFlags(Qt::ItemIsEnabled);
        m_table->setItem(r, 0, code);
        // Captures r by reference, which is fine only because it is called within the same pass of
        // the loop. The store callbacks outlive the loop, so they capture r by value.
        auto cell = [&](int column, const QString &text, std::function<void(const QString &)> store) {
            auto *edit = new QLineEdit(text);
            edit->setFrame(true);
            // textEdited fires for the user's typing and not for text set by code. If a setter in
            // the view model emitted changed on each key, rebuild would replace the table together
            // with the field being typed in.
            connect(edit, &QLineEdit::textEdited, this, [store = std::move(store)](const QString &t) { store(t); });
            m_table->setCellWidget(r, column, edit);
        };
        cell(1, it.name, [self, r](const QString &t) { if (self) self->m_vm->setItemName(r, t); });
        cell(2, it.uom, [self, r](const QString &t) { if (self) self->m_vm->setItemUom(r, t); });
        // The order must follow the column headings: entry n lands in column 3 + n, so qty goes to
        // 3 (Kol) and lineTotal to 6 (Iznos).
        const std::pair<Field, std::optional<double>> numbers[4] = {
            {Field::qty, it.qty}, {Field::unitPrice, it.unitPrice}, {Field::discountPercent, it.discountPercent},
            {Field::lineTotal, it.lineTotal}};
        for (int n = 0; n < 4; ++n) {
            const Field f = numbers[n].first;
            // Price and line total are shown as money, quantity and discount as plain numbers. All
            // four are stored through the same setItemNumber, told apart by the field.
            const bool money = f == Field::unitPrice || f == Field::lineTotal;
            cell(3 + n, money ? moneyCellText(numbers[n].second) : numberCellText(numbers[n].second),
                 [self, r, f](const QString &t) {
                if (self)
                    self->m_vm->setItemNumber(r, f, t);
            });
        }
    }
    // Only after all cells are filled, since the height below is summed from the resulting rows.
    m_table->resizeRowsToContents();
    // For example, a 30 px header and three rows of 40 px give 30 + 24 + 120 = 174 px.
    int height = m_table->horizontalHeader()->height() + 24;
    for (int r = 0; r < m_table->rowCount(); ++r)
        height += m_table->rowHeight(r);
    m_table->setMinimumHeight(height);
    col->addWidget(m_table);
    return c;
}

// Opens the teaching screen and waits until it has left the stack. Returns what that screen put
// into the shared result, or nullopt if it wrote nothing or there is no page stack to show it on.
QCoro::Task<std::optional<QString>> DocParsePreviewScreen::openTeach(QString rawText, qint64 userId, QString ownCompany)
{
    PageStack *stack = PageStack::of(this);
    if (!stack)
        co_return std::nullopt;
    // Shared by both sides, so the answer can still be read once the teaching screen is gone.
    // After the wait only this local is used, no member of the screen.
    auto result = std::make_shared<std::optional<QString>>();
    QCoro::Task<void> showing =
        stack->pushUntilGone(new DocParseTeachScreen(m_api, rawText, userId, std::move(ownCompany), result));
    co_await std::move(showing);
    co_return std::optional<QString>(*result);
}

// Waits for the profiles screen to close and then does nothing more: the preview isn't rebuilt or
// parsed again on return.
QCoro::Task<void> DocParsePreviewScreen::openProfiles()
{
    PageStack *stack = PageStack::of(this);
    if (!stack)
        co_return;
    QCoro::Task<void> showing = stack->pushUntilGone(new DocParseProfilesScreen(m_api, m_prefs));
    co_await std::move(showing);
}
