/*
 * Builds the catalogue page once and then redraws it from its view model: a changed signal leads
 * to rebuild(), which renews the summary, the tab labels, the cards, the pager and the body the
 * fade stack shows. Input goes the other way, as calls on the view model or as coroutines that
 * open a dialog, await the server and report in a snack bar. The add and edit forms share m_dialog
 * and m_dialogFields, and each save tells its own form by the number of fields. Coroutines look at
 * a QPointer to the screen after a wait before they use its members again.
 */
#include "ponude/screens/artikli_cijene_screen.h"
#include "app/widgets/focus_in_view.h"
#include "utils/hr_format.h"

#include "app/theme/tesmor_tokens.h"
#include "app/widgets/list_load_failure.h"
#include "core/api/state/list_shows.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_card.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_info_pill.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_popup_menu.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/tesmor_empty_state.h"
#include "app/widgets/tesmor_list_skeleton.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "app/widgets/tesmor_screen_shell.h"
#include "app/widgets/fade_stack.h"
#include "core/api/api_exception.h"
#include "db/user_activity_logger.h"
#include "core/offers/ponuda_api.h"
#include "ponude/utils/catalogue_rules.h"
#include "ponude/vm/artikli_cijene_vm.h"
#include "ponude/widgets/catalogue_card_list.h"
#include "ponude/widgets/catalogue_dialogs.h"
#include "ponude/widgets/cijena_chart.h"
#include "app/widgets/width_switch.h"
#include "utils/coro_utils.h"
#include "utils/text_utils.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace ponude::catalogue;

namespace {
const QString kArtikliModule = QStringLiteral("Artikli i cijene");

// The wording comes ready from templateCard(); what is decided here is the role of each line and
// whether the card can be used. A row without an id still shows its prices but gives no way into
// editing, deleting or the history.
CatalogueCard templateCardOf(const ArtiklPredlozak &row)
{
    const TemplateCardTexts t = templateCard(row);
    CatalogueCard c;
    c.kind = CatalogueCard::Kind::predlozak;
    c.icon = QStringLiteral("inventory_2");
    c.title = t.title;
    c.items = {{QString(), t.line, CatalogueCard::Item::Role::muted},
               {QString(), t.neto, CatalogueCard::Item::Role::accent, true},
               {QString(), t.nabavna, CatalogueCard::Item::Role::plain}};
    // Without an integer id the server cannot be asked about this template.
    const bool usable = row.id.has_value();
    c.menu = usable;
    c.tappable = usable;
    return c;
}

// These cards are for reading only: the menu is off, and build() connects neither a tap nor a menu
// request of the roll-up list.
CatalogueCard rollupCardOf(const StockRow &row)
{
    const RollupCardTexts t = rollupCard(row);
    CatalogueCard c;
    c.kind = CatalogueCard::Kind::rollup;
    c.icon = QStringLiteral("inventory");
    c.title = t.title;
    c.items = {{QString(), t.line, CatalogueCard::Item::Role::muted}};
    c.chips = t.chips;
    c.menu = false;
    return c;
}

// The free height is shared 1 to 2 between the space above and below, so with 300 spare pixels the
// widget sits 100 from the top and 200 from the bottom. The host has no parent yet; the caller has
// to place it somewhere that takes ownership.
QWidget *centred(QWidget *w)
{
    auto *host = new QWidget;
    auto *l = new QVBoxLayout(host);
    l->addStretch(1);
    l->addWidget(w);
    l->addStretch(2);
    return host;
}
} // namespace

