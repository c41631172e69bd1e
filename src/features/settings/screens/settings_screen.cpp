/*
 * Lays out the settings page as a scrolling column of cards and keeps every card in step with one
 * hub model. The builders create the widgets once and file them under text keys in m_rows, m_tiles
 * and m_names. After that refresh() looks them up and rewrites them whenever the model or the
 * theme reports a change, so all the builders must have run before its first call. Taps go the
 * other way: to the theme, to the model, or through open() to an editor page whose closing makes
 * the model read the affected summary again.
 */
#include "features/settings/screens/settings_screen.h"
#include "db/user_rights.h"
#include "utils/hr_format.h"
#include "app/widgets/file_chooser.h"

#include "app/theme/theme_controller.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_spinner.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/help_action_button.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/list_load_failure.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/page_stack.h"
#include "core/daily_sales/daily_sales_api.h"
#include "core/preferences.h"
#include "features/settings/screens/daily_sales_data_tools_screen.h"
#include "features/settings/screens/daily_sales_schedule_screen.h"
#include "features/settings/screens/order_mail_settings_screen.h"
#include "features/settings/screens/order_recipients_screen.h"
#include "features/settings/utils/settings_texts.h"
#include "features/settings/vm/schedule_editor_vm.h"
#include "features/settings/widgets/settings_tiles.h"
#include "utils/coro_utils.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

using Kind = SettingsHubVM::ImportKind;

// A small spinner beside a text, the panels' loading line.
QWidget *loadingLine(const QString &text)
{
    auto *w = new QWidget;
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    // The spinner keeps its own size; the text takes the rest of the width.
    h->addWidget(new DsSpinner(16, 2, accentColor()));
    h->addWidget(new DsText(text, 12.5, 500, onSurface(180, 170)), 1);
    return w;
}

// A card's failed load and, beside it, the load again.
QWidget *errorLine(DsText **text, std::function<void()> retry)
{
    // The label is made here and handed back through `text`, still empty; refresh() puts the
    // message in it when a load has failed. The caller's pointer must therefore be a member that
    // outlives this call.
    auto *w = new QWidget;
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    h->addWidget(new DsIcon(QStringLiteral("error_outline"), 18, errorColor()), 0, Qt::AlignTop);
    *text = new DsText(QString(), 12.5, 500, errorColor());
    (*text)->setMaxLines(3);
    (*text)->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // With its horizontal size hint ignored, a long message gets whatever width is left and wraps
    // to at most three lines instead of widening the card.
    h->addWidget(*text, 1);
    h->addWidget(loadAgainAction(std::move(retry)), 0, Qt::AlignTop);
    return w;
}

// Replaces only a missing value. A present but empty string is returned as it is, so "" stays ""
// and does not become "Nije odabran".
QString orNot(const std::optional<QString> &v, const QString &none) { return v ? *v : none; }

// Used both as the import tiles' first subtitle and as the fallback in refresh().
const QString kNoFolderTile = QStringLiteral("Nije odabran folder (klikni za postavke)");

// The texts of one kind of import. Some double as lookup keys: folderRow and nameRow follow
// "import." in m_rows, and tile is the key in m_tiles as well as the title of the folder dialog,
// so they must differ from kind to kind.
struct ImportRowNames
{
    Kind kind;
    QString folderRow, nameRow, field, hint, tile, icon;
};

