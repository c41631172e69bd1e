/*
 * Shows the document list and passes the user's input on to the view model. Typing, chips, sort
 * and period go to PregledServisaVM, which holds the state; its changed signal leads back to
 * rebuild(), the place where widgets are brought in line with that state. The view model in turn
 * calls the screen as PregledServisaUi for snack bars, the deletion question and the details page.
 * Cards are built in steps as the list scrolls, and the filter bar is laid out again when the
 * width or the period text calls for another number of rows.
 */
#include "servisni_obrazac/screens/pregled_servis_dokumenata_screen.h"

#include "app/theme/tesmor_tokens.h"
#include "app/widgets/list_load_failure.h"
#include "core/api/state/list_shows.h"
#include "app/widgets/ds_spinner.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_search_field.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_info_pill.h"
#include "app/widgets/neu_popup_menu.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/page_stack.h"
#include "app/widgets/tesmor_date_pickers.h"
#include "app/widgets/tesmor_empty_state.h"
#include "app/widgets/tesmor_metric_chip.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "app/widgets/tesmor_screen_shell.h"
#include "app/widgets/width_switch.h"
#include "servisni_obrazac/screens/servis_dokument_detalji_screen.h"
#include "servisni_obrazac/widgets/neu_servis_doc_card.h"
#include "servisni_obrazac/widgets/servis_ui.h"
#include "utils/coro_utils.h"
#include "utils/date_range.h"

#include <QCoro/QCoroSignal>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// Least available width for the filter bar in one row, even when its parts would fit in less.
// placeFilterBar() measures the screen less 48 px, so one row starts at a screen width of 1028 at
// the earliest.
constexpr int kOneRowFrom = 980;
// The search field's width in one row.
constexpr int kSearchWidth = 340;
// How many cards one call of buildMoreCards() adds at most.
constexpr int kCardsPerStep = 20;

} // namespace

