/*
 * Shows the offers as a list of cards that can be searched, filtered and sorted, with details,
 * PDF, acceptance and deletion reached from each card. The controls hand every change to m_vm and
 * leave the list alone; its changed signal runs rebuild(), which brings the chip, search fields,
 * period pill, cards and visible page into line with m_vm. The constructor must therefore have
 * built all these parts before it calls rebuild() and starts the first fetch. Details and PDFs run
 * as coroutines that may outlast the screen, so they hold a QPointer to it and check that after
 * each wait before touching the screen again.
 */
#include "ponude/screens/pregled_ponuda_screen.h"
#include "db/user_rights.h"

#include "app/widgets/tab_order.h"

#include "utils/work_group.h"
#include "app/theme/tesmor_icons.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_neu_plus.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/list_load_failure.h"
#include "core/api/state/list_shows.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_spinner.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/ds_wrap.h"
#include "app/widgets/neu_card.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_search_field.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_icon_box.h"
#include "app/widgets/neu_info_pill.h"
#include "app/widgets/neu_popup_menu.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/neu_tap_surface.h"
#include "app/widgets/page_stack.h"
#include "app/widgets/tesmor_date_pickers.h"
#include "app/widgets/tesmor_metric_chip.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "app/widgets/tesmor_screen_shell.h"
#include "app/widgets/width_switch.h"
#include "core/api/api_exception.h"
#include "db/user_activity_logger.h"
#include "core/offers/ponuda_api.h"
#include "ponude/widgets/ponude_ui_bits.h"
#include "ponude/screens/pregled_stavki_screen.h"
#include "utils/coro_utils.h"
#include "utils/date_range.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// Lower bound only: placeFilterBar() raises it when the contents need more. With a long period
// needing 1040 px, a bar of 1000 px stays in several rows although it is past 980.
constexpr int kOneRowFrom = 980;

// The card of a fetch that found nothing.
QWidget *neuEmptyState()
{
    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(8, 16, 8, 16);
    v->setSpacing(10);
    auto *icon = new DsIcon(QStringLiteral("folder_open"), 56, textAlpha(130));
    v->addWidget(icon, 0, Qt::AlignHCenter);
    auto *title = new DsText(QStringLiteral("Nema pronađenih ponuda"), 17.5, 600, textAlpha(230));
    v->addWidget(title, 0, Qt::AlignHCenter);
    auto *hint = new DsText(QStringLiteral("Pokušaj promijeniti filtere ili osvježiti podatke."), 13.5, 400,
                            textAlpha(170));
    hint->setMaxLines(0);
    hint->setAlignment(Qt::AlignHCenter);
    v->addWidget(hint);
    NeuCard::Params p;
    p.corner = 16;
    auto *card = new NeuCard(body, p);
    card->setObjectName(QStringLiteral("NeuEmptyState"));
    card->setMaximumWidth(520);
    auto *host = new QWidget;
    auto *hv = new QVBoxLayout(host);
    // The spare height is split 1:2, so the card sits above the middle: of 300 px left over, 100
    // go above and 200 below. The host is what fills the page; the card itself stops at 520 px
    // wide.
    hv->addStretch(1);
    hv->addWidget(card, 0, Qt::AlignHCenter);
    hv->addStretch(2);
    return host;
}

// The pop-up menus of the list: a hairline border, entries 48 high with
// rounded highlights. The menu window itself stays square: without a
// compositor a translucent window's corners show black.
QMenu *styledMenu(QWidget *owner, const QString &name)
{
    // A menu deletes itself once closed, so each opening builds a new one, and m_menu may be used
    // only after a null check.
    auto *menu = new QMenu(owner);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(name);
    const QColor surface = TesmorTokens::surface(owner);
    const QColor stroke = TesmorTokens::stroke(owner);
    const QColor text = TesmorTokens::text(owner);
    const QColor hover = TesmorTokens::tint(owner, TesmorTokens::accent(owner), 30, 24);
    // HexArgb writes the alpha along with the colour, so translucent theme colours keep their
    // transparency in the style sheet.
    menu->setStyleSheet(QStringLiteral("QMenu { background: %1; border: 1px solid %2; padding: 6px; }"
                                       "QMenu::item { color: %3; min-height: 48px; padding: 0 22px 0 10px;"
                                       " border-radius: 10px; }"
                                       "QMenu::item:selected { background: %4; }"
                                       "QMenu::icon { padding-left: 10px; }")
                            .arg(surface.name(QColor::HexArgb), stroke.name(QColor::HexArgb),
                                 text.name(QColor::HexArgb), hover.name(QColor::HexArgb)));
    menu->setFont(TesmorMaterialTheme::font(14, 500));
    return menu;
}

} // namespace

