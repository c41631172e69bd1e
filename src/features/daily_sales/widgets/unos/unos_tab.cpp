/*
 * Lays out the five cards of the takings page and connects them to the view model.
 * UnosTabResponsive makes the cards once and moves them between two arrangements as its width
 * changes: one scrolling column, or two columns that scroll separately. Its sync() carries the
 * view model's state into the cards and hands them callbacks that lead back to it, so it has to
 * run again when that state changes. Saving, sending and changing the day run as coroutines that
 * the callbacks start without waiting, which is why sync() gives those callbacks guarded pointers.
 */
#include "features/daily_sales/widgets/unos/unos_tab.h"
#include "app/widgets/focus_in_view.h"

#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_progress_indeterminate.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/tesmor_date_pickers.h"
#include "features/daily_sales/vm/daily_sales_vm.h"
#include "features/daily_sales/widgets/unos/daily_summary_card.h"
#include "features/daily_sales/widgets/unos/date_shift_card.h"
#include "features/daily_sales/widgets/unos/email_recipients_card.h"
#include "features/daily_sales/widgets/unos/money_cell.h"
#include "features/daily_sales/widgets/unos/unos_prodaje_card.h"
#include "features/daily_sales/widgets/unos/visitors_card.h"
#include "utils/coro_utils.h"
#include "utils/date_range.h"

#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {
// The design system's date dialog over the window, in whole days.
QCoro::Task<std::optional<QDate>> pickDay(QPointer<QWidget> context, QDate first, QDate initial, QDate last)
{
    // The dialog works in date and time, so the days go in as midnight and only the date of the
    // answer is used. An empty answer is passed on as no day chosen.
    const QDateTime firstAt(first, QTime(0, 0));
    const QDateTime initialAt(initial, QTime(0, 0));
    const QDateTime lastAt(last, QTime(0, 0));
    QCoro::Task<std::optional<QDateTime>> asking = showTesmorNeuDatePicker(context.data(), firstAt, initialAt, lastAt);
    const std::optional<QDateTime> picked = co_await asking;
    if (!picked)
        co_return std::nullopt;
    co_return picked->date();
}

QScrollArea *makeScroll(QWidget *content)
{
    auto *s = new QScrollArea;
    s->setFrameShape(QFrame::NoFrame);
    s->setWidgetResizable(true);
    s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The style sheet below finds the content by this name. QScrollArea::setWidget() switches on
    // the content's background filling, so without the matching rule it would cover what lies
    // behind the page.
    content->setObjectName(QStringLiteral("UnosContent"));
    s->setWidget(content);
    s->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; } QWidget#UnosContent { background: transparent; }"));
    return s;
}
// "Pošalji": the report goes out and, once the server has taken it, the
// screen says so (a failure shows as the screen's error). The same report
// pressed again after it went out is asked about first: a second click a
// moment later must not mail everyone twice, a deliberate resend still can.
QCoro::Task<void> sendAndTell(QPointer<DailySalesVM> vm, QPointer<QWidget> where)
{
    // Both pointers are taken by value, so they live in the coroutine's frame, and they are tested
    // again after each wait because the page or the view model may go away meanwhile.
    if (!vm)
        co_return;
    if (const std::optional<QDateTime> at = vm->sameReportSentAt()) {
        // With no widget left to ask over, a repeated report is not sent at all.
        if (!where)
            co_return;
        const QString day = tesmor::formatDateHr(vm->selectedDate().date());
        const std::optional<bool> again = co_await showNeuConfirmDialog(
            where, QStringLiteral("Izvještaj je već poslan"),
            QStringLiteral("Izvještaj za %1 s istim podacima poslan je u %2 na iste adrese. Pošalji ga ponovno?")
                .arg(day, at->toString(QStringLiteral("HH:mm"))),
            QStringLiteral("Pošalji ponovno"));
        // A dialog closed without an answer counts as a refusal, the same as an explicit no.
        if (!vm || !again.value_or(false))
            co_return;
    }
    const bool sent = co_await vm->sendEmailReport();
    if (sent && where)
        showNeuSnackBar(where, QStringLiteral("Izvještaj je poslan."), NeuSnackType::success, 4000);
}

} // namespace

// ---------------------------------------------------------------- stacked