// Built on the first call and then shared. The import card's builder, refresh(), the folder dialog
// and the name fields all walk this list, so its order is the order on the page and a new kind
// added here reaches them all.
const QList<ImportRowNames> &importRows()
{
    static const QList<ImportRowNames> rows = {
        {Kind::primke, QStringLiteral("Primke"), QStringLiteral("Primke dat."),
         QStringLiteral("Primke – naziv datoteke"), QStringLiteral("npr. QMR_primka.xlsx"),
         QStringLiteral("Folder za uvoz primki"), QStringLiteral("inventory_2")},
        {Kind::sales, QStringLiteral("Prodaja"), QStringLiteral("Prodaja dat."),
         QStringLiteral("Prodaja – naziv datoteke"), QStringLiteral("npr. QMR_promet.xlsx"),
         QStringLiteral("Folder za uvoz prodaje"), QStringLiteral("point_of_sale")},
        {Kind::wholesale, QStringLiteral("Veleprodaja"), QStringLiteral("Veleprodaja dat."),
         QStringLiteral("Veleprodaja – naziv datoteke"), QStringLiteral("npr. QMR_veleprodaja.xlsx"),
         QStringLiteral("Folder za uvoz veleprodaje"), QStringLiteral("local_shipping")},
    };
    return rows;
}

} // namespace

// m_s is declared before m_vm in the class and is thus filled first; the model's arguments are
// read from m_s, since `services` has been moved from by then.
SettingsScreen::SettingsScreen(SettingsServices services, QWidget *parent)
    : QWidget(parent), m_s(std::move(services)),
      m_vm(new SettingsHubVM(m_s.sales, m_s.stock, m_s.prefs, m_s.pdfKeys, m_s.timers, this))
{
    // A chooser passed in by the caller is kept; the dialog is only the default.
    if (!m_s.chooser) {
        m_s.chooser = tesmor::chooser::folderChooser(this, QStringLiteral("import"));
    }
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(16, 12, 16, 24);
    col->setSpacing(14);

    // Title chip and help.
    auto *title = new QHBoxLayout;
    auto *chipBody = new QWidget;
    auto *chip = new QHBoxLayout(chipBody);
    chip->setContentsMargins(0, 0, 0, 0);
    chip->setSpacing(10);
    chip->addWidget(new DsIcon(QStringLiteral("settings"), 22, accentColor()));
    chip->addWidget(new DsText(QStringLiteral("Postavke"), 22, 700, onSurface(240, 230)));
    title->addWidget(dsCard(chipBody, nullptr, 12), 0);
    title->addStretch(1);
    title->addWidget(new HelpActionButton(QStringLiteral("Postavke"), QStringLiteral("Postavke"), true));
    col->addLayout(title);

    // The order of these calls is the order on the page. They also fill the maps and pointers that
    // refresh() uses without checking for null, so none can be left out or moved below the first
    // refresh().
    col->addWidget(buildThemeCard());
    col->addWidget(buildScheduleCard());
    col->addWidget(buildOrdersCard());
    col->addWidget(buildPdfCard());
    col->addWidget(buildPonudeCard());
    col->addWidget(buildImportCard());
    col->addWidget(buildToolsCard());
    col->addStretch(1);

    auto *centre = new QWidget;
    auto *h = new QHBoxLayout(centre);
    h->setContentsMargins(0, 0, 0, 0);
    // The column's side margins are 16 + 16 = 32, so the cards themselves grow to 780 at most and
    // a wider window only adds space around them.
    content->setMaximumWidth(780 + 32);
    h->addWidget(content, 1, Qt::AlignTop);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(centre);
    scroll->viewport()->setAutoFillBackground(false);
    // Must come after setWidget(), because QScrollArea turns the fill on for the widget it is
    // given and would paint over the page's background.
    centre->setAutoFillBackground(false);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    // Both signals lead to the same full rewrite, so refresh() need not know what has changed.
    connect(m_vm, &SafeChangeNotifier::changed, this, &SettingsScreen::refresh);
    connect(&m_s.theme, &ThemeController::changed, this, &SettingsScreen::refresh);
    // The first refresh() gives the widgets a valid state before the model starts. The name fields
    // are filled separately afterwards, as refresh() never sets their text.
    refresh();
    m_vm->start();
    putNamesInFields();
}

// The model is a child of this widget, so it is still alive here and needs no delete; dispose() is
// called before the members it was given references to are gone.
SettingsScreen::~SettingsScreen() { m_vm->dispose(); }

