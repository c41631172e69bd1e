/*
 * Shows the customers as a searchable, sortable list with add, edit and delete. build() makes the
 * toolbar and four pages (spinner, failure, empty, list) once, and rebuild() runs on each change
 * of the view model to refresh the count and cards and to choose the page that shows. Saving and
 * deleting are coroutines that go through the view model, then write an activity entry, then
 * reload the list. After each wait they check that the screen still exists before touching it.
 */
#include "ponude/screens/kupci_screen.h"
#include "app/widgets/focus_in_view.h"
#include "utils/hr_format.h"

#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/list_load_failure.h"
#include "core/api/state/list_shows.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_spinner.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_card.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_info_pill.h"
#include "app/widgets/neu_popup_menu.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "app/widgets/tesmor_screen_shell.h"
#include "app/widgets/fade_stack.h"
#include "core/api/api_exception.h"
#include "db/user_activity_logger.h"
#include "core/offers/ponuda_api.h"
#include "ponude/utils/catalogue_rules.h"
#include "ponude/vm/kupci_vm.h"
#include "ponude/widgets/catalogue_card_list.h"
#include "ponude/widgets/catalogue_dialogs.h"
#include "app/widgets/width_switch.h"
#include "utils/coro_utils.h"
#include "utils/text_utils.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

using namespace ponude::catalogue;

namespace {
// The module name that the log calls in this file pass, so the screen's entries share one name.
const QString kKupciModule = QStringLiteral("Kupci");

// Turns a customer into a two- or three-line card: the name, the address if there is one, and the
// OIB line, which is there in either case.
CatalogueCard kupacCard(const Kupac &k)
{
    CatalogueCard c;
    c.kind = CatalogueCard::Kind::kupac;
    c.icon = QStringLiteral("person");
    c.title = k.naziv;
    c.stacked = true;
    // The address shows as stored, only when it is not blank.
    if (k.adresa && !tesmor::isBlank(*k.adresa))
        c.items.push_back({QString(), *k.adresa, CatalogueCard::Item::Role::muted});
    // A customer without an OIB shows "OIB: -". One whose OIB is set but empty shows the prefix
    // with nothing after it, because only the missing value is replaced.
    c.items.push_back({QString(), QStringLiteral("OIB: ") + (k.oib ? *k.oib : QStringLiteral("-")),
                       CatalogueCard::Item::Role::secondary});
    return c;
}

// This screen's own empty card: no-person icon, title and hint, centred.
QWidget *kupciEmptyState()
{
    auto *host = new QWidget;
    auto *outer = new QVBoxLayout(host);
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setSpacing(8);
    col->addWidget(new DsIcon(QStringLiteral("person_off"), 48, onSurface(150, 140)), 0, Qt::AlignHCenter);
    auto *title = new DsText(QStringLiteral("Nema kupaca"), 17, 600, onSurface(235, 225));
    title->setAlignment(Qt::AlignHCenter);
    col->addWidget(title);
    auto *hint = new DsText(QString::fromUtf8("Pokušaj promijeniti pretragu ili osvježiti podatke."), 13.5, 400,
                            onSurface(170, 160));
    hint->setAlignment(Qt::AlignHCenter);
    hint->setMaxLines(3);
    col->addWidget(hint);
    auto *card = new NeuCard(body, NeuCard::Params{QMargins(24, 24, 24, 24), std::nullopt, 0, 20});
    card->setMaximumWidth(520);
    // One part of the free height goes above the card and two parts below: with 300 px to spare it
    // starts 100 px down, a little above the middle.
    outer->addStretch(1);
    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch(2);
    return host;
}
} // namespace