ArtikliCijeneScreen::ArtikliCijeneScreen(PonudaApi &api, StockApi &stockApi, UserActivityLogger &logger,
                                         UserRights rights, QWidget *parent)
    : QWidget(parent), m_logger(logger), m_rights(rights), m_vm(new ArtikliCijeneVM(api, stockApi, this))
{
    setObjectName(QStringLiteral("ArtikliCijeneScreen"));
    build();
    // Connected before the first fetch, so no change it announces is missed. The direct rebuild()
    // that follows brings the widgets in line with the view model's starting state and needs
    // build() to have created them.
    connect(m_vm, &ArtikliCijeneVM::changed, this, &ArtikliCijeneScreen::rebuild);
    rebuild();
    tesmor::fireAndForget(m_vm->fetch(), "ArtikliCijeneScreen: first load");
    QPointer<ArtikliCijeneScreen> self(this);
    // The zero timer puts the access entry on the next pass of the event loop, after the
    // constructor has returned.
    QTimer::singleShot(0, this, [self] {
        if (self)
            tesmor::fireAndForget(self->m_logger.access(kArtikliModule, QStringLiteral("Otvoren ekran ArtikliCijeneScreen")),
                                  "ArtikliCijeneScreen: access log");
    });
}

// A destructor's body runs before the members are torn down, so dispose() is called while the
// screen is still whole.
ArtikliCijeneScreen::~ArtikliCijeneScreen() { m_vm->dispose(); }