// Builds the widgets first, then connects changed, then draws once and starts the view model.
// rebuild() reads nearly every member set here, so it must not run before they exist.
PregledServisDokumenataScreen::PregledServisDokumenataScreen(ServisApi &api, Preferences &prefs,
                                                             UserActivityLogger &logger, FileOpener opener,
                                                             QWidget *parent)
    : QWidget(parent), m_api(api), m_prefs(prefs), m_opener(givenOrDesktop(std::move(opener)))
{
    // The view model gets the screen twice: as the PregledServisaUi it calls back and as its
    // QObject parent.
    setObjectName(QStringLiteral("PregledServisDokumenataScreen"));
    m_vm = new PregledServisaVM(api, prefs, &logger, m_opener, this, this);
    // The callbacks below hold this pointer and test it first, so one that fires after the screen
    // has gone does nothing.
    QPointer<PregledServisDokumenataScreen> self(this);

    m_sort = new NeuIconAction(QStringLiteral("sort"), QStringLiteral("Sortiraj"), [self] {
        if (self)
            self->_showSortMenu();
    });
    m_refresh = new NeuIconAction(QStringLiteral("refresh"), QStringLiteral("Osvježi"), [self] {
        if (self)
            tesmor::fireAndForget(self->m_vm->fetch(), "service list refresh");
    });
    TesmorNeuAppBar::Params bar;
    bar.title = QStringLiteral("Servisni dokumenti");
    bar.icon = QStringLiteral("home_repair_service");
    bar.actions = {m_sort, m_refresh};

    auto *body = new QWidget;
    auto *bv = new QVBoxLayout(body);
    bv->setContentsMargins(12, 8, 12, 8);
    bv->setSpacing(10);

    NeuFieldParams fp;
    fp.label = QStringLiteral("Pretraga (ime, tel, serijski, uređaj)");
    fp.icon = QStringLiteral("search");
    fp.dense = true;
    // The text only goes to the view model here; the list changes when the model reports back
    // through changed.
    fp.onChanged = [self](const QString &t) {
        if (self)
            self->m_vm->setSearchText(t);
    };
    m_search = new NeuSearchField(fp);
    m_search->setObjectName(QStringLiteral("servisSearch"));
    // Makes one filter chip. A tap flips the view model's switch and leaves the chip's look alone;
    // rebuild() sets the selected state from the model, so the two cannot drift apart.
    auto chip = [this, self](const QString &label, const QString &icon, std::function<void()> flip) {
        TesmorMetricChipParams p;
        p.label = label;
        p.icon = icon;
        p.color = TesmorTokens::accent(this);
        p.radius = 10;
        p.onTap = [self, flip] {
            if (self)
                flip();
        };
        auto *c = new TesmorMetricChip(p);
        // Keeps the layout from squeezing the chip below the width its label and icon ask for.
        c->setMinimumWidth(c->sizeHint().width());
        return c;
    };
    // flip captures a bare this. That holds because the chip's onTap tests self before it calls
    // flip.
    m_pdfChip = chip(QStringLiteral("Samo s PDF-om"), QStringLiteral("picture_as_pdf"), [this] { m_vm->toggleOnlyWithPdf(); });
    m_warrantyChip = chip(QStringLiteral("Samo u garanciji"), QStringLiteral("verified_user"),
                          [this] { m_vm->toggleOnlyInWarranty(); });
    m_chipsRow = new QWidget;
    auto *cr = new QHBoxLayout(m_chipsRow);
    cr->setContentsMargins(0, 0, 0, 0);
    cr->setSpacing(8);
    cr->addWidget(m_pdfChip);
    cr->addWidget(m_warrantyChip);
    // A lasting holder for the period pill. rebuild() replaces the pill inside it, while the grid
    // keeps pointing at the same slot.
    m_pillSlot = new QWidget;
    auto *ps = new QVBoxLayout(m_pillSlot);
    ps->setContentsMargins(0, 0, 0, 0);
    m_range = new NeuIconAction(QStringLiteral("date_range"), QStringLiteral("Odaberi razdoblje"), [self] {
        if (self)
            tesmor::fireAndForget(self->_pickRange(), "service list period");
    });
    m_clear = new NeuIconAction(QStringLiteral("clear"), QStringLiteral("Očisti filtere"), [self] {
        if (self)
            self->m_vm->clearFilters();
    });
    m_buttonsRow = new QWidget;
    auto *br = new QHBoxLayout(m_buttonsRow);
    br->setContentsMargins(0, 0, 0, 0);
    br->setSpacing(8);
    br->addStretch(1);
    br->addWidget(m_range);
    br->addWidget(m_clear);
    m_filterHost = new QWidget;
    m_filterGrid = new QGridLayout(m_filterHost);
    m_filterGrid->setContentsMargins(0, 0, 0, 0);
    m_filterGrid->setHorizontalSpacing(10);
    m_filterGrid->setVerticalSpacing(8);
    bv->addWidget(dsSurface(m_filterHost, QMargins(12, 10, 12, 10), [](const QWidget *w) {
        return dsStyle(w, 2, 0.65, 0.25, 14, neuBase(w), TesmorTokens::stroke(w));
    }));

    auto *contentHost = new QWidget;
    m_content = new QStackedLayout(contentHost);
    // The order in which pages are added is their index: spinner 0, empty list 1, list 2, no user
    // 3, failure 4. rebuild() and contentIndex() use these numbers, so a page put in between would
    // shift those after it.
    m_content->addWidget(servis_ui::centred(new DsSpinner(42)));
    m_content->addWidget(servis_ui::emptyState(QStringLiteral("Nema pronađenih dokumenata"),
                                               QStringLiteral("Pokušaj promijeniti filtere ili osvježiti podatke."),
                                               QStringLiteral("folder_off")));
    auto *listBox = new QWidget;
    m_list = new QVBoxLayout(listBox);
    m_list->setContentsMargins(2, 0, 6, 0);
    m_list->setSpacing(12);
    // This stretch stays the last item and keeps a short list at the top; cards are inserted
    // before it.
    m_list->addStretch(1);
    m_scroll = servis_ui::plainScroll(listBox);
    m_scroll->setObjectName(QStringLiteral("servisScroll"));
    // With a maximum of 2000, scrolling to 1600 or beyond adds the next step. New cards make the
    // page longer, so the maximum grows and the threshold moves down with it.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [self](int value) {
        // Cards are built as they come near the visible part.
        if (self && value >= self->m_scroll->verticalScrollBar()->maximum() - 400)
            self->buildMoreCards();
    });
    m_content->addWidget(m_scroll);
    m_content->addWidget(servis_ui::emptyState(QStringLiteral("Nema korisnika"),
                                               QStringLiteral("Nedostaje user_id u aplikaciji."),
                                               QStringLiteral("lock")));
    m_failure = new ListLoadFailure([self] {
        if (self)
            tesmor::fireAndForget(self->m_vm->fetch(), "service list again");
    });
    m_content->addWidget(m_failure);
    bv->addWidget(contentHost, 1);

    auto *shell = servis_ui::shell(new TesmorNeuAppBar(bar), body);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(shell);

    connect(m_vm, &PregledServisaVM::changed, this, [self] {
        if (self)
            self->rebuild();
    });
    // Comes before placeFilterBar(), because it creates m_pill, whose width the bar's layout takes
    // into account.
    rebuild();
    placeFilterBar();
    // Started after the connection above, so changes reported by the first load reach rebuild().
    tesmor::fireAndForget(m_vm->start(), "service list start");
}