// The logger is kept by reference and must outlive the screen. build() has to run before the
// signal is connected and before the first rebuild(), which uses the widgets unchecked. The first
// load starts after that, so its changes find a finished page.
KupciScreen::KupciScreen(PonudaApi &api, UserActivityLogger &logger, UserRights rights, QWidget *parent)
    : QWidget(parent), m_logger(logger), m_rights(rights), m_vm(new KupciVM(api, this))
{
    setObjectName(QStringLiteral("KupciScreen"));
    build();
    connect(m_vm, &KupciVM::changed, this, &KupciScreen::rebuild);
    rebuild();
    tesmor::fireAndForget(m_vm->fetch(), "KupciScreen: first load");
    QPointer<KupciScreen> self(this);
    // The opening entry waits for the next turn of the event loop, after the constructor has
    // returned.
    QTimer::singleShot(0, this, [self] {
        if (self)
            tesmor::fireAndForget(self->m_logger.access(kKupciModule, QStringLiteral("Otvoren ekran KupciScreen")),
                                  "KupciScreen: access log");
    });
}

// The view model is disposed of while the screen is still whole; as a child object it is deleted
// afterwards by the base class.
KupciScreen::~KupciScreen() { m_vm->dispose(); }

void KupciScreen::build()
{
    m_add = new NeuIconAction(QStringLiteral("person_add"), QStringLiteral("Dodaj kupca"), [this] { _showKupacDialog(); });
    m_refresh = new NeuIconAction(QStringLiteral("refresh"), QString::fromUtf8("Osvježi"), [this] {
        tesmor::fireAndForget(m_vm->fetch(), "KupciScreen: refresh");
    });
    TesmorNeuAppBar::Params bar;
    bar.title = QStringLiteral("Kupci");
    bar.icon = QStringLiteral("groups");
    bar.actions = {m_add, m_refresh};

    // The handler reaches the search field through this, because the field is created further down
    // and needs this button as its suffix. The empty term is set and fetched at once, without
    // waiting for the typing delay.
    m_clear = new NeuIconAction(QStringLiteral("close"), QStringLiteral("Očisti"), [this] {
        m_search->setText(QString());
        m_vm->setSearch(QString());
        tesmor::fireAndForget(m_vm->fetch(), "KupciScreen: clear");
    }, 28);
    NeuFieldParams fp;
    fp.label = QStringLiteral("Pretraži kupce (naziv / adresa / OIB)");
    fp.icon = QStringLiteral("search");
    fp.suffix = m_clear;
    m_search = new NeuField(fp);
    // Every change of the field's value, a move of the cursor too, restarts the delay.
    auto changed = [this] { m_vm->onSearchChanged(m_search->text()); };
    connect(m_search->lineEdit(), &QLineEdit::textChanged, this, changed);
    connect(m_search->lineEdit(), &QLineEdit::cursorPositionChanged, this, changed);
    connect(m_search->lineEdit(), &QLineEdit::selectionChanged, this, changed);
    m_sort = new NeuIconAction(QStringLiteral("sort"), QStringLiteral("Sortiraj"), [this] { _showSortMenu(); });
    m_pillHost = new QWidget;
    auto *pillBox = new QVBoxLayout(m_pillHost);
    pillBox->setContentsMargins(0, 0, 0, 0);

    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    // The callback lays out the same three widgets for either width. They are taken out of the
    // grid first, so that none is left in two cells. Wide, the count stands in column 2 beside the
    // sort button; narrow, it moves to a second row and spans both columns.
    auto *toolbar = new WidthSwitch(980, [this, grid](bool wide) {
        grid->removeWidget(m_search);
        grid->removeWidget(m_sort);
        grid->removeWidget(m_pillHost);
        grid->addWidget(m_search, 0, 0, Qt::AlignBottom);
        grid->addWidget(m_sort, 0, 1, Qt::AlignBottom);
        if (wide) {
            grid->addWidget(m_pillHost, 0, 2, Qt::AlignBottom);
            grid->setColumnStretch(0, 1);
            grid->setColumnStretch(2, 0);
        } else {
            grid->addWidget(m_pillHost, 1, 0, 1, 2, Qt::AlignLeft);
            grid->setColumnStretch(0, 1);
        }
    });
    toolbar->setLayout(grid);
    // The starting positions are those of the narrow form. As the grid already belongs to the
    // toolbar, adding the widgets here also gives them their parent.
    grid->addWidget(m_search, 0, 0);
    grid->addWidget(m_sort, 0, 1);
    grid->addWidget(m_pillHost, 1, 0, 1, 2, Qt::AlignLeft);
    auto *toolbarCard = new NeuCard(toolbar, NeuCard::Params{QMargins(14, 12, 14, 12), std::nullopt, 0, 18});

    m_list = new CatalogueCardList;
    connect(m_list, &CatalogueCardList::menuRequested, this, [this](int row, QPoint pos) {
        // The row comes from the list widget and is checked against the view model's present
        // customers, so a row that no longer exists opens no menu.
        if (row < 0 || row >= m_vm->kupci().size())
            return;
        // A copy, captured by the menu's handler: the choice acts on the customer the menu was
        // opened for, even if the list is reloaded while the menu is up.
        const Kupac k = m_vm->kupci()[row];
        QList<NeuPopupMenu::Item> items{{QStringLiteral("edit"), QStringLiteral("Uredi"), QStringLiteral("edit"), std::nullopt}};
        if (m_rights.isManager())
            items.append({QStringLiteral("delete"), QString::fromUtf8("Obriši"), QStringLiteral("delete"),
                          QColor(0xE5, 0x39, 0x35)});
        // The menu gets a point 200 px to the left of the requested one, so a request at x = 640
        // passes x = 440.
        NeuPopupMenu::open(m_list,
                           pos - QPoint(200, 0),
                           items,
                           [this, k](const QString &v) {
                               if (v == u"edit")
                                   _showKupacDialog(k);
                               else if (v == u"delete")
                                   tesmor::fireAndForget(_showDeleteDialog(k), "KupciScreen: delete");
                           });
    });
    m_spinnerHost = new QWidget;
    auto *sp = new QVBoxLayout(m_spinnerHost);
    sp->addStretch(1);
    sp->addWidget(new DsSpinner(42, 3), 0, Qt::AlignHCenter);
    sp->addStretch(2);
    m_empty = kupciEmptyState();
    m_failure = new ListLoadFailure([this] { tesmor::fireAndForget(m_vm->fetch(), "KupciScreen: again"); });
    m_switcher = new FadeStack(220);
    // The spinner is the page shown until rebuild() makes its first choice.
    m_switcher->show(m_spinnerHost);

    layoutCataloguePage(this, new TesmorNeuAppBar(bar), toolbarCard, m_switcher);
}