// A tap only asks the controller for the mode. The tick moves when the controller's changed signal
// reaches refresh(), which runs the closure stored for each tile; a change of mode made elsewhere
// thus shows up here too.
QWidget *SettingsScreen::buildThemeCard()
{
    auto *card = new SettingsCard(QStringLiteral("Tema"), {});
    struct Choice
    {
        QString title, subtitle, icon;
        ThemeModeSetting mode;
    };
    const QList<Choice> choices = {
        {QStringLiteral("Sustav"), QStringLiteral("Prati postavke operativnog sustava"), QStringLiteral("computer"),
         ThemeModeSetting::system},
        {QStringLiteral("Svijetla"), QStringLiteral("Svijetla neumorfna tema"), QStringLiteral("light_mode"),
         ThemeModeSetting::light},
        {QStringLiteral("Tamna"), QStringLiteral("Tamna neumorfna tema"), QStringLiteral("dark_mode"),
         ThemeModeSetting::dark},
    };
    for (const Choice &c : choices) {
        auto *tile = new NeuTapSurface;
        // The closures hold the controller's address, not the screen's, so the controller has to
        // outlive this page.
        ThemeController *theme = &m_s.theme;
        const ThemeModeSetting mode = c.mode;
        // Evaluated at styling time, so it sees the current mode. With the dark theme active and
        // the light tile held down, both tiles get -3 and the remaining one gets 3.
        tile->setStateStyle([theme, mode](const NeuTapSurface *s) {
            const bool selected = theme->mode() == mode;
            return dsStyle(s, selected || s->pressed() ? -3 : 3, 0.65, 0.25, 14, neuBase(s), TesmorTokens::stroke(s));
        });
        // Matches the depth of 3 used in the style above; the two have to change together.
        tile->setShadowExtent(NeuPaint::shadowExtent(3));
        tile->setPadding(QMargins(12, 10, 12, 10));
        auto *inner = new QWidget;
        // Without this the icons and texts on top would take the mouse events and the tile would
        // miss the tap.
        inner->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *h = new QHBoxLayout(inner);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(12);
        auto *icon = new DsIcon(c.icon, 22, accentColor());
        h->addWidget(icon);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new DsText(c.title, 14, 700, onSurface(235, 225)));
        auto *sub = new DsText(c.subtitle, 12, 400, onSurface(160, 150));
        sub->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        texts->addWidget(sub);
        h->addLayout(texts, 1);
        // Starts unticked for every mode; the constructor's first refresh() ticks the active one.
        auto *mark = new DsIcon(QStringLiteral("radio_button_unchecked"), 22, onSurface(120, 110));
        h->addWidget(mark);
        tile->setChild(inner);
        tile->setOnTap([theme, mode] { tesmor::fireAndForget(theme->setMode(mode), "theme mode"); });
        // Icon, tick and tile are children of this page, so the raw pointers stay valid as long as
        // the list that holds the closure is in use.
        m_themeRefresh << [theme, mode, tile, icon, mark] {
            const bool selected = theme->mode() == mode;
            icon->setColor(selected ? accentColor() : ColorFn([](const QWidget *w) { return TesmorTokens::iconBrandBlue(w); }));
            mark->setIcon(selected ? QStringLiteral("check_circle") : QStringLiteral("radio_button_unchecked"));
            mark->setColor(selected ? ColorFn([](const QWidget *w) {
                return TesmorMaterialTheme::scheme(TesmorTokens::isDark(w)).primary;
            })
                                    : onSurface(120, 110));
            // The style function reads the mode only when it is asked, so the tile has to be
            // restyled for a new selection to show.
            tile->restyle();
        };
        // Gives themeTile() its index: 0 system, 1 light, 2 dark.
        m_themeTiles << tile;
        card->content()->addWidget(tile);
    }
    return card;
}

QWidget *SettingsScreen::scheduleEditor()
{
    // A new page is made for each opening, so the rights are read at that moment and not once when
    // the hub is built.
    auto *page = new DailySalesScheduleScreen(m_s.sales);
    // The server takes a change of the schedule from these roles only.
    page->vm().setMayEdit(UserRights::of(m_s.prefs).isManager());
    return page;
}