// Creates the lasting widgets once. The tab bar and the two pager buttons made here are only first
// versions that rebuild() swaps for new ones, so other code should read m_tabs, m_prev and m_next
// when needed and not keep copies of them.
void ArtikliCijeneScreen::build()
{
    m_add = new NeuIconAction(QStringLiteral("add"), QStringLiteral("Dodaj artikl ručno"), [this] { _showAddArtiklDialog(); });
    auto *refresh = new NeuIconAction(QStringLiteral("refresh"), QString::fromUtf8("Osvježi"), [this] {
        tesmor::fireAndForget(m_vm->fetch(), "ArtikliCijeneScreen: refresh");
    });
    TesmorNeuAppBar::Params bar;
    bar.title = QStringLiteral("Artikli i cijene");
    bar.icon = QStringLiteral("sell");
    bar.actions = {m_add, refresh};

    // QLineEdit emits textEdited only for the user's own edits, not for text set in code. Emptying
    // the field therefore starts no search by itself, and the view model is reset and reloaded
    // here.
    m_clear = new NeuIconAction(QStringLiteral("close"), QString::fromUtf8("Očisti"), [this] {
        m_search->setText(QString());
        m_vm->setSearch(QString());
        tesmor::fireAndForget(m_vm->fetchFromFirstPage(), "ArtikliCijeneScreen: clear");
    }, 28);
    NeuFieldParams fp;
    fp.label = QStringLiteral("Pretraži");
    fp.icon = QStringLiteral("search");
    fp.suffix = m_clear;
    m_search = new NeuField(fp);
    // textChanged fires for typing and for text set in code alike, so the clear button also
    // disappears after it has been pressed. A field holding only blanks does not show it.
    connect(m_search->lineEdit(), &QLineEdit::textChanged, this, [this](const QString &t) {
        m_clear->setVisible(!tesmor::trim(t).isEmpty());
    });
    // Each typed change reloads from the first page at once; the newest load wins.
    connect(m_search->lineEdit(), &QLineEdit::textEdited, this, [this](const QString &t) {
        m_vm->setSearch(t);
        tesmor::fireAndForget(m_vm->fetchFromFirstPage(), "ArtikliCijeneScreen: search");
    });
    m_pillHost = new QWidget;
    auto *pillBox = new QVBoxLayout(m_pillHost);
    pillBox->setContentsMargins(0, 0, 0, 0);
    // This bar lasts only until the first rebuild(), still inside the constructor: m_tabLabels is
    // empty then, so the labels differ and a new bar takes over, opened at the view model's tab.
    TesmorNeuTabBar::Params tp;
    tp.tabs = {{QString::fromUtf8("Predlošci (0)"), QStringLiteral("inventory_2")},
               {QStringLiteral("Artikli (0)"), QStringLiteral("inventory")}};
    tp.currentIndex = 1;
    tp.stripHeight = 44;
    tp.onSelected = [this](int i) {
        m_tabs->setCurrentIndex(i);
        m_vm->setSelectedTab(i);
    };
    m_tabs = new TesmorNeuTabBar(tp);

    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(0, 0, 0, 0);
    // In the wide form an equal minimum and maximum pin the search field to 420 pixels; in the
    // narrow one both limits are lifted and the field may fill the row.
    auto *top = new WidthSwitch(980, [this](bool wide) {
        m_search->setMinimumWidth(wide ? 420 : 0);
        m_search->setMaximumWidth(wide ? 420 : QWIDGETSIZE_MAX);
    });
    auto *topCol = new QVBoxLayout(top);
    topCol->setContentsMargins(0, 0, 0, 0);
    topCol->setSpacing(10);
    searchRow->addWidget(m_search, 1);
    searchRow->addStretch(0);
    topCol->addLayout(searchRow);
    topCol->addWidget(m_pillHost);
    topCol->addWidget(m_tabs);
    auto *card = new NeuCard(top, NeuCard::Params{QMargins(14, 12, 14, 12), std::nullopt, 0, 18});

    // The two tabs.
    m_templateList = new CatalogueCardList;
    // The index is looked up at the moment of the tap, when the templates may be fewer than when
    // the cards were set, hence the bound check. The row is copied because the history is loaded
    // after this handler has returned.
    connect(m_templateList, &CatalogueCardList::tapped, this, [this](int row) {
        if (row >= m_vm->templates().size())
            return;
        const ArtiklPredlozak r = m_vm->templates()[row];
        if (r.id)
            tesmor::fireAndForget(_showPovijest(*r.id, r.naziv), "ArtikliCijeneScreen: history");
    });
    connect(m_templateList, &CatalogueCardList::menuRequested, this, [this](int row, QPoint pos) {
        if (row >= m_vm->templates().size())
            return;
        // The menu handler captures this copy and not the index, so a reload while the menu is
        // open cannot turn the choice onto another template.
        const ArtiklPredlozak r = m_vm->templates()[row];
        QList<NeuPopupMenu::Item> items{{QStringLiteral("edit"), QStringLiteral("Uredi"), QStringLiteral("edit"), std::nullopt}};
        if (m_rights.isManager())
            items.append({QStringLiteral("delete"), QString::fromUtf8("Obriši"), QStringLiteral("delete"),
                          QColor(0xE5, 0x39, 0x35)});
        // The opening point is moved 200 pixels to the left of the requested position: a request
        // at x 500 opens the menu from x 300.
        NeuPopupMenu::open(m_templateList, pos - QPoint(200, 0), items,
                           [this, r](const QString &v) {
                               if (v == u"edit")
                                   _showEditDialog(r);
                               else if (v == u"delete")
                                   tesmor::fireAndForget(_showDeleteDialog(r), "ArtikliCijeneScreen: delete");
                           });
    });
    // Index 0 is the list and index 1 the empty state. rebuild() picks the page by these numbers,
    // so the order of the two addWidget() calls matters; the roll-up stack below follows the same
    // order.
    m_templatePage = new QStackedWidget;
    m_templatePage->addWidget(m_templateList);
    m_templatePage->addWidget(centred(new TesmorEmptyState(
        {QStringLiteral("Nema predlozaka"), QString::fromUtf8("Nema ručno dodanih artikala za ponude."),
         QStringLiteral("inventory_2"), std::nullopt, {}})));

    m_rollupList = new CatalogueCardList;
    m_rollupStack = new QStackedWidget;
    m_rollupStack->addWidget(m_rollupList);
    m_rollupStack->addWidget(centred(new TesmorEmptyState(
        {QStringLiteral("Nema artikala na ovoj stranici"), QStringLiteral("Pokusaj promijeniti filter ili iducu stranicu."),
         QStringLiteral("inventory"), std::nullopt, {}})));
    // Both buttons start without an action and so inactive, until rebuild() asks the view model
    // whether there is a page to turn to.
    m_prev = new NeuIconAction(QStringLiteral("chevron_left"), QStringLiteral("Prethodna"), {});
    m_next = new NeuIconAction(QStringLiteral("chevron_right"), QStringLiteral("Sljedeća"), {});
    m_pager = new DsText(QString(), 13.5, 600, onSurface(210, 200));
    auto *pagerRow = new QHBoxLayout;
    pagerRow->setContentsMargins(16, 6, 16, 12);
    pagerRow->addStretch(1);
    pagerRow->addWidget(m_prev);
    pagerRow->addWidget(m_pager);
    pagerRow->addWidget(m_next);
    pagerRow->addStretch(1);
    auto *rollupPage = new QWidget;
    auto *rollupCol = new QVBoxLayout(rollupPage);
    rollupCol->setContentsMargins(0, 0, 0, 0);
    rollupCol->addWidget(m_rollupStack, 1);
    rollupCol->addLayout(pagerRow);
    // The templates go in at 0 and the roll-up at 1, the same numbers the tab bar and
    // selectedTab() use. Swapping these calls would show each tab's content under the other's
    // label.
    m_tabPages = new QStackedWidget;
    m_tabPages->addWidget(m_templatePage);
    m_tabPages->addWidget(rollupPage);

    m_skeleton = new TesmorListSkeleton;
    m_failure = new ListLoadFailure([this] { tesmor::fireAndForget(m_vm->fetch(), "ArtikliCijeneScreen: retry"); });
    m_emptyPanel = centred(new TesmorEmptyState({QString::fromUtf8("Nema pronađenih artikala"),
                                                 QStringLiteral("Pokušaj promijeniti filter ili osvježiti podatke."),
                                                 QStringLiteral("search_off"), std::nullopt, {}}));
    m_switcher = new FadeStack(160);
    m_switcher->show(m_skeleton);

    layoutCataloguePage(this, new TesmorNeuAppBar(bar), card, m_switcher);
    // No text has changed yet, so the textChanged handler has not run and the button is hidden by
    // hand for the empty field.
    m_clear->setVisible(false);
}