void KupciScreen::rebuild()
{
    // A search text of blanks counts as empty, so the clear button stays hidden for it.
    m_clear->setVisible(!tesmor::trim(m_search->text()).isEmpty());
    // The count pill: one chip, "N kupaca".
    if (auto *l = m_pillHost->layout()) {
        // The count is a new pill each time. The old one is deleted once control is back in the
        // event loop, and m_pill points at the new one from here on.
        if (m_pill)
            m_pill->deleteLater();
        NeuInfoPill::Params pp;
        pp.rows = {InfoRow{QStringLiteral("Ukupno"), tesmor::customersHr(m_vm->kupci().size()), true}};
        pp.icon = QStringLiteral("groups");
        m_pill = new NeuInfoPill(pp);
        l->addWidget(m_pill);
    }
    m_failure->setText(m_vm->loadError().value_or(QString()));
    // The four widgets must stay in this order, spinner, failure, empty, list, since listPage()
    // takes them by position.
    QWidget *target = listPage<QWidget *>(listShows(m_vm->loading(), m_vm->loadError(), m_vm->kupci().isEmpty()),
                                          m_spinnerHost, m_failure, m_empty, m_list);
    // During a load the earlier cards are left alone; they are replaced once loading has ended,
    // before the switcher is told what to show.
    if (!m_vm->loading()) {
        QList<CatalogueCard> cards;
        cards.reserve(m_vm->kupci().size());
        for (const Kupac &k : m_vm->kupci())
            cards.push_back(kupacCard(k));
        m_list->setCards(std::move(cards));
    }
    m_switcher->show(target);
}