// The panel's pages go by index: 0 loading, 1 error, 2 summary. refresh() and schedulePanelText()
// rely on these numbers, so pages must be added in this order.
QWidget *SettingsScreen::buildScheduleCard()
{
    // The callbacks hold a guarded pointer, which turns null when the model is destroyed; each one
    // tests it before use.
    QPointer<SettingsHubVM> vm(m_vm);
    m_scheduleCard = new SettingsCard(QStringLiteral("Automatsko izvještavanje"), [vm] {
        // A load already under way is left to finish and no second one is started beside it.
        if (vm && !vm->scheduleLoading())
            tesmor::fireAndForget(vm->loadScheduleSummary(), "settings schedule refresh");
    });
    m_schedulePanel = new QStackedWidget;
    m_schedulePanel->addWidget(loadingLine(QStringLiteral("Učitavam schedule…")));
    m_schedulePanel->addWidget(errorLine(&m_scheduleError, [vm] {
        if (vm && !vm->scheduleLoading())
            tesmor::fireAndForget(vm->loadScheduleSummary(), "settings schedule again");
    }));
    auto *summary = new QWidget;
    auto *col = new QVBoxLayout(summary);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    auto *head = new QHBoxLayout;
    m_scheduleHead = new DsText(QString(), 14, 700, onSurface(235, 225));
    m_scheduleHead->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    head->addWidget(m_scheduleHead, 1);
    m_schedulePill = new DsText(QString(), 12, 700, accentColor());
    head->addWidget(m_schedulePill);
    col->addLayout(head);
    for (const QString &key : {QStringLiteral("Dani"), QStringLiteral("Vrijeme"), QStringLiteral("Primatelji"),
                               QStringLiteral("Sljedeće slanje")}) {
        auto *r = new SettingsKvRow(key);
        // The prefix keeps apart rows with the same label: "Primatelji" exists both as
        // "schedule.Primatelji" and as "orders.Primatelji".
        m_rows.insert(QStringLiteral("schedule.") + key, r);
        col->addWidget(r);
    }
    m_schedulePanel->addWidget(summary);
    m_scheduleCard->content()->addWidget(dsInset(m_schedulePanel, QMargins(12, 10, 12, 10)));
    // The title is also the key by which refresh() finds the tile to set its subtitle. It must be
    // spelled the same there, since an unknown key gives a null pointer.
    addTile(m_scheduleCard, QStringLiteral("schedule_send"), QStringLiteral("Postavke automatskog izvještavanja"),
            QString(), [this] {
                // The summary is read again after the editor closes whether or not anything was
                // changed in it.
                open(scheduleEditor(), [vm = QPointer<SettingsHubVM>(m_vm)] {
                    if (vm)
                        tesmor::fireAndForget(vm->loadScheduleSummary(), "settings schedule after editor");
                });
            });
    return m_scheduleCard;
}