// dispose() is called from the screen's own destructor, while its members and child widgets still
// exist.
PregledServisDokumenataScreen::~PregledServisDokumenataScreen() { m_vm->dispose(); }

int PregledServisDokumenataScreen::contentIndex() const { return m_content->currentIndex(); }

QString PregledServisDokumenataScreen::periodText() const { return m_vm->periodText(); }

// m_cards holds guarded pointers that turn null when a card is deleted, so the null ones are left
// out.
QList<NeuServisDocCard *> PregledServisDokumenataScreen::cards() const
{
    QList<NeuServisDocCard *> out;
    for (const auto &c : m_cards)
        if (c)
            out << c;
    return out;
}

void PregledServisDokumenataScreen::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    placeFilterBar();
}

// Picks the number of rows from the measured widths and moves the widgets in the grid only when
// that number changes. It runs on each resize and whenever the period pill is replaced.
void PregledServisDokumenataScreen::placeFilterBar()
{
    // The screen's width less its margins and the bar's padding: the bar's
    // own width cannot be narrower than what its rows hold.
    const int available = width() - 48;
    const int spacing = m_filterGrid->horizontalSpacing();
    // The search field counts with its one-row width of 340 instead of its present size. If the
    // parts need 900, a screen 1100 wide has 1052 available, which passes max(980, 900) and gives
    // one row. At 900 wide, 852 remain, and the chips with the period decide between the other two
    // layouts.
    const int oneRowNeeds = rowWidthNeeded({kSearchWidth, m_chipsRow, m_pill, m_buttonsRow}, spacing);
    const int chipsAndPeriod = rowWidthNeeded({m_chipsRow, m_pill}, spacing);
    // 2: one row; 1: the search with the buttons, the chips with the
    // period under them; 0: the period on a row of its own as well.
    const int rows = available >= std::max(kOneRowFrom, oneRowNeeds) ? 2 : available >= chipsAndPeriod ? 1 : 0;
    // m_filterRows starts at -1, which no layout uses, so the first call is never skipped.
    if (rows == m_filterRows)
        return;
    m_filterRows = rows;
    // removeWidget takes the widgets out of their cells without deleting them, so the same ones
    // can be placed again.
    for (QWidget *w : {static_cast<QWidget *>(m_search), m_chipsRow, m_pillSlot, m_buttonsRow})
        m_filterGrid->removeWidget(w);
    // One row stretches column 2 and the others column 1. A stretch left over from the previous
    // layout would share the spare width with the wrong column.
    for (int c = 0; c < 4; ++c)
        m_filterGrid->setColumnStretch(c, 0);
    if (rows == 2) {
        m_search->setFixedWidth(kSearchWidth);
        m_filterGrid->addWidget(m_search, 0, 0);
        m_filterGrid->addWidget(m_chipsRow, 0, 1, Qt::AlignVCenter);
        m_filterGrid->addWidget(m_pillSlot, 0, 2);
        m_filterGrid->addWidget(m_buttonsRow, 0, 3);
        // The period's column takes the spare width, which pushes the buttons to the right edge.
        m_filterGrid->setColumnStretch(2, 1);
        return;
    }
    // Undoes setFixedWidth of the one-row layout, which pins both the minimum and the maximum.
    m_search->setMinimumWidth(0);
    m_search->setMaximumWidth(QWIDGETSIZE_MAX);
    // The buttons end the search's row, so the list keeps the height a
    // further row would take.
    m_filterGrid->addWidget(m_search, 0, 0, 1, 2);
    m_filterGrid->addWidget(m_buttonsRow, 0, 2, Qt::AlignBottom);
    m_filterGrid->addWidget(m_chipsRow, 1, 0, Qt::AlignLeft | Qt::AlignVCenter);
    // The period shares the chips' row over columns 1 and 2, or takes a third row across the three
    // columns.
    if (rows == 1)
        m_filterGrid->addWidget(m_pillSlot, 1, 1, 1, 2);
    else
        m_filterGrid->addWidget(m_pillSlot, 2, 0, 1, 3);
    // Column 1 lies under the search field but not under the buttons, so the spare width goes to
    // the search.
    m_filterGrid->setColumnStretch(1, 1);
}