QWidget *KupciScreen::clearButton() const { return m_clear; }

QString KupciScreen::countText() const { return tesmor::customersHr(m_vm->kupci().size()); }

bool KupciScreen::showsSpinner() const { return m_switcher->shown() == m_spinnerHost; }

bool KupciScreen::showsEmpty() const { return m_switcher->shown() == m_empty; }

// The danger flag selects the error look. It is used for refusals and failures, and also for the
// message that a customer was deleted.
void KupciScreen::showSnack(const QString &message, bool danger)
{
    showNeuSnackBar(this, message, danger ? NeuSnackType::error : NeuSnackType::success);
}

void KupciScreen::_showSortMenu()
{
    const bool desc = m_vm->descending();
    NeuPopupMenu::openBelow(m_sort,
                            {{QStringLiteral("naziv"), QStringLiteral("Po nazivu"), QStringLiteral("sort_by_alpha"),
                              std::nullopt},
                             {QStringLiteral("oib"), QStringLiteral("Po OIB-u"), QStringLiteral("numbers"), std::nullopt},
                             NeuPopupMenu::divider(),
                             {QStringLiteral("toggle"), directionLabel(desc),
                              desc ? QStringLiteral("arrow_downward") : QStringLiteral("arrow_upward"), std::nullopt}},
                            [this](const QString &v) {
                                // "toggle" flips the direction and keeps the sort key. Of the
                                // other values "oib" sorts by OIB, and anything else falls to the
                                // name.
                                if (v == u"toggle")
                                    m_vm->toggleDirection();
                                else
                                    m_vm->setSortKey(v == u"oib" ? KupciSortBy::oib : KupciSortBy::naziv);
                            });
}

// One dialog serves both cases: without a customer it is titled for adding and starts empty, with
// one it is filled from it. The customer travels on to saveDialog(), which tells the two cases
// apart the same way.
void KupciScreen::_showKupacDialog(std::optional<Kupac> kupac)
{
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    // The params hold a pointer to the limit, so pass a lasting object such as the limits
    // constants, not a temporary.
    auto field = [col](const QString &label, const QString &icon, const QString &text,
                       const tesmor::limits::FieldLimit &limit) {
        NeuFieldParams p;
        p.label = label;
        p.icon = icon;
        p.limit = &limit;
        auto *f = new NeuField(p);
        f->setText(text);
        col->addWidget(f);
        return f;
    };
    // A braced list is evaluated from left to right, so the fields enter the column in this order.
    // saveDialog() reads them by index: 0 is the name, 1 the address, 2 the OIB. A reordering has
    // to be made in both places.
    m_dialogFields = {
        field(QStringLiteral("Naziv"), QStringLiteral("business"), kupac ? kupac->naziv : QString(),
              tesmor::limits::catalogue::naziv),
        field(QStringLiteral("Adresa"), QStringLiteral("place"), kupac ? kupac->adresa.value_or(QString()) : QString(),
              tesmor::limits::catalogue::adresa),
        field(QStringLiteral("OIB"), QStringLiteral("numbers"), kupac ? kupac->oib.value_or(QString()) : QString(),
              tesmor::limits::catalogue::oib),
    };
    QPointer<KupciScreen> self(this);
    m_dialog = openCatalogueFormDialog(this, kupac ? QStringLiteral("Uredi kupca") : QStringLiteral("Dodaj kupca"),
                                       kupac ? QStringLiteral("edit") : QStringLiteral("person_add"), body, 560,
                                       [self, kupac]() -> QCoro::Task<void> {
                                           if (self)
                                               co_await self->saveDialog(kupac);
                                       });
}