// Only the recipients' count sits in a stack with loading and error pages. Reply-To and Predmet
// have no such states and stay visible while the count loads or after it has failed.
QWidget *SettingsScreen::buildOrdersCard()
{
    QPointer<SettingsHubVM> vm(m_vm);
    m_ordersCard = new SettingsCard(QStringLiteral("Narudžbe (email)"), [vm] {
        // The guard covers both reads: while the recipients are loading, the mail settings are not
        // read again either.
        if (!vm || vm->recipientsLoading())
            return;
        tesmor::fireAndForget(vm->loadOrderRecipientsSummary(), "settings recipients refresh");
        vm->loadOrderMailSettingsSummary();
    });
    auto *panel = new QWidget;
    auto *col = new QVBoxLayout(panel);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    m_recipientsLine = new QStackedWidget;
    m_recipientsLine->addWidget(loadingLine(QStringLiteral("Učitavam…")));
    // Trying again reads only the recipients, the one part of this card that shows a failure.
    m_recipientsLine->addWidget(errorLine(&m_recipientsError, [vm] {
        if (vm && !vm->recipientsLoading())
            tesmor::fireAndForget(vm->loadOrderRecipientsSummary(), "settings recipients again");
    }));
    auto *countRow = new SettingsKvRow(QStringLiteral("Primatelji"));
    m_rows.insert(QStringLiteral("orders.Primatelji"), countRow);
    m_recipientsLine->addWidget(countRow);
    col->addWidget(m_recipientsLine);
    for (const QString &key : {QStringLiteral("Reply-To"), QStringLiteral("Predmet")}) {
        auto *r = new SettingsKvRow(key);
        m_rows.insert(QStringLiteral("orders.") + key, r);
        col->addWidget(r);
    }
    m_ordersCard->content()->addWidget(dsInset(panel, QMargins(12, 10, 12, 10)));
    addTile(m_ordersCard, QStringLiteral("contact_mail"), QStringLiteral("Uredi primatelje narudžbi"), QString(),
            [this] {
                // The rights go along because that page lets only a manager change the list.
                open(new OrderRecipientsScreen(m_s.stock, UserRights::of(m_s.prefs)), [vm = QPointer<SettingsHubVM>(m_vm)] {
                    if (vm)
                        tesmor::fireAndForget(vm->loadOrderRecipientsSummary(), "settings recipients after editor");
                });
            });
    addTile(m_ordersCard, QStringLiteral("mail"), QStringLiteral("Postavke mailova (upiti)"), QString(), [this] {
        open(new OrderMailSettingsScreen(m_s.prefs), [vm = QPointer<SettingsHubVM>(m_vm)] {
            if (vm)
                vm->loadOrderMailSettingsSummary();
        });
    });
    return m_ordersCard;
}

// This summary is read by a plain call with no loading or error state, so the rows stand in the
// inset without a stack.
QWidget *SettingsScreen::buildPdfCard()
{
    QPointer<SettingsHubVM> vm(m_vm);
    auto *card = new SettingsCard(QStringLiteral("PDF postavke"), [vm] {
        if (vm)
            vm->loadPdfSummary();
    });
    auto *panel = new QWidget;
    auto *col = new QVBoxLayout(panel);
    col->setContentsMargins(0, 0, 0, 0);
    for (const QString &key : {QStringLiteral("Folder"), QStringLiteral("Prefiks")}) {
        auto *r = new SettingsKvRow(key);
        m_rows.insert(QStringLiteral("pdf.") + key, r);
        col->addWidget(r);
    }
    card->content()->addWidget(dsInset(panel, QMargins(12, 10, 12, 10)));
    addTile(card, QStringLiteral("picture_as_pdf"), QStringLiteral("PDF postavke"), QString(), [this] {
        // The page comes from a function supplied by the caller. When none was given the tap does
        // nothing, as calling an empty std::function would throw.
        if (!m_s.pdfSettingsPage)
            return;
        open(m_s.pdfSettingsPage(), [vm = QPointer<SettingsHubVM>(m_vm)] {
            if (vm)
                vm->loadPdfSummary();
        });
    });
    return card;
}

// Built like the PDF card, with a single row and its own page function, which may be empty as
// well.
QWidget *SettingsScreen::buildPonudeCard()
{
    QPointer<SettingsHubVM> vm(m_vm);
    auto *card = new SettingsCard(QStringLiteral("PDF ponude"), [vm] {
        if (vm)
            vm->loadPonudePdfSummary();
    });
    auto *r = new SettingsKvRow(QStringLiteral("Folder"));
    m_rows.insert(QStringLiteral("ponude.Folder"), r);
    card->content()->addWidget(dsInset(r, QMargins(12, 10, 12, 10)));
    addTile(card, QStringLiteral("folder_special"), QStringLiteral("Spremanje PDF ponuda"), QString(), [this] {
        if (!m_s.pdfPonudePage)
            return;
        open(m_s.pdfPonudePage(), [vm = QPointer<SettingsHubVM>(m_vm)] {
            if (vm)
                vm->loadPonudePdfSummary();
        });
    });
    return card;
}