// ---------------------------------------------------------------------------
// The screen

PregledPonudaScreen::PregledPonudaScreen(PonudaApi &api, UserActivityLogger &logger, Preferences &prefs,
                                         CompanyProfileStore &profile, QWidget *parent)
    : QWidget(parent), m_api(api), m_prefs(prefs), m_profile(profile)
{
    setObjectName(QStringLiteral("PregledPonudaScreen"));
    m_vm = new PregledPonudaVM(api, &logger, this, this);
    // Captured by the callbacks below in place of a bare this: a callback that fires after the
    // screen is gone finds null and does nothing.
    QPointer<PregledPonudaScreen> self(this);

    m_sortButton = new NeuIconAction(QStringLiteral("sort"), QStringLiteral("Sortiraj"), [self] {
        if (self)
            self->_showSortMenu();
    });
    m_refreshButton = new NeuIconAction(QStringLiteral("refresh"), QStringLiteral("Osvježi"), [self] {
        if (self)
            tesmor::fireAndForget(self->m_vm->fetchPonude(), "offer list refresh");
    });
    TesmorNeuAppBar::Params bar;
    bar.title = QStringLiteral("Pregled ponuda");
    bar.icon = QStringLiteral("request_quote");
    bar.actions = {m_sortButton, m_refreshButton};
    auto *appBar = new TesmorNeuAppBar(bar);

    auto *body = new QWidget;
    auto *bv = new QVBoxLayout(body);
    bv->setContentsMargins(12, 8, 12, 8);
    bv->setSpacing(10);

    // Filter bar.
    NeuFieldParams cp;
    cp.label = QStringLiteral("Kupac / primatelj");
    cp.icon = QStringLiteral("person");
    cp.dense = true;
    cp.onChanged = [self](const QString &t) {
        if (self)
            self->m_vm->setCustomerText(t);
    };
    m_customer = new NeuSearchField(cp);
    m_customer->setObjectName(QStringLiteral("customerSearch"));
    // The copy brings the customer's onChanged with it. It has to be replaced below, or typing a
    // supplier would filter by customer.
    NeuFieldParams sp = cp;
    sp.label = QStringLiteral("Dobavljač");
    sp.icon = QStringLiteral("local_shipping");
    sp.onChanged = [self](const QString &t) {
        if (self)
            self->m_vm->setSupplierText(t);
    };
    m_supplier = new NeuSearchField(sp);
    m_supplier->setObjectName(QStringLiteral("supplierSearch"));
    TesmorMetricChipParams chip;
    chip.label = QStringLiteral("Samo prihvaćene");
    chip.icon = QStringLiteral("verified");
    chip.color = TesmorTokens::accent(this);
    chip.onTap = [self] {
        if (self)
            self->m_vm->toggleOnlyAccepted();
    };
    m_chip = new TesmorMetricChip(chip);
    // Pinned to its preferred width so that the grid cannot squeeze the label when space is short.
    m_chip->setMinimumWidth(m_chip->sizeHint().width());
    // A fixed place in the grid for the pill. refreshPeriodPill() swaps the pill inside it, and
    // the grid's own arrangement is not disturbed.
    m_pillSlot = new QWidget;
    new QVBoxLayout(m_pillSlot);
    m_pillSlot->layout()->setContentsMargins(0, 0, 0, 0);
    m_rangeButton = new NeuIconAction(QStringLiteral("date_range"), QStringLiteral("Odaberi razdoblje"), [self] {
        if (self)
            tesmor::fireAndForget(self->_pickRange(), "offer list period");
    });
    m_clearButton = new NeuIconAction(QStringLiteral("clear"), QStringLiteral("Očisti filtere"), [self] {
        if (self)
            self->_clearFilters();
    });
    m_buttonsRow = new QWidget;
    auto *br = new QHBoxLayout(m_buttonsRow);
    br->setContentsMargins(0, 0, 0, 0);
    br->setSpacing(8);
    br->addStretch(1);
    br->addWidget(m_rangeButton);
    br->addWidget(m_clearButton);
    m_filterHost = new QWidget;
    m_filterGrid = new QGridLayout(m_filterHost);
    m_filterGrid->setContentsMargins(0, 0, 0, 0);
    m_filterGrid->setHorizontalSpacing(10);
    m_filterGrid->setVerticalSpacing(8);
    auto *filterCard = dsSurface(m_filterHost, QMargins(12, 10, 12, 10), [](const QWidget *w) {
        return dsStyle(w, 2, 0.65, 0.25, 14, neuBase(w), TesmorTokens::stroke(w));
    });
    bv->addWidget(filterCard);
    // The pill must exist before placeFilterBar() measures it. The grid is still empty at this
    // point, so refreshPeriodPill() does not place the bar itself and the explicit call does it
    // for the first time.
    refreshPeriodPill();
    placeFilterBar();

    // Content: spinner, empty state, list.
    auto *contentHost = new QWidget;
    // The order in which pages are added fixes their numbers: 0 spinner, 1 empty state, 2 list, 3
    // failure. rebuild() passes these numbers to listPage(), so a page inserted in between means
    // changing them there too.
    m_content = new QStackedLayout(contentHost);
    auto *spinHost = new QWidget;
    auto *sv = new QVBoxLayout(spinHost);
    sv->addStretch(1);
    sv->addWidget(new DsSpinner(42), 0, Qt::AlignHCenter);
    sv->addStretch(1);
    m_content->addWidget(spinHost);
    m_content->addWidget(neuEmptyState());
    m_listBox = new QWidget;
    m_list = new QVBoxLayout(m_listBox);
    m_list->setContentsMargins(2, 0, 6, 0);
    m_list->setSpacing(0);
    // The stretch stays last and pushes the cards to the top. rebuildCards() inserts at positions
    // counted from 0, which keeps every card ahead of it.
    m_list->addStretch(1);
    auto *scroll = ponude_ui::plainScroll(m_listBox, "offerScroll");
    m_content->addWidget(scroll);
    m_failure = new ListLoadFailure([this] { tesmor::fireAndForget(m_vm->fetchPonude(), "offer list again"); });
    m_content->addWidget(m_failure);
    bv->addWidget(contentHost, 1);

    auto *shell = new TesmorScreenShell({appBar, body});
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(shell);

    connect(m_vm, &PregledPonudaVM::changed, this, [self] {
        if (self)
            self->rebuild();
    });
    // Brings the widgets into line with m_vm's starting state, without waiting for a first changed
    // signal. It touches m_failure and m_content, so it cannot move further up.
    rebuild();
    tesmor::fireAndForget(m_vm->fetchPonude(), "offer list first load");
    tesmor::fireAndForget(logger.access(PregledPonudaVM::kModule, QStringLiteral("Otvoren ekran PregledPonudaScreen")),
                          "offer list opened");
}