// Brings the widgets in line with the view model. It runs on each changed signal, so chips, search
// text and pill are compared with what they show and touched only where they differ.
void PregledServisDokumenataScreen::rebuild()
{
    for (auto [c, on] : {std::pair{m_pdfChip, m_vm->onlyWithPdf()}, std::pair{m_warrantyChip, m_vm->onlyInWarranty()}}) {
        TesmorMetricChipParams p = c->params();
        if (p.selected != on) {
            p.selected = on;
            c->setParams(p);
        }
    }
    // Emptied by "Očisti filtere": setText is no keystroke and fetches nothing.
    if (m_search->text() != m_vm->searchText())
        m_search->setText(m_vm->searchText());
    const QString period = m_vm->periodText();
    // The first call has no pill yet and makes one even if the period text is empty. Later calls
    // make a new pill only for a new text.
    if (!m_pill || period != m_shownPeriod) {
        m_shownPeriod = period;
        if (m_pill)
            m_pill->deleteLater();
        NeuInfoPill::Params p;
        p.rows = {InfoRow{QStringLiteral("Razdoblje"), period, false}};
        p.icon = QStringLiteral("date_range");
        m_pill = new NeuInfoPill(p);
        m_pill->setObjectName(QStringLiteral("periodPill"));
        m_pillSlot->layout()->addWidget(m_pill);
        // A longer period may no longer fit beside the rest.
        placeFilterBar();
    }
    rebuildCards();
    m_failure->setText(m_vm->loadError().value_or(QString()));
    // Pages: spinner, empty state, list, no user, failure.
    const int page = m_vm->userId() <= 0 && !m_vm->loading()
                         ? 3
                         : listPage(listShows(m_vm->loading(), m_vm->loadError(), m_vm->rows().isEmpty()), 0, 4, 1, 2);
    // The no-user page waits until loading has ended and then goes before an error or an empty
    // list. In the other cases listShows picks between spinner, failure, empty state and list.
    m_content->setCurrentIndex(page);
}

// Keeps the present cards while the ids come in the same order. Shown ids 7, 5 against new ids 7,
// 5 change nothing; 5, 7 or 7, 5, 3 drop the cards and build the first step anew.
void PregledServisDokumenataScreen::rebuildCards()
{
    const QList<ServisForm> &rows = m_vm->rows();
    bool same = rows.size() == m_shownRows.size();
    for (qsizetype i = 0; same && i < rows.size(); ++i)
        same = rows[i].id == m_shownRows[i].id;
    if (!same) {
        // deleteLater, because the change may come out of a card's own action, and that card must
        // live until its callback returns. Until then the old cards stay in m_list, and the new
        // ones are inserted before them from index 0.
        for (const auto &c : m_cards)
            if (c)
                c->deleteLater();
        m_cards.clear();
        // Copied before building, since buildMoreCards() takes its rows from m_shownRows.
        m_shownRows = rows;
        buildMoreCards();
    }
    // The busy state is not part of the id comparison, so it is checked for the built cards even
    // when the list stays.
    for (const auto &c : m_cards)
        if (c && c->busy() != m_vm->deleting(c->form().id))
            c->setBusy(m_vm->deleting(c->form().id));
}