// Each kind of import has two summary rows, a field for the file name and a tile for the folder.
// The names are edited in place here, while the other cards with summaries send the user to an
// editor page.
QWidget *SettingsScreen::buildImportCard()
{
    m_importCard = new SettingsCard(QStringLiteral("Uvoz XLS/XLSX"), [this] {
        if (m_vm->importsLoading())
            return;
        m_vm->loadImportFoldersSummary();
        // Puts the model's names back in the fields, replacing whatever they show; refresh()
        // updates only the summary rows.
        putNamesInFields();
    });
    m_importPanel = new QStackedWidget;
    m_importPanel->addWidget(loadingLine(QStringLiteral("Učitavam")));
    auto *rows = new QWidget;
    auto *col = new QVBoxLayout(rows);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    for (const ImportRowNames &n : importRows()) {
        // Sales, for example, gives "import.Prodaja" for the folder and "import.Prodaja dat." for
        // the file name.
        for (const QString &key : {n.folderRow, n.nameRow}) {
            auto *r = new SettingsKvRow(key);
            m_rows.insert(QStringLiteral("import.") + key, r);
            col->addWidget(r);
        }
    }
    m_importPanel->addWidget(rows);
    m_importCard->content()->addWidget(dsInset(m_importPanel, QMargins(12, 10, 12, 10)));
    for (const ImportRowNames &n : importRows()) {
        NeuFieldParams p;
        p.label = n.field;
        p.hint = n.hint;
        p.icon = QStringLiteral("description");
        const Kind kind = n.kind;
        // Text goes to the model as it is typed; there is no save button. The kind tells the model
        // which of the names it belongs to.
        p.onChanged = [this, kind](const QString &text) { m_vm->importFileNameTyped(kind, text); };
        auto *field = new NeuField(p);
        m_names.insert(int(kind), field);
        m_importCard->content()->addWidget(field);
    }
    // A loop of its own, so that all the tiles stand below all the fields.
    for (const ImportRowNames &n : importRows()) {
        const Kind kind = n.kind;
        addTile(m_importCard, QStringLiteral("folder_open"), n.tile, kNoFolderTile, [this, kind] {
            tesmor::fireAndForget(chooseFolder(kind), "settings import folder");
        });
    }
    return m_importCard;
}

// Nothing is summarised here, so the card has no refresh action and nothing is read when the tools
// page closes.
QWidget *SettingsScreen::buildToolsCard()
{
    auto *card = new SettingsCard(QStringLiteral("Daily Sales alati"), {});
    auto *text = new DsText(QStringLiteral("Import manual_sales + visitors i opasno ciscenje podataka (bez email "
                                           "primatelja)."),
                            13, 400, onSurface(180, 170));
    text->setMaxLines(3);
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    card->content()->addWidget(text);
    addTile(card, QStringLiteral("build"), QStringLiteral("Otvori Daily Sales alate"), QString(), [this] {
        open(new DailySalesDataToolsScreen(m_s.dailySales, m_s.reportSessions, UserRights::of(m_s.prefs)), {});
    });
    return card;
}

// `card` must really be a SettingsCard, as the cast is not checked. A second tile with the same
// title would take the first one's place in m_tiles, so titles have to be unique across the whole
// page.
SettingsNavTile *SettingsScreen::addTile(QWidget *card, const QString &icon, const QString &title,
                                         const QString &subtitle, std::function<void()> onTap)
{
    auto *tile = new SettingsNavTile(icon, title, subtitle, std::move(onTap));
    static_cast<SettingsCard *>(card)->content()->addWidget(tile);
    m_tiles.insert(title, tile);
    return tile;
}