// dispose() is called here, while the screen's members still exist; child objects are deleted only
// later, in QWidget's destructor.
PregledPonudaScreen::~PregledPonudaScreen()
{
    if (m_menu)
        m_menu->deleteLater();
    m_vm->dispose();
}

QMenu *PregledPonudaScreen::openMenu() const { return m_menu; }

QString PregledPonudaScreen::periodPillText() const { return m_vm->periodText(); }

// Entries whose card has already been destroyed are skipped, so the result can be shorter than
// m_cards.
QList<NeuPonudaCard *> PregledPonudaScreen::cards() const
{
    QList<NeuPonudaCard *> out;
    for (const auto &c : m_cards)
        if (c)
            out << c;
    return out;
}

int PregledPonudaScreen::contentIndex() const { return m_content->currentIndex(); }

void PregledPonudaScreen::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    placeFilterBar();
}

// Arranges the filters in one row or in three, depending on the width. Runs on every resize and
// whenever the period pill is replaced, so it returns early when the arrangement would stay the
// same.
void PregledPonudaScreen::placeFilterBar()
{
    // Until the host is visible its width means nothing yet, so it is worked out from the screen:
    // 48 is the body's side margins of 12 + 12 plus the filter card's 12 + 12. A screen 1028 px
    // wide gives 980.
    const int available = m_filterHost->isVisible() ? m_filterHost->width() : width() - 48;
    // From 980 px in one row, unless the period pill would be cut there.
    const int oneRowNeeds =
        rowWidthNeeded({260, 240, m_chip, m_pill, m_buttonsRow}, m_filterGrid->horizontalSpacing());
    const bool oneRow = available >= std::max(kOneRowFrom, oneRowNeeds);
    // The count check lets the first call through: the grid is empty then and must be filled even
    // if m_oneRow already holds the right value.
    if (oneRow == m_oneRow && m_filterGrid->count() > 0)
        return;
    m_oneRow = oneRow;
    // removeWidget() only takes a widget out of the layout; it stays a child of the host and keeps
    // its text and state. On the first call there is nothing to take out and this does nothing.
    for (QWidget *w : {static_cast<QWidget *>(m_customer), static_cast<QWidget *>(m_supplier),
                       static_cast<QWidget *>(m_chip), m_pillSlot, m_buttonsRow})
        m_filterGrid->removeWidget(w);
    // Stretch belongs to the column, not to the widget, and would survive the change: column 3 of
    // the one-row form would go on taking space in the two-column form.
    for (int c = 0; c < 6; ++c)
        m_filterGrid->setColumnStretch(c, 0);
    if (oneRow) {
        m_customer->setFixedWidth(260);
        m_supplier->setFixedWidth(240);
        m_filterGrid->addWidget(m_customer, 0, 0);
        m_filterGrid->addWidget(m_supplier, 0, 1);
        m_filterGrid->addWidget(m_chip, 0, 2, Qt::AlignVCenter);
        m_filterGrid->addWidget(m_pillSlot, 0, 3);
        m_filterGrid->addWidget(m_buttonsRow, 0, 4);
        // The pill's column takes the spare width, which pushes the buttons to the right edge.
        m_filterGrid->setColumnStretch(3, 1);
    } else {
        // Undoes setFixedWidth() of the one-row form, which had set both minimum and maximum;
        // otherwise the fields would stay 260 and 240 px wide. Two equal columns follow: the
        // fields in the first row, chip and pill in the second, the buttons across both in the
        // third.
        m_customer->setMinimumWidth(0);
        m_customer->setMaximumWidth(QWIDGETSIZE_MAX);
        m_supplier->setMinimumWidth(0);
        m_supplier->setMaximumWidth(QWIDGETSIZE_MAX);
        auto *dummy = m_filterGrid;
        dummy->addWidget(m_customer, 0, 0, 1, 1);
        dummy->addWidget(m_supplier, 0, 1, 1, 1);
        dummy->addWidget(m_chip, 1, 0, 1, 1, Qt::AlignLeft | Qt::AlignVCenter);
        dummy->addWidget(m_pillSlot, 1, 1, 1, 1);
        dummy->addWidget(m_buttonsRow, 2, 0, 1, 2);
        dummy->setColumnStretch(0, 1);
        dummy->setColumnStretch(1, 1);
    }
}