UnosTab::UnosTab(QWidget *parent) : QScrollArea(parent), m_content(new QWidget)
{
    setObjectName(QStringLiteral("UnosTab"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content->setObjectName(QStringLiteral("UnosContent"));
    setWidget(m_content);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; } QWidget#UnosContent { background: transparent; }"));
    auto *col = new QVBoxLayout(m_content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    m_spinner = new NeuProgressIndeterminate;
    m_spinner->setFixedHeight(6);
    m_spinner->hide();
    col->addWidget(m_spinner);
}

// Meant to be called once for each instance: it appends the cards and a final stretch below the
// spinner, and a second call would append another set. Adding a card to the layout also makes it a
// child of the content widget.
void UnosTab::take(const UnosCards &cards)
{
    auto *col = static_cast<QVBoxLayout *>(m_content->layout());
    col->addWidget(cards.date);
    col->addWidget(cards.sales);
    // A plain QBoxLayout, because arrangePair() turns its direction later.
    m_pair = new QBoxLayout(QBoxLayout::LeftToRight);
    m_pair->setSpacing(12);
    m_pair->addWidget(cards.visitors, 1);
    m_pair->addWidget(cards.summary, 1);
    // Has to be filled before arrangePair(), which measures these cards.
    m_pairCards = {cards.visitors, cards.summary};
    col->addLayout(m_pair);
    arrangePair();
    col->addWidget(cards.recipients);
    col->addStretch(1);
}

void UnosTab::arrangePair()
{
    // Resize events can arrive before take() has supplied the cards.
    if (!m_pair)
        return;
    // Side by side only while both cards get the width their texts need;
    // otherwise one under the other, so that nothing is cut.
    // The two share the row equally, so each half must hold the wider card.
    const int needed = 2 * std::max(m_pairCards[0]->sizeHint().width(), m_pairCards[1]->sizeHint().width()) +
                       m_pair->spacing();
    // With size hints of 300 and 340 and a spacing of 12, needed is 2 * 340 + 12 = 692, so a
    // viewport of 691 puts the cards one under the other. The viewport's width is used because it
    // leaves out the vertical scroll bar.
    const bool sideBySide = viewport()->width() >= needed;
    m_pair->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Side by side, top alignment lets the shorter card keep its own height instead of being
    // stretched to its neighbour's. Stacked, the alignment is cleared so that each card fills its
    // place.
    for (QWidget *card : m_pairCards)
        m_pair->setAlignment(card, sideBySide ? Qt::AlignTop : Qt::Alignment());
}

void UnosTab::resizeEvent(QResizeEvent *e)
{
    QScrollArea::resizeEvent(e);
    arrangePair();
}

void UnosTab::setRefreshing(bool refreshing)
{
    // Besides driving the spinner, the flag keeps wheelEvent() from starting a second refresh.
    m_refreshing = refreshing;
    m_spinner->setVisible(refreshing);
}

void UnosTab::wheelEvent(QWheelEvent *e)
{
    // At the top, turning on upwards is the desktop's pull-down.
    if (verticalScrollBar()->value() == verticalScrollBar()->minimum() && e->angleDelta().y() > 0) {
        // A usual wheel notch reports 120, so three notches upwards at the top reach 360 and start
        // the refresh. Any other wheel event, such as a turn downwards or one while scrolled down,
        // starts the count afresh. Content too short to scroll is always at its top, so the pull
        // works there as well.
        m_pull += e->angleDelta().y();
        if (m_pull >= 360 && !m_refreshing && m_refresh) {
            m_pull = 0;
            // A copy is run, so the action stays alive even if m_refresh is replaced during the
            // call.
            auto refresh = m_refresh;
            refresh();
        }
    } else {
        m_pull = 0;
    }
    QScrollArea::wheelEvent(e);
}

// ---------------------------------------------------------------- desktop

UnosTabDesktop::UnosTabDesktop(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("UnosTabDesktop"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *l = new QWidget;
    auto *lc = new QVBoxLayout(l);
    lc->setContentsMargins(0, 0, 0, 0);
    lc->setSpacing(12);
    auto *r = new QWidget;
    auto *rc = new QVBoxLayout(r);
    rc->setContentsMargins(0, 0, 0, 0);
    rc->setSpacing(12);
    m_left = makeScroll(l);
    m_right = makeScroll(r);
    // The right column keeps its width, and the left one takes the rest through its stretch of 1.
    m_right->setFixedWidth(420);
    // Both columns show their scroll thumb at all times.
    m_left->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_right->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    row->addWidget(m_left, 1);
    row->addWidget(m_right);
}

// Like the stacked version, meant for one call per instance, as the cards and stretches are
// appended. The casts rely on the vertical layouts that the constructor gave both columns.
void UnosTabDesktop::take(const UnosCards &cards)
{
    auto *lc = static_cast<QVBoxLayout *>(m_left->widget()->layout());
    lc->addWidget(cards.date);
    lc->addWidget(cards.sales);
    lc->addStretch(1);
    auto *rc = static_cast<QVBoxLayout *>(m_right->widget()->layout());
    rc->addWidget(cards.visitors);
    rc->addWidget(cards.summary);
    rc->addWidget(cards.recipients);
    rc->addStretch(1);
}

// ---------------------------------------------------------------- responsive

UnosTabResponsive::UnosTabResponsive(const leave_guard::GuardedPage &form, DailySalesVM *vm, QWidget *parent)
    : QWidget(parent), m_vm(vm)
{
    setObjectName(QStringLiteral("UnosTabResponsive"));
    // The cards are made without a parent; arrange() below adopts them. They live as long as this
    // widget, so their contents survive a change of arrangement.
    m_cards.date = new DateShiftCard;
    m_cards.sales = new UnosProdajeCard(form);
    m_cards.visitors = new VisitorsCard(vm);
    m_cards.summary = new DailySummaryCard(vm);
    m_cards.recipients = new EmailRecipientsCard(vm);
    m_stack = new QStackedLayout(this);
    // arrange() removes and deletes the pair it finds, so a first pair has to exist before it is
    // called.
    m_stacked = new UnosTab;
    m_desktop = new UnosTabDesktop;
    m_stack->addWidget(m_stacked);
    m_stack->addWidget(m_desktop);
    QPointer<UnosTabResponsive> self(this);
    m_stacked->setRefreshAction([self] {
        if (!self || !self->m_vm || self->m_vm->busy())
            return;
        self->m_pullRefreshing = true;
        self->m_stacked->setRefreshing(true);
        tesmor::fireAndForget(self->m_vm->refresh(false), "daily sales: refresh");
    });
    arrange(false);
    // Fills the cards at once, so that they show the view model's state without waiting for its
    // next change.
    sync();
}

void UnosTabResponsive::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // The width comes from the event, and the cards are moved only when the answer changes, so
    // ordinary resizing within one arrangement leaves them where they are.
    const bool desktop = desktopFor(e->size().width());
    if (desktop != m_desktopShown)
        arrange(desktop);
}

void UnosTabResponsive::arrange(bool desktop)
{
    // Take the cards out of whichever arrangement holds them, then put them
    // into the other; the arrangements' scaffolding is rebuilt.
    for (QWidget *w : {static_cast<QWidget *>(m_cards.date), static_cast<QWidget *>(m_cards.sales),
                       static_cast<QWidget *>(m_cards.visitors), static_cast<QWidget *>(m_cards.summary),
                       static_cast<QWidget *>(m_cards.recipients)})
        w->setParent(this);
    // By now the cards belong to this widget and not to the old arrangements, so deleting those
    // further down cannot take the cards with them.
    auto *oldStacked = m_stacked;
    auto *oldDesktop = m_desktop;
    m_stacked = new UnosTab;
    m_desktop = new UnosTabDesktop;
    // A new UnosTab has no refresh action, so it is set again on each rebuild.
    m_stacked->setRefreshAction([this] {
        if (!m_vm || m_vm->busy())
            return;
        // The mark and the spinner are set before the refresh starts, since a coroutine may run
        // its first part within the call itself.
        m_pullRefreshing = true;
        m_stacked->setRefreshing(true);
        tesmor::fireAndForget(m_vm->refresh(false), "daily sales: refresh");
    });
    m_stack->addWidget(m_stacked);
    m_stack->addWidget(m_desktop);
    // The arrangement not shown stays empty, as a widget can have one parent only.
    if (desktop)
        m_desktop->take(m_cards);
    else
        m_stacked->take(m_cards);
    m_stack->setCurrentWidget(desktop ? static_cast<QWidget *>(m_desktop) : m_stacked);
    // setParent() hides a widget, so the cards have to be shown again after the move.
    for (QWidget *w : {static_cast<QWidget *>(m_cards.date), static_cast<QWidget *>(m_cards.sales),
                       static_cast<QWidget *>(m_cards.visitors), static_cast<QWidget *>(m_cards.summary),
                       static_cast<QWidget *>(m_cards.recipients)})
        w->show();
    m_stack->removeWidget(oldStacked);
    m_stack->removeWidget(oldDesktop);
    // Deletion waits for the event loop, so an event still being handled inside the old
    // arrangement can finish first.
    oldStacked->deleteLater();
    oldDesktop->deleteLater();
    m_desktopShown = desktop;
    m_arranged = true;
}

void UnosTabResponsive::sync()
{
    if (!m_vm)
        return;
    DailySalesVM *vm = m_vm;
    // The callbacks below are stored in the cards and outlive this call. Once the view model is
    // gone, they do nothing.
    QPointer<DailySalesVM> g(vm);
    QPointer<UnosTabResponsive> self(this);
    // The day chips stay active while busy.
    m_cards.date->setParams(
        vm->selectedDate(),
        [g] {
            if (g)
                tesmor::fireAndForget(g->prevDay(), "daily sales: prevDay");
        },
        [g] {
            if (g)
                tesmor::fireAndForget(g->nextDay(), "daily sales: nextDay");
        },
        [g, self] {
            if (!g)
                return;
            tesmor::fireAndForget(g->pickDate([self](QDate first, QDate initial, QDate last) -> QCoro::Task<std::optional<QDate>> {
                // Returns the task of pickDay() instead of awaiting it here. If this lambda were
                // itself a coroutine, it would reach its captured self through the lambda object
                // after the wait, when that object may be gone; pickDay() keeps its own copies of
                // its arguments.
                return pickDay(self.data(), first, initial, last);
            }), "daily sales: pickDate");
        });

    // Built afresh on each call, so the save and send actions stay absent unless they are set
    // below, and an absent action disables its button.
    UnosProdajeCard::Params p;
    p.form = vm->form();
    p.formTotals = vm->formTotals();
    p.saveState = vm->saveState();
    // The cells take no typing while anything runs; the buttons wait only for
    // a load of the day (a save or a mail under way is kept from a second
    // press by their shared work group).
    p.enabled = !vm->busy();
    if (!vm->loading()) {
        p.onSave = [g, self] {
            // The card's pressSave() has already committed the focused cell by the time this runs,
            // so the form asked for a refused cell includes the last edit. Pointing at that cell
            // does not stop the call to saveCurrent().
            if (!g)
                return;
            // A cell the save refuses is where the user goes on.
            if (const auto cell = g->form().refusedCell(); cell && self && self->cards().sales)
                pointAtField(self->cards().sales->cell(cell->first, cell->second));
            tesmor::fireAndForget(g->saveCurrent(), "daily sales: saveCurrent");
        };
        p.onSend = [g, self] {
            if (g)
                tesmor::fireAndForget(sendAndTell(g, QPointer<QWidget>(self.data())), "daily sales: sendEmailReport");
        };
    }
    // Called for every edit the user makes in a cell; onCommit below follows when the cell loses
    // the focus or Enter is pressed.
    p.onDraft = [g](Employee e, SalesType t, const tesmor::TypedAmount &typed) {
        if (g)
            g->onChangeDraft(e, t, typed);
    };
    p.onCommit = [g](Employee e, SalesType t, const tesmor::TypedAmount &typed) {
        if (g)
            g->onCommitValue(e, t, typed);
    };
    m_cards.sales->setParams(p);
    // The other three cards were given the view model when they were made and read it themselves,
    // so they need no params.
    m_cards.visitors->sync();
    m_cards.summary->sync();
    m_cards.recipients->sync();

    // Ends the spinner of a wheel refresh at the first sync() that finds the view model idle.
    // Loads started in other ways leave m_pullRefreshing unset and do not show it.
    if (m_pullRefreshing && !vm->busy()) {
        m_pullRefreshing = false;
        m_stacked->setRefreshing(false);
    }
}