// Returns without waiting for the page to close; whatever has to happen afterwards belongs in
// `after`.
void SettingsScreen::open(QWidget *page, std::function<void()> after)
{
    tesmor::fireAndForget(openAndWait(page, std::move(after)), "settings editor");
}

// Both parameters are taken by value, so they live in the coroutine while the page is open, long
// after the tap's handler has returned.
QCoro::Task<void> SettingsScreen::openAndWait(QWidget *page, std::function<void()> after)
{
    // The hub itself can be destroyed while the editor is on top; `after` is then dropped.
    QPointer<SettingsScreen> self(this);
    PageStack *stack = PageStack::of(this);
    if (!stack) {
        // With no stack above this widget nobody would take over the page, so it is deleted here,
        // and `after` is not run because nothing was opened.
        delete page;
        co_return;
    }
    co_await stack->pushUntilGone(page);
    if (self && after)
        after();
}

QCoro::Task<void> SettingsScreen::chooseFolder(Kind kind)
{
    QPointer<SettingsScreen> self(this);
    // A local copy, so the function object outlives the wait even if the screen and its m_s are
    // destroyed while the dialog is open.
    const FolderChooser chooser = m_s.chooser;
    QString title;
    for (const ImportRowNames &n : importRows())
        if (n.kind == kind)
            title = n.tile;
    const std::optional<QString> chosen = co_await chooser(title);
    // No value means that no folder was chosen, and the stored one stays. The screen is tested
    // first because m_vm may be used only while it exists.
    if (!self || !chosen)
        co_return;
    m_vm->setImportFolder(kind, *chosen);
}

void SettingsScreen::putNamesInFields()
{
    // A missing name becomes an empty field, while the summary row says "Nije upisano" for the
    // same state.
    for (const ImportRowNames &n : importRows())
        if (NeuField *f = m_names.value(int(n.kind)))
            f->setText(m_vm->importFileName(n.kind).value_or(QString()));
}

NeuField *SettingsScreen::nameField(Kind k) const { return m_names.value(int(k)); }

QString SettingsScreen::schedulePanelText() const
{
    // Follows the page numbers set in buildScheduleCard(). The summary reads as name and state,
    // such as "name · Pauzirano".
    switch (m_schedulePanel->currentIndex()) {
    case 0:
        return QStringLiteral("Učitavam schedule…");
    case 1:
        return m_scheduleError->text();
    default:
        return m_scheduleHead->text() + QStringLiteral(" · ") + m_schedulePill->text();
    }
}

QString SettingsScreen::recipientsLineText() const
{
    // The same page order as in the schedule panel: 0 loading, 1 error, then the count.
    switch (m_recipientsLine->currentIndex()) {
    case 0:
        return QStringLiteral("Učitavam…");
    case 1:
        return m_recipientsError->text();
    default:
        return m_rows.value(QStringLiteral("orders.Primatelji"))->value();
    }
}