// The pill is replaced, not updated, and only when the period text differs from the one shown, so
// that a rebuild() for other reasons does not make it flicker or trigger a new measurement.
void PregledPonudaScreen::refreshPeriodPill()
{
    const QString text = m_vm->periodText();
    if (m_pill && text == m_shownPeriod)
        return;
    m_shownPeriod = text;
    // The old pill stays in the slot until the event loop deletes it. That is why placeFilterBar()
    // measures m_pill and not m_pillSlot, which may briefly hold two.
    if (m_pill)
        m_pill->deleteLater();
    NeuInfoPill::Params p;
    p.rows = {InfoRow{QStringLiteral("Razdoblje"), text, false}};
    p.icon = QStringLiteral("date_range");
    m_pill = new NeuInfoPill(p);
    m_pill->setObjectName(QStringLiteral("periodPill"));
    m_pillSlot->layout()->addWidget(m_pill);
    // False only while the constructor is still building the bar; the constructor then places it
    // itself.
    if (m_filterGrid->count() > 0)
        placeFilterBar(); // a longer period may no longer fit in one row
}

// Carries m_vm's state over to the widgets and may be called at any time. Each part is compared
// first and touched only if it differs, so a signal that changes nothing leaves the text cursor,
// the cards and the focus alone.
void PregledPonudaScreen::rebuild()
{
    TesmorMetricChipParams chip = m_chip->params();
    if (chip.selected != m_vm->onlyAccepted()) {
        chip.selected = m_vm->onlyAccepted();
        m_chip->setParams(chip);
    }
    // Emptied by "Očisti filtere": setText is no keystroke and loads nothing.
    if (m_customer->text() != m_vm->customerText())
        m_customer->setText(m_vm->customerText());
    if (m_supplier->text() != m_vm->supplierText())
        m_supplier->setText(m_vm->supplierText());
    refreshPeriodPill();
    // Before the page is chosen, so that the list already holds the new cards when it fades in.
    rebuildCards();
    m_failure->setText(m_vm->loadError().value_or(QString()));
    // Pages: spinner, empty state, list, failure.
    const int page = listPage(listShows(m_vm->loading(), m_vm->loadError(), m_vm->offers().isEmpty()), 0, 3, 1, 2);
    ponude_ui::fadeToPage(m_content, page);
}