// Redraws the page from the view model's present state and may be called at any time after
// build(). The cards are set only when the tab pages are about to be shown; during loading and
// after a failure the lists keep their former cards behind the skeleton or the failure panel.
void ArtikliCijeneScreen::rebuild()
{
    const int nTemplates = int(m_vm->templates().size());
    if (m_pill)
        m_pill->deleteLater();
    NeuInfoPill::Params pp;
    pp.rows = {InfoRow{QStringLiteral("Ukupno"), tesmor::articlesHr(nTemplates + m_vm->rollup().size()), true},
               InfoRow{QString::fromUtf8("Predlošci"), tesmor::formatIntHr(nTemplates), false},
               InfoRow{QStringLiteral("Artikli"), tesmor::formatIntHr(m_vm->total()), false},
               InfoRow{QStringLiteral("Tab"), m_vm->selectedTab() == 0 ? QString::fromUtf8("Predlošci") : QStringLiteral("Artikli"),
                       false}};
    m_pill = new NeuInfoPill(pp);
    m_pillHost->layout()->addWidget(m_pill);

    const QString labels[] = {QString::fromUtf8("Predlošci (%1)").arg(nTemplates),
                              QStringLiteral("Artikli (%1)").arg(m_vm->total())};
    // The bar is replaced only when a label, and so a count, has changed. Redraws with equal
    // counts keep the present bar and merely set its index below.
    if (m_tabLabels != QStringList{labels[0], labels[1]}) {
        m_tabLabels = QStringList{labels[0], labels[1]};
        TesmorNeuTabBar::Params tp;
        tp.tabs = {{labels[0], QStringLiteral("inventory_2")}, {labels[1], QStringLiteral("inventory")}};
        tp.stripHeight = 44;
        tp.currentIndex = m_vm->selectedTab();
        // m_tabs is read when the tab is pressed, not captured now, so the handler always drives
        // the bar then in place.
        tp.onSelected = [this](int i) {
            m_tabs->setCurrentIndex(i);
            m_vm->setSelectedTab(i);
        };
        auto *fresh = new TesmorNeuTabBar(tp);
        // replaceWidget() returns the old bar's layout item, which the caller must delete, and
        // leaves the bar itself alive. deleteLater() removes it once the current event is over,
        // since the redraw may have begun in the old bar's own handler.
        if (auto *item = m_tabs->parentWidget()->layout()->replaceWidget(m_tabs, fresh))
            delete item;
        m_tabs->deleteLater();
        m_tabs = fresh;
    }
    // Needed for a kept bar as well, because the tab can change while both labels stay the same.
    // The bar and the page stack have to be moved together.
    m_tabs->setCurrentIndex(m_vm->selectedTab());
    m_tabPages->setCurrentIndex(m_vm->selectedTab());

    // The skeleton stays the target for as long as the view model is loading; the branches below
    // choose something else only after that.
    QWidget *target = m_skeleton;
    m_failure->setText(m_vm->error().value_or(QString()));
    if (!m_vm->loading()) {
        // Loading is already ruled out, and emptiness is judged below from two counts, so both
        // flags are passed as false and the call only separates a failure from the rest.
        if (listShows(false, m_vm->error(), false) == ListShows::failed) {
            target = m_failure;
        } else if (nTemplates > 0 || m_vm->total() != 0) {
            // Reached when at least one count is not zero. With 0 templates and a total of 40 the
            // tabs still appear and the template page turns to its own empty state; only two zeros
            // lead to the panel for the whole screen.
            QList<CatalogueCard> t;
            for (const ArtiklPredlozak &r : m_vm->templates())
                t.push_back(templateCardOf(r));
            m_templateList->setCards(std::move(t));
            m_templatePage->setCurrentIndex(nTemplates > 0 ? 0 : 1);
            QList<CatalogueCard> r;
            for (const StockRow &row : m_vm->rollup())
                r.push_back(rollupCardOf(row));
            m_rollupList->setCards(std::move(r));
            // The rows of the current page decide here, not the total, so a page without rows
            // shows its hint and the pager below it stays in reach.
            m_rollupStack->setCurrentIndex(m_vm->rollup().isEmpty() ? 1 : 0);
            target = m_tabPages;
        } else {
            target = m_emptyPanel;
        }
    }
    m_pager->setText(m_vm->pagerText());
    QPointer<ArtikliCijeneScreen> self(this);
    // Takes the member by reference, so m_prev or m_next names the new button afterwards. The new
    // button takes the old one's place in the layout. deleteLater() matters here: a press on the
    // button can lead to this redraw, and deleting it at once would destroy it in the middle of
    // its own click.
    auto reParam = [](NeuIconAction *&button, const QString &icon, const QString &tip, std::function<void()> action) {
        // A control without an action is inactive: the pager swaps its buttons.
        auto *fresh = new NeuIconAction(icon, tip, std::move(action));
        if (auto *l = button->parentWidget() ? button->parentWidget()->layout() : nullptr) {
            if (auto *item = l->replaceWidget(button, fresh))
                delete item;
        }
        button->deleteLater();
        button = fresh;
    };
    // Whether a page can be turned is settled now and not at the press, so the view model has to
    // announce a change for the buttons to follow.
    reParam(m_prev, QStringLiteral("chevron_left"), QStringLiteral("Prethodna"),
            m_vm->canGoBack() ? std::function<void()>([self] {
                if (self)
                    tesmor::fireAndForget(self->m_vm->previousPage(), "ArtikliCijeneScreen: previous");
            })
                              : std::function<void()>());
    reParam(m_next, QStringLiteral("chevron_right"), QString::fromUtf8("Sljedeća"),
            m_vm->canGoForward() ? std::function<void()>([self] {
                if (self)
                    tesmor::fireAndForget(self->m_vm->nextPage(), "ArtikliCijeneScreen: next");
            })
                                 : std::function<void()>());
    // Comes last, so the chosen body already has its cards, texts and inner page when it is
    // brought in.
    m_switcher->show(target);
}