// Rewrites the page from the model's current state and keeps nothing of its own between calls, so
// it can run at any time and any number of times once the cards exist.
void SettingsScreen::refresh()
{
    for (const auto &f : m_themeRefresh)
        f();
    SettingsHubVM &vm = *m_vm;

    m_scheduleCard->setRefreshEnabled(!vm.scheduleLoading());
    // Loading is tested first, then the error, then the data, so an error still held from an
    // earlier try does not show during a new one. If none of them applies, the panel keeps its
    // page, which at the start is the loading line, the first one added.
    if (vm.scheduleLoading()) {
        m_schedulePanel->setCurrentIndex(0);
    } else if (vm.scheduleError()) {
        m_scheduleError->setText(QStringLiteral("Ne mogu učitati: ") + *vm.scheduleError());
        m_schedulePanel->setCurrentIndex(1);
    } else if (vm.scheduleActive()) {
        const bool active = *vm.scheduleActive();
        m_scheduleHead->setText(vm.scheduleName());
        m_schedulePill->setText(active ? QStringLiteral("Aktivno") : QStringLiteral("Pauzirano"));
        m_schedulePill->setColor(active ? accentColor() : onSurface(150, 140));
        // Stands in for empty days or times, so the row does not look broken; the count and the
        // next run are shown as the model gives them.
        const QString dash = QStringLiteral("—");
        m_rows.value(QStringLiteral("schedule.Dani"))->setValue(vm.scheduleDays().isEmpty() ? dash : vm.scheduleDays());
        m_rows.value(QStringLiteral("schedule.Vrijeme"))
            ->setValue(vm.scheduleTimes().isEmpty() ? dash : vm.scheduleTimes());
        m_rows.value(QStringLiteral("schedule.Primatelji"))->setValue(tesmor::formatIntHr(vm.scheduleRecipientCount()));
        m_rows.value(QStringLiteral("schedule.Sljedeće slanje"))->setValue(vm.nextRunLabelLocal());
        m_schedulePanel->setCurrentIndex(2);
    }
    m_tiles.value(QStringLiteral("Postavke automatskog izvještavanja"))->setSubtitle(vm.navSubLabel());

    m_ordersCard->setRefreshEnabled(!vm.recipientsLoading());
    // Unlike the schedule there is no test for data here: without a load or an error the model's
    // count is shown as it is.
    if (vm.recipientsLoading()) {
        m_recipientsLine->setCurrentIndex(0);
    } else if (vm.recipientsError()) {
        m_recipientsError->setText(QStringLiteral("Ne mogu učitati: ") + *vm.recipientsError());
        m_recipientsLine->setCurrentIndex(1);
    } else {
        m_rows.value(QStringLiteral("orders.Primatelji"))->setValue(tesmor::formatIntHr(vm.recipientsCount()));
        m_recipientsLine->setCurrentIndex(2);
    }
    m_rows.value(QStringLiteral("orders.Reply-To"))->setValue(tesmor::formatIntHr(vm.replyToCount()));
    m_rows.value(QStringLiteral("orders.Predmet"))->setValue(settings_texts::shortTpl(vm.subjectTemplate()));
    m_tiles.value(QStringLiteral("Postavke mailova (upiti)"))->setSubtitle(vm.mailNavSubLabel());

    // The same missing folder reads "Nije odabran" in the row, while the tile's subtitle invites a
    // click.
    m_rows.value(QStringLiteral("pdf.Folder"))->setValue(orNot(vm.pdfFolder(), QStringLiteral("Nije odabran")));
    m_rows.value(QStringLiteral("pdf.Prefiks"))->setValue(vm.pdfPrefix());
    m_tiles.value(QStringLiteral("PDF postavke"))->setSubtitle(orNot(vm.pdfFolder(), kNoFolderTile));
    m_rows.value(QStringLiteral("ponude.Folder"))->setValue(orNot(vm.ponudePdfFolder(), QStringLiteral("Nije odabran")));
    m_tiles.value(QStringLiteral("Spremanje PDF ponuda"))->setSubtitle(orNot(vm.ponudePdfFolder(), kNoFolderTile));

    m_importCard->setRefreshEnabled(!vm.importsLoading());
    // This panel has just two pages, loading and rows; there is none for an error.
    m_importPanel->setCurrentIndex(vm.importsLoading() ? 0 : 1);
    for (const ImportRowNames &n : importRows()) {
        m_rows.value(QStringLiteral("import.") + n.folderRow)
            ->setValue(orNot(vm.importFolder(n.kind), QStringLiteral("Nije odabran")));
        m_rows.value(QStringLiteral("import.") + n.nameRow)
            ->setValue(orNot(vm.importFileName(n.kind), QStringLiteral("Nije upisano")));
        m_tiles.value(n.tile)->setSubtitle(orNot(vm.importFolder(n.kind), kNoFolderTile));
        // The fields are locked while the folders and names load. Their text is left alone, since
        // this can run while the user is typing and would overwrite the input.
        if (NeuField *f = m_names.value(int(n.kind)))
            f->setEnabled(!vm.importsLoading());
    }
}