void PregledPonudaScreen::rebuildCards()
{
    // Cards are rebuilt only when what they show changed.
    const QList<Ponuda> &offers = m_vm->offers();
    // Offers and cards are compared by position, so a new sort order counts as a change even with
    // the same offers. The size check comes first and keeps m_cards[i] within range. A further
    // field shown on the card has to be added to the comparison, or a change in it alone would
    // leave the old card standing.
    bool same = offers.size() == m_cards.size();
    for (qsizetype i = 0; same && i < offers.size(); ++i) {
        const NeuPonudaCard *c = m_cards[i];
        same = c && c->offer().id == offers[i].id && c->offer().prihvacena == offers[i].prihvacena &&
               c->offer().brojPonude == offers[i].brojPonude && c->offer().ukupno == offers[i].ukupno &&
               c->offer().ukupniRuc == offers[i].ukupniRuc && c->offer().kupac == offers[i].kupac &&
               c->offer().datum == offers[i].datum && c->offer().daniValjanja == offers[i].daniValjanja &&
               c->offer().createdByName == offers[i].createdByName &&
               c->offer().dobavljacNaziv == offers[i].dobavljacNaziv &&
               c->offer().vezaDokument == offers[i].vezaDokument;
    }
    if (same)
        return;
    // deleteLater() lets a card whose own handler led here finish first. Until the event loop
    // removes them, the old cards remain in the layout behind the new ones, which are inserted
    // from position 0.
    for (const auto &c : m_cards)
        if (c)
            c->deleteLater();
    m_cards.clear();
    QPointer<PregledPonudaScreen> self(this);
    int at = 0;
    for (const Ponuda &offer : offers) {
        auto *card = new NeuPonudaCard(offer);
        QPointer<NeuPonudaCard> cp(card);
        // The callback keeps its own copy of the offer, since the reference into m_vm's list may
        // not outlive the next fetch.
        card->onOpen = [self, offer] {
            if (self)
                tesmor::fireAndForget(self->_prikaziDetaljePonude(offer), "offer details");
        };
        card->onMenu = [self, cp](const QPoint &pos) {
            if (self && cp)
                self->_showCardMenu(cp, pos);
        };
        m_list->insertWidget(at++, card);
        m_cards << card;
    }
    // Cards made after the screen was shown join the Tab order at the
    // window's end; put them after the filters, where they stand.
    QWidget *prev = m_clearButton;
    // prev moves along with each stop placed, so the Tab order follows the cards from top to
    // bottom, and within a card goes from the card itself to its children.
    for (NeuPonudaCard *card : std::as_const(m_cards)) {
        QList<QWidget *> stops{card};
        stops << card->findChildren<QWidget *>();
        for (QWidget *w : stops) {
            // Tests the Tab bit, which StrongFocus also contains; widgets that take focus by click
            // only, or not at all, are passed over.
            if (!(w->focusPolicy() & Qt::TabFocus))
                continue;
            placeInTabOrderAfter(prev, w);
            prev = w;
        }
    }
}

// ---------------------------------------------------------------------------
// Operations