QString ArtikliCijeneScreen::pagerText() const { return m_vm->pagerText(); }

// The panel exists from build() on, whether or not there is an error; shownBody() tells if it is
// the one on view.
QWidget *ArtikliCijeneScreen::errorPanel() const { return m_failure; }

QWidget *ArtikliCijeneScreen::shownBody() const { return m_switcher->shown(); }

// Callers cast a NeuSnackType to int and it is cast back here, which lets the class declaration do
// without that enum. Pass no number that did not come from it.
void ArtikliCijeneScreen::showSnack(const QString &message, int type)
{
    showNeuSnackBar(this, message, NeuSnackType(type));
}

// Opens a form with nine fields built from the table below. Their order is a contract: saveAdd()
// hands the texts to the view model by position and takes 0 for the code and 1 for the name, so a
// row moved or added here needs a matching change there.
void ArtikliCijeneScreen::_showAddArtiklDialog()
{
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    struct F
    {
        const char *label;
        const char *start;
        bool decimal;
        const char *icon;
    };
    static const F fields[] = {{"Šifra", "", false, "qr_code"},          {"Naziv", "", false, "label"},
                               {"Nabavna (€)", "", true, "euro"},         {"Rabat (%)", "0", true, "percent"},
                               {"Marža (%)", "0", true, "trending_up"},   {"Kupčev rabat (%)", "0", true, "percent"},
                               {"PDV (%)", "25", true, "account_balance"}, {"VPC (€)", "0", true, "euro"},
                               {"MPC (€)", "0", true, "euro"}};
    // The list holds plain pointers to the fields of the form opened before, so it is emptied
    // before the new ones go in.
    m_dialogFields.clear();
    // m_dialogFields grows by one in each pass, so its size is the index of the field being made:
    // 0 takes the sifra limit, 1 the naziv limit, and the seven after them get none.
    for (const F &f : fields) {
        NeuFieldParams p;
        p.label = QString::fromUtf8(f.label);
        p.icon = QString::fromLatin1(f.icon);
        p.keyboard = f.decimal ? TesmorKeyboard::decimal : TesmorKeyboard::text;
        // The code and the name are stored as typed; the figures are read as numbers.
        if (m_dialogFields.size() < 2)
            p.limit = m_dialogFields.isEmpty() ? &tesmor::limits::catalogue::sifra : &tesmor::limits::catalogue::naziv;
        auto *field = new NeuField(p);
        field->setText(QString::fromUtf8(f.start));
        col->addWidget(field);
        m_dialogFields << field;
    }
    // Runs once for each opened form and not in saveAdd(), so a second try after a refusal does
    // not run it again.
    m_vm->beginAdd();
    QPointer<ArtikliCijeneScreen> self(this);
    m_dialog = openCatalogueFormDialog(this, QStringLiteral("Dodaj artikl"), QStringLiteral("add"), body, 520,
                                       [self]() -> QCoro::Task<void> {
                                           if (self)
                                               co_await self->saveAdd();
                                       });
}