QCoro::Task<void> KupciScreen::saveDialog(std::optional<Kupac> kupac)
{
    // Both pointers are taken before the first wait. The local copy keeps this save tied to the
    // dialog it was started from, even if m_dialog is given another one in the meantime.
    QPointer<KupciScreen> self(this);
    const std::shared_ptr<CatalogueFormDialog> dialog = m_dialog;
    // The three indexed reads below need exactly this number of fields.
    if (m_dialogFields.size() != 3)
        co_return;
    const QString naziv = tesmor::trim(m_dialogFields[0]->text());
    const QString adresa = tesmor::trim(m_dialogFields[1]->text());
    const QString oib = tesmor::trim(m_dialogFields[2]->text());
    // The text is already trimmed, so a name made of blanks is refused too. The dialog stays open
    // and the field is pointed out.
    if (naziv.isEmpty()) {
        pointAtField(m_dialogFields[0]);
        showSnack(QStringLiteral("Naziv je obavezan."), true);
        co_return;
    }
    // A refusal from the fields themselves ends the save before the view model is called.
    if (const auto refusal = NeuField::refusalOf(m_dialogFields)) {
        showSnack(*refusal, true);
        co_return;
    }
    // The reference and the details are prepared before the wait, so the log entry holds the
    // trimmed values as they were sent, whatever is typed in the fields afterwards.
    UserActivityLogger &logger = m_logger;
    const QString details = kupacDetails(naziv, adresa, oib);
    QCoro::Task<std::optional<QString>> saving =
        m_vm->saveKupac(kupac, naziv, adresa, oib);
    const std::optional<QString> failure = co_await saving;
    if (!self)
        co_return;
    if (failure) {
        // The dialog stays open with its input; nothing is logged.
        showSnack(*failure, true);
        co_return;
    }
    if (!dialog->isOpen())
        co_return;
    // A customer passed in means an edit, none means a new one; that decides the log call and the
    // message. The message waits for the log call to return.
    if (kupac) {
        co_await logger.update(kKupciModule, QString::fromUtf8("Ažuriran kupac"), details, QStringLiteral("kupac"));
        if (!self)
            co_return;
        showSnack(QString::fromUtf8("Kupac ažuriran."));
    } else {
        co_await logger.create(kKupciModule, QStringLiteral("Dodan novi kupac"), details, QStringLiteral("kupac"));
        if (!self)
            co_return;
        showSnack(QStringLiteral("Kupac dodan."));
    }
    // Asked again, because the log call above suspended and the dialog may have been closed
    // meanwhile. The reload is started but not waited for.
    if (dialog->isOpen()) {
        dialog->close();
        tesmor::fireAndForget(m_vm->fetch(), "KupciScreen: reload after save");
    }
}

// The customer is taken by value, so it lives in the coroutine frame and is still there after the
// menu handler that started this has returned.
QCoro::Task<void> KupciScreen::_showDeleteDialog(Kupac kupac)
{
    QPointer<KupciScreen> self(this);
    const std::optional<bool> answer =
        co_await showNeuConfirmDialog(this, QStringLiteral("Brisanje kupca"), kupacDeleteMessage(kupac),
                                      QString::fromUtf8("Obriši"), NeuDialogType::destructive);
    // Closing the dialog without an answer gives no value, and that counts as a no just like false
    // does.
    if (!self || answer != std::optional<bool>(true))
        co_return;
    UserActivityLogger &logger = m_logger;
    QCoro::Task<std::optional<QString>> deleting = m_vm->deleteKupac(kupac.id);
    const std::optional<QString> failure = co_await deleting;
    if (!self)
        co_return;
    // A failed delete is shown and ends here, so nothing is logged and the list is not reloaded.
    if (failure) {
        showSnack(*failure, true);
        co_return;
    }
    co_await logger.delete_(kKupciModule, QStringLiteral("Obrisan kupac"),
                            QStringLiteral("Naziv: ") + kupac.naziv + QStringLiteral(", OIB: ") +
                                kupac.oib.value_or(QStringLiteral("-")),
                            QStringLiteral("kupac"));
    if (!self)
        co_return;
    tesmor::fireAndForget(m_vm->fetch(), "KupciScreen: reload after delete");
    showSnack(QStringLiteral("Kupac obrisan."), true);
}