QCoro::Task<void> PregledPonudaScreen::_pickRange()
{
    // The screen may be closed while the picker is open, hence the check after the wait. A picker
    // left without a choice returns no range, and the period stays as it was.
    QPointer<PregledPonudaScreen> self(this);
    const QDate today = QDate::currentDate();
    const auto [from, to] = m_vm->initialRange(today);
    const tesmor::DateRange initial{QDateTime(from, QTime(0, 0)), QDateTime(to, QTime(0, 0))};
    const QDateTime first(PregledPonudaVM::pickerFirstDate(), QTime(0, 0));
    const QDateTime last(PregledPonudaVM::pickerLastDate(today), QTime(0, 0));
    const std::optional<tesmor::DateRange> range = co_await showTesmorNeuDateRangePicker(this, first, initial, last);
    if (!self || !range)
        co_return;
    // Only the dates go on; the midnight times were added above because the picker works with
    // QDateTime.
    m_vm->setPeriod(range->start.date(), range->end.date());
}

// The menu's right edge is kept 16 px from the screen's, and its left edge never goes below 0: a
// screen 1000 px wide and a menu of 180 give x = 804.
void PregledPonudaScreen::_showSortMenu()
{
    if (m_menu)
        m_menu->close();
    auto *menu = styledMenu(this, QStringLiteral("sortMenu"));
    const QList<std::tuple<QString, QString, QString>> entries = {
        {QStringLiteral("Po datumu"), QStringLiteral("calendar_today"), QStringLiteral("datum")},
        {QStringLiteral("Po iznosu"), QStringLiteral("euro"), QStringLiteral("ukupno")},
        {QStringLiteral("Po RUC-u"), QStringLiteral("trending_up"), QStringLiteral("ruc")}};
    QPointer<PregledPonudaScreen> self(this);
    for (const auto &[label, icon, key] : entries) {
        QAction *a = menu->addAction(TesmorIcons::icon(icon, TesmorTokens::text(this), 20), label);
        // popup() returns at once, so entries is gone by the time an action is triggered; the
        // lambda needs a key of its own.
        const QString k = key;
        connect(a, &QAction::triggered, this, [self, k] {
            if (self)
                self->m_vm->setSortKey(k);
        });
    }
    m_menu = menu;
    // At the top right, under the app bar's actions.
    const QPoint at = mapToGlobal(QPoint(std::max(0, width() - 16 - menu->sizeHint().width()), 80));
    menu->popup(at);
}

// Clears m_vm only. The two search fields follow in rebuild(), which copies its texts into them.
void PregledPonudaScreen::_clearFilters() { m_vm->clearFilters(); }

void PregledPonudaScreen::_showCardMenu(NeuPonudaCard *card, const QPoint &globalPos)
{
    if (m_menu)
        m_menu->close();
    auto *menu = styledMenu(this, QStringLiteral("cardMenu"));
    // Copied because a fetch can replace the card while its menu is open; the actions then still
    // have their offer.
    const Ponuda offer = card->offer();
    QPointer<PregledPonudaScreen> self(this);
    QAction *pdf = menu->addAction(TesmorIcons::icon(QStringLiteral("picture_as_pdf"), QColor::fromRgba(TesmorTokens::deleteRed), 20), QStringLiteral("Otvori PDF"));
    // Accepting and deleting are for the offer's author, an administrator
    // and a manager: nobody else is offered what the server would refuse.
    const bool mayChange = UserRights::of(m_prefs).mayChangeOwnedBy(offer.createdByUserId);
    // Stays null without the right to change the offer, and del likewise, so both are tested
    // before being connected. The label depends on the present state: an accepted offer gets the
    // entry that revokes it.
    QAction *status = !mayChange ? nullptr
                      : offer.prihvacena
                          ? menu->addAction(TesmorIcons::icon(QStringLiteral("check_circle"), TesmorTokens::accent(this), 20), QStringLiteral("Opozovi prihvaćanje"))
                          : menu->addAction(TesmorIcons::icon(QStringLiteral("radio_button_unchecked"), TesmorTokens::text(this), 20), QStringLiteral("Označi kao prihvaćenu"));
    QAction *del = !mayChange ? nullptr
                              : menu->addAction(TesmorIcons::icon(QStringLiteral("delete"), TesmorTokens::text(this), 20), QStringLiteral("Obriši"));
    // Each action starts once the menu has closed, as work of the press that
    // opened the menu: its "Opcije" stays inert until that work has ended.
    const std::shared_ptr<tesmor::WorkGroup> work = tesmor::WorkGroup::current();
    // Puts start off to the next turn of the event loop. The screen is checked twice, when the
    // action is triggered and again when the queued call runs, as it may be destroyed in between.
    // The scope makes the captured work group current while start runs.
    auto later = [self, work](std::function<void()> start) {
        if (self)
            QMetaObject::invokeMethod(self, [self, work, start] {
                if (!self)
                    return;
                const tesmor::WorkGroup::Scope scope(work);
                start();
            }, Qt::QueuedConnection);
    };
    // The inner lambdas use self unchecked: later() has tested it immediately before calling them.
    // A start called from elsewhere would need its own check.
    connect(pdf, &QAction::triggered, this, [self, offer, later] {
        later([self, offer] { tesmor::fireAndForget(self->_otvoriPDF(offer), "offer list pdf"); });
    });
    if (status)
        connect(status, &QAction::triggered, this, [self, offer, later] {
            later([self, offer] { tesmor::fireAndForget(self->m_vm->toggleAcceptance(offer), "offer acceptance"); });
        });
    if (del)
        connect(del, &QAction::triggered, this, [self, offer, later] {
            later([self, offer] { tesmor::fireAndForget(self->m_vm->deleteOffer(offer), "offer delete"); });
        });
    m_menu = menu;
    // Wholly inside the window: beside the right-most cards it opens to the
    // left of the pointer, near the bottom above it.
    menu->ensurePolished();
    // The first entry is chosen already, however the menu was opened (a
    // click on "⋮" too): Enter opens the PDF, the arrows go on from there.
    menu->popup(NeuPopupMenu::placeInside(globalPos, menu->sizeHint(), NeuPopupMenu::openingArea(this)));
    menu->setActiveAction(pdf);
}