// Checks the fields, sends them and closes the form only after the server has accepted. A failed
// check or a refused request returns with the form still open and its texts in place.
QCoro::Task<void> ArtikliCijeneScreen::saveAdd()
{
    QPointer<ArtikliCijeneScreen> self(this);
    // Keeps hold of the form this save started from. After the wait m_dialog could name a newer
    // one, and closing that would be wrong.
    const std::shared_ptr<CatalogueFormDialog> dialog = m_dialog;
    // Nine fields identify the add form. The list is shared with the edit form, and the positions
    // read below exist only with this count.
    if (m_dialogFields.size() != 9)
        co_return;
    QStringList t;
    for (NeuField *f : m_dialogFields)
        t << f->text();
    // With both texts empty the code is pointed at; with only the name empty, the name is.
    if (t[0].isEmpty() || t[1].isEmpty()) {
        pointAtField(m_dialogFields[t[0].isEmpty() ? 0 : 1]);
        showSnack(QString::fromUtf8("Unesite šifru i naziv artikla!"), int(NeuSnackType::error));
        co_return;
    }
    if (const auto refusal = NeuField::refusalOf(m_dialogFields)) {
        showSnack(*refusal, int(NeuSnackType::error));
        co_return;
    }
    QCoro::Task<std::optional<QString>> adding = m_vm->addArtikl(t);
    const std::optional<QString> failure = co_await adding;
    if (!self)
        co_return;
    if (failure) {
        showSnack(*failure, int(NeuSnackType::error));
        co_return;
    }
    if (!dialog->isOpen())
        co_return;
    dialog->close();
    tesmor::fireAndForget(m_vm->fetch(), "ArtikliCijeneScreen: reload after add");
    showSnack(QStringLiteral("Artikl dodan."), int(NeuSnackType::success));
}