// Continues where the last call stopped: the size of m_cards is the index of the next row to
// build. With 45 rows the calls build 0 to 19, 20 to 39 and 40 to 44, and a further call does
// nothing. Entries must therefore not be taken out of m_cards one by one.
void PregledServisDokumenataScreen::buildMoreCards()
{
    QPointer<PregledServisDokumenataScreen> self(this);
    const qsizetype until = std::min<qsizetype>(m_shownRows.size(), m_cards.size() + kCardsPerStep);
    for (qsizetype i = m_cards.size(); i < until; ++i) {
        // A copy of its own, which the three actions capture; m_shownRows may be replaced while
        // the card still lives.
        const ServisForm row = m_shownRows[i];
        NeuServisDocCard::Actions a;
        a.details = [self, row] {
            if (self)
                tesmor::fireAndForget(self->m_vm->openDetails(row), "service details");
        };
        a.pdf = [self, row] {
            if (self)
                tesmor::fireAndForget(self->m_vm->openPdf(row), "service list PDF");
        };
        a.remove = [self, row] {
            if (self)
                tesmor::fireAndForget(self->m_vm->deleteRow(row), "service delete");
        };
        auto *card = new NeuServisDocCard(row, a, m_vm->deleting(row.id));
        // Row index and layout position are the same, which keeps the cards in the rows' order and
        // ahead of the closing stretch.
        m_list->insertWidget(int(i), card);
        m_cards << card;
    }
}

void PregledServisDokumenataScreen::_showSortMenu()
{
    QPointer<PregledServisDokumenataScreen> self(this);
    const QList<NeuPopupMenu::Item> items{
        {QStringLiteral("datum"), QStringLiteral("Po datumu"), QStringLiteral("calendar_today"), std::nullopt},
        {QStringLiteral("uredaj"), QStringLiteral("Po uređaju"), QStringLiteral("precision_manufacturing"), std::nullopt},
        {QStringLiteral("korisnik"), QStringLiteral("Po korisniku"), QStringLiteral("person"), std::nullopt}};
    // The callback gets the item's key, such as "datum", not its label, so the keys here have to
    // be ones setSortKey knows.
    NeuPopupMenu::openBelow(m_sort, items, [self](const QString &key) {
        if (self)
            self->m_vm->setSortKey(key);
    });
}

// Opens the range picker on the view model's initial range and passes the chosen days back without
// their time of day.
QCoro::Task<void> PregledServisDokumenataScreen::_pickRange()
{
    QPointer<PregledServisDokumenataScreen> self(this);
    const QDate today = QDate::currentDate();
    const auto [from, to] = m_vm->initialRange(today);
    const tesmor::DateRange initial{QDateTime(from, QTime(0, 0)), QDateTime(to, QTime(0, 0))};
    const QDateTime first(PregledServisaVM::pickerFirstDate(), QTime(0, 0));
    const QDateTime last(PregledServisaVM::pickerLastDate(today), QTime(0, 0));
    const std::optional<tesmor::DateRange> range = co_await showTesmorNeuDateRangePicker(this, first, initial, last);
    // The screen may have gone while the picker was open, so self is tested before m_vm is used.
    // An empty range means nothing was chosen, and the period stays.
    if (!self || !range)
        co_return;
    m_vm->setPeriod(range->start.date(), range->end.date());
}

void PregledServisDokumenataScreen::showSnack(const QString &message, ServisSnack kind)
{
    showNeuSnackBar(this, message, servis_ui::snackType(kind));
}

// The dialog's answer is passed on as it is, so the caller also has to handle an empty one.
QCoro::Task<std::optional<bool>> PregledServisDokumenataScreen::confirmDelete(QString label)
{
    const QString message = QStringLiteral("Obrisati dokument \"%1\"?\nAko postoji PDF, pokusat cu obrisati i njega.").arg(label);
    co_return co_await TesmorNeuConfirmDialog::show(this, QStringLiteral("Potvrda brisanja"), message);
}

// Pushes a details page and finishes only after that page has been destroyed, so the caller can go
// on with work that must wait for the return. Without a page stack it finishes at once and shows
// nothing.
QCoro::Task<void> PregledServisDokumenataScreen::showDetails(qint64 id)
{
    PageStack *stack = PageStack::of(this);
    if (!stack)
        co_return;
    auto *page = new ServisDokumentDetaljiScreen(m_api, m_prefs, m_vm->userId(), id, m_opener);
    // Said once the page has gone, outside its destructor.
    QPointer<PregledServisDokumenataScreen> self(this);
    // The screen is the connection's context, so nothing is called if it goes before the page
    // does.
    connect(page, &QObject::destroyed, this, [self] {
        QMetaObject::invokeMethod(
            self, [self] {
                if (self)
                    emit self->detailsClosed();
            },
            Qt::QueuedConnection);
    });
    stack->push(page);
    // The signal is emitted from a queued call, so it cannot come before this wait has begun.
    co_await qCoro(this, &PregledServisDokumenataScreen::detailsClosed);
}