// Takes the offer by value, because a coroutine goes on after its caller has returned and a
// reference could dangle. Nothing opens if m_vm returns no offer or the screen is not in a
// PageStack.
QCoro::Task<void> PregledPonudaScreen::_prikaziDetaljePonude(Ponuda offer)
{
    QPointer<PregledPonudaScreen> self(this);
    std::optional<Ponuda> loaded = co_await m_vm->loadForDetails(std::move(offer));
    if (!self || !loaded)
        co_return;
    PageStack *stack = PageStack::of(this);
    if (!stack)
        co_return;
    // Read before the call below, which moves the offer away: the order in which arguments are
    // evaluated is not fixed, so the name could already be gone.
    const std::optional<QString> creator = loaded->createdByName;
    auto *details = new PregledStavkiScreen(m_api, m_prefs, m_profile, std::move(*loaded), creator);
    details->setPdfHooks(m_pdfHooks);
    // A saved change reaches the list through a new fetch, not by editing the card. The check is
    // needed because the details page may outlive this screen.
    details->onSaved = [self] {
        if (self)
            tesmor::fireAndForget(self->m_vm->fetchPonude(), "offer list after save");
    };
    stack->push(details);
}

QCoro::Task<void> PregledPonudaScreen::_otvoriPDF(Ponuda offer)
{
    QPointer<PregledPonudaScreen> self(this);
    QString failure;
    bool failed = false;
    try {
        // Taken out before offer is moved into the call; an offer with no recorded creator gives
        // an empty name.
        const QString autor = offer.createdByName.value_or(QString());
        co_await ponude::openPonudaPdfFrom(this, m_api, m_profile, m_prefs, m_pdfHooks, std::move(offer), true, autor);
    } catch (const std::exception &e) {
        // The error is only noted here and shown after the try block, once it is known that the
        // screen still exists. If it has been closed meanwhile, the message is dropped.
        failure = exceptionText(e);
        failed = true;
    }
    if (self && failed)
        showError(QStringLiteral("Ne mogu otvoriti PDF ponude: ") + failure);
}

// Passes the dialog's answer on unchanged; an empty result remains distinct from an explicit
// false, and the caller has to handle both. Title and message are taken by value, as they must
// last until the dialog has been answered.
QCoro::Task<std::optional<bool>> PregledPonudaScreen::confirmDelete(QString title, QString message)
{
    co_return co_await TesmorNeuConfirmDialog::show(this, std::move(title), std::move(message));
}

void PregledPonudaScreen::showError(const QString &message) { showNeuSnackBar(this, message, NeuSnackType::error); }