// Opens a form with just the code and the name, filled from the row; prices are not part of it. A
// row without an id is passed over, since the save needs the id to say which template it changes.
void ArtikliCijeneScreen::_showEditDialog(ArtiklPredlozak row)
{
    const auto id = row.id;
    if (!id)
        return;
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    m_dialogFields.clear();
    // The table holds pointers into row, which is this function's own copy and so outlives the
    // loop. The order fixes positions 0 and 1, which saveEdit() reads as code and name.
    for (const auto &[label, text, icon, limit] :
         {std::tuple{"Šifra", &row.sifra, "qr_code", &tesmor::limits::catalogue::sifra},
          std::tuple{"Naziv", &row.naziv, "label", &tesmor::limits::catalogue::naziv}}) {
        NeuFieldParams p;
        p.label = QString::fromUtf8(label);
        p.icon = QString::fromLatin1(icon);
        p.limit = limit;
        auto *f = new NeuField(p);
        f->setText(*text);
        col->addWidget(f);
        m_dialogFields << f;
    }
    QPointer<ArtikliCijeneScreen> self(this);
    // Only the id goes into the save action; the texts are read from the fields when it runs.
    const qint64 artiklId = *id;
    m_dialog = openCatalogueFormDialog(this, QStringLiteral("Uredi artikl"), QStringLiteral("edit"), body, 520,
                                       [self, artiklId]() -> QCoro::Task<void> {
                                           if (self)
                                               co_await self->saveEdit(artiklId);
                                       });
}

QCoro::Task<void> ArtikliCijeneScreen::saveEdit(qint64 id)
{
    QPointer<ArtikliCijeneScreen> self(this);
    const std::shared_ptr<CatalogueFormDialog> dialog = m_dialog;
    // Two fields identify the edit form, against nine of the add form.
    if (m_dialogFields.size() != 2)
        co_return;
    // Both texts are copied before the request, so the log entry names what was sent even if the
    // fields have been typed in since.
    const QString sifra = m_dialogFields[0]->text();
    const QString naziv = m_dialogFields[1]->text();
    // Taken while the screen is known to exist, so the log call after the wait does not go through
    // a member.
    UserActivityLogger &logger = m_logger;
    QCoro::Task<std::optional<QString>> saving = m_vm->editArtikl(id, sifra, naziv);
    const std::optional<QString> failure = co_await saving;
    if (failure) {
        // The dialog stays open with its texts; nothing is logged.
        if (self)
            showSnack(*failure, int(NeuSnackType::error));
        co_return;
    }
    if (!self || !dialog->isOpen())
        co_return;
    co_await logger.update(kArtikliModule, QString::fromUtf8("Uređen artikl"),
                           QStringLiteral("Naziv: ") + naziv + QString::fromUtf8(", Šifra: ") + sifra,
                           QStringLiteral("artikl"));
    // Writing the log entry is a second wait in which the screen or the form can go away, so both
    // are checked again before they are used.
    if (!self || !dialog->isOpen())
        co_return;
    dialog->close();
    tesmor::fireAndForget(m_vm->fetch(), "ArtikliCijeneScreen: reload after edit");
    showSnack(QString::fromUtf8("Artikl ažuriran."), int(NeuSnackType::success));
}

// Waits three times, for the answer, the deletion and the log entry, and checks the screen after
// each. The row comes by value, so the coroutine owns its texts across those waits.
QCoro::Task<void> ArtikliCijeneScreen::_showDeleteDialog(ArtiklPredlozak row)
{
    const auto id = row.id;
    if (!id)
        co_return;
    QPointer<ArtikliCijeneScreen> self(this);
    const QString naziv = row.naziv;
    const QString sifra = row.sifra;
    const std::optional<bool> answer = co_await showNeuConfirmDialog(
        this, QStringLiteral("Brisanje artikla"),
        QString::fromUtf8("Jeste li sigurni da želite obrisati:\n\n„") + naziv +
            QString::fromUtf8("”\n\nOva radnja je nepovratna."),
        QString::fromUtf8("Obriši"), NeuDialogType::destructive);
    // Anything but an explicit yes ends here, including an empty answer.
    if (!self || answer != std::optional<bool>(true))
        co_return;
    UserActivityLogger &logger = m_logger;
    QCoro::Task<std::optional<QString>> deleting = m_vm->deleteArtikl(*id);
    const std::optional<QString> failure = co_await deleting;
    if (!self)
        co_return;
    if (failure) {
        showSnack(*failure, int(NeuSnackType::error));
        co_return;
    }
    co_await logger.delete_(kArtikliModule, QStringLiteral("Obrisan artikl"),
                            QStringLiteral("Naziv: ") + naziv + QString::fromUtf8(", Šifra: ") + sifra,
                            QStringLiteral("artikl"));
    if (!self)
        co_return;
    tesmor::fireAndForget(m_vm->fetch(), "ArtikliCijeneScreen: reload after delete");
    showSnack(QStringLiteral("Artikl obrisan."), int(NeuSnackType::warning));
}

// Loads first and opens afterwards, so a failed load gives a snack bar and no sheet. Once open,
// the coroutine lasts until the overlay is finished, which keeps the loaded history alive for that
// time.
QCoro::Task<void> ArtikliCijeneScreen::_showPovijest(qint64 id, QString naziv)
{
    QPointer<ArtikliCijeneScreen> self(this);
    QCoro::Task<ArtikliCijeneVM::History> loading = m_vm->priceHistory(id);
    const ArtikliCijeneVM::History history = co_await loading;
    if (!self)
        co_return;
    if (history.failure) {
        showSnack(*history.failure, int(NeuSnackType::error));
        co_return;
    }
    const QList<CijenaZapis> &rows = history.rows;
    auto *sheet = new QWidget;
    auto *col = new QVBoxLayout(sheet);
    col->setSpacing(12);
    auto *handle = new QWidget;
    handle->setFixedSize(44, 5);
    handle->setStyleSheet(QStringLiteral("background: rgba(128,128,128,110); border-radius: 2px;"));
    col->addWidget(handle, 0, Qt::AlignHCenter);
    auto *head = new QHBoxLayout;
    head->addWidget(new DsIcon(QStringLiteral("show_chart"), 22, [](const QWidget *w) { return TesmorTokens::accent(w); }));
    auto *title = new DsText(QString::fromUtf8("Povijest cijena — ") + naziv, 16, 600, onSurface(240, 230));
    head->addWidget(title, 1);
    // The close button is made before the overlay exists, so its handler shares a holder that is
    // filled after open(). The QPointer inside makes a press harmless once the overlay has gone.
    auto layer = std::make_shared<QPointer<NeuModalOverlay>>();
    auto *close = new NeuIconAction(QStringLiteral("close"), QStringLiteral("Zatvori"), [layer] {
        if (*layer)
            (*layer)->finish(NeuModalOverlay::None);
    });
    head->addWidget(close);
    col->addLayout(head);
    // The chart is made only when there is at least one record; an article without history gets a
    // line of text in its place.
    if (rows.isEmpty()) {
        col->addWidget(new DsText(QStringLiteral("Nema povijesti cijena za ovaj artikl."), 14, 500, onSurface(200, 190)));
    } else {
        auto *chart = new CijenaChart(priceHistoryPoints(rows));
        chart->setObjectName(QStringLiteral("cijenaChart"));
        col->addWidget(new NeuCard(chart, NeuCard::Params{QMargins(12, 12, 12, 12), std::nullopt, 0, 16}));
    }
    auto *card = new NeuCard(sheet, NeuCard::Params{QMargins(16, 10, 16, 16), std::nullopt, 0, 22});
    QPointer<NeuModalOverlay> overlay = NeuModalOverlay::open(neuOverlayHost(this), card, QColor(0, 0, 0, 140), 760, 18, true);
    *layer = overlay;
    overlay->setDefaultControl(close); // a sheet to read: Enter closes it
    m_history = card;
    co_await neuAwaitOverlay(overlay);
}
