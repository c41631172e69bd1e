/*
 * Shows a list of orders next to, or above, the chosen order, where its status, note and
 * quantities can be changed and the order exported, deleted or turned into a supplier inquiry. The
 * view model holds all the data: widgets pass presses and typed text to it, its changed signal
 * calls refresh(), and refresh() redraws from it. Each of the two panes is rebuilt from scratch,
 * but only when a signature string made from the state it shows has changed. Pointers to fields in
 * the detail pane are therefore valid only until its next rebuild. Work that waits runs as
 * coroutines started with fireAndForget.
 */
#include "features/zaliha_i_narudzbe/screens/stock_orders_admin_screen.h"
#include "app/widgets/shared_press_work.h"
#include "utils/hr_format.h"
#include "app/widgets/leave_guard.h"
#include "app/widgets/list_load_failure.h"
#include "core/api/state/list_shows.h"
#include "app/widgets/file_chooser.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/clear_layout.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_spinner.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/ds_wrap.h"
#include "app/widgets/focus_in_view.h"
#include "app/widgets/help_action_button.h"
#include "app/widgets/neu_card.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_pill.h"
#include "app/widgets/tesmor_metric_chip.h"
#include "app/widgets/tesmor_paint_util.h"
#include "app/widgets/tesmor_pressable.h"
#include "app/widgets/tesmor_primary_button.h"
#include "app/widgets/tesmor_screen_shell.h"
#include "core/preferences.h"
#include "features/zaliha_i_narudzbe/screens/draft_submit_dialog.h"
#include "features/zaliha_i_narudzbe/screens/supplier_inquiry_dialog.h"
#include "features/zaliha_i_narudzbe/utils/order_admin_logic.h"
#include "features/zaliha_i_narudzbe/utils/stock_format.h"
#include "features/zaliha_i_narudzbe/vm/stock_orders_admin_vm.h"
#include "utils/coro_utils.h"
#include "utils/text_utils.h"

#include <QBoxLayout>
#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>

using order_admin::StatusTone;

namespace {

// Compared with the width of the whole screen in pixels: at 1100 the panes stand side by side, at
// 1099 they are stacked.
constexpr int kSideBySideFrom = 1100;
// The least height of an order shown under the list.
constexpr int kStackedDetailAtLeast = 320;

// Turns a status tone into a colour for the given widget's scheme. Three tones have fixed colours
// that are the same in each scheme; the others follow the scheme, so the widget is needed for the
// lookup.
QColor toneColor(const QWidget *w, StatusTone tone)
{
    const auto &s = tesmor::ui::scheme(w);
    switch (tone) {
    case StatusTone::primary:
        return s.primary;
    case StatusTone::secondary:
        return s.secondary;
    case StatusTone::received:
        return QColor(0x00B0FF);
    case StatusTone::tertiary:
        // A scheme may leave its tertiary colour unset, which shows as an invalid QColor;
        // secondary then takes its place.
        return s.tertiary.isValid() ? s.tertiary : s.secondary;
    case StatusTone::accepted:
        return QColor(0x00C853);
    case StatusTone::rejected:
        return QColor(0xD50000);
    }
    // Reached only if the value is none of the enumerators, for example after a cast from a
    // number; it also gives every path a return value.
    return s.primary;
}

// Captures the tone, not a finished colour, so the lookup happens each time the function is called
// and uses the scheme of the widget passed in then.
ColorFn toneFn(StatusTone tone)
{
    return [tone](const QWidget *w) { return toneColor(w, tone); };
}

// Shared by the list entry and the detail header, so both show an order's totals in the same form.
QString totalsLine(const OrderAdminListItem &o)
{
    return stock_format::qty(double(o.totalLines)) + QStringLiteral(" linija • ") + stock_format::qty(double(o.totalQty)) +
           QStringLiteral(" kom • ") + stock_format::money(o.totalValue);
}

// Wraps content in a frameless scroll area that paints no background of its own. The returned area
// has no parent yet, so the caller has to put it in a layout; the content belongs to the area from
// setWidget on.
QScrollArea *transparentScroll(QWidget *content)
{
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    // The soft background shows through, as around the cards.
    if (content->objectName().isEmpty())
        content->setObjectName(QStringLiteral("ScrollContent"));
    // The rule selects by object name, so it reaches this one widget and not the cards inside it.
    // That is why a nameless content widget is given a name first; without one the selector would
    // match nothing.
    content->setStyleSheet(QStringLiteral("#%1 { background: transparent; }").arg(content->objectName()));
    scroll->setWidget(content);
    return scroll;
}

DsText *muted(const QString &text, double size = 12.5)
{
    auto *t = new DsText(text, size, 500, onSurface(185, 165));
    t->setMaxLines(3);
    return t;
}

// One order of the list: the status bar at its left, the id with its status,
// the totals and who made and changed it; a press, Space or Enter selects it.
class OrderEntry : public TesmorPressable
{
public:
    // The height is fixed here from the same two conditions that paintEvent uses to draw its
    // optional lines, so both places must change together. With neither name there are 2 lines and
    // a height of 22 + 2 * 22 = 66; with one name it is 88, with both 110.
    OrderEntry(OrderAdminListItem item, bool selected, std::function<void()> onTap)
        : m_item(std::move(item)), m_selected(selected)
    {
        setObjectName(QStringLiteral("OrderEntry"));
        int lines = 2;
        lines += m_item.createdByName && !m_item.createdByName->isEmpty();
        lines += m_item.lastModifiedByName && !m_item.lastModifiedByName->isEmpty();
        setFixedHeight(22 + lines * 22);
        // The texts are painted, not held in child labels, so a screen reader gets the order's
        // number only from this name.
        setAccessibleName(QStringLiteral("Narudžba #%1").arg(m_item.id));
        // Tab reaches it; a click chooses without taking the keyboard there.
        setTakesFocus(true, false);
        setOnPressed(std::move(onTap));
    }
    qint64 orderId() const { return m_item.id; }

protected:
    // Paints from the back to the front: card, status bar, title, status pill, then the text
    // lines. The running y moves down 24 after the title and 22 after each further line, which has
    // to stay within the height fixed in the constructor. With both names the last line runs from
    // 80 - 1 = 79 to 99 in a height of 110.
    void paintEvent(QPaintEvent *) override
    {
        using namespace tesmor::ui;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor c = toneColor(this, order_admin::statusTone(m_item.status));
        // Drawn one pixel inside the widget, so the outline of the rounded card is not cut off at
        // the edge.
        const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(QPen(TesmorTokens::stroke(this), 1));
        p.setBrush(m_selected ? TesmorTokens::tint(this, secondary(this), 46, 34) : TesmorTokens::surface(this));
        p.drawRoundedRect(card, 14, 14);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        // The bar is 5 wide and its corner radius is half of that, which gives it fully round
        // ends.
        p.drawRoundedRect(QRectF(card.left() + 8, card.top() + 10, 5, card.height() - 20), 2.5, 2.5);
        // Text starts 24 in from the card's edge, clear of the bar that ends at 8 + 5 = 13, and
        // the 36 taken from the width leaves 12 free at the right. A card 412 wide thus gives 376
        // for text.
        const double x = card.left() + 24, w = card.width() - 36;
        double y = card.top() + 10;
        const QFont title = typeface(14.5, 700);
        const QString head = QStringLiteral("Narudžba #%1").arg(m_item.id);
        drawElided(p, QRectF(x, y, w, 22), head, title, TesmorTokens::text(this));
        const QString label = order_admin::statusLabel(m_item.status);
        const QFont pillFont = typeface(11.5, 700);
        // The 18 extra pixels are room for 9 on each side of the label.
        const double pw = textWidth(label, pillFont) + 18;
        const QRectF pill(x + textWidth(head, title) + 10, y + 1, pw, 20);
        p.setBrush(TesmorTokens::tint(this, c, 46, 34));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(pill, 10, 10);
        // The text box gives up 9 at the left but only 4 at the right, so it is 5 pixels wider
        // than the measured label and a small rounding difference does not elide it.
        drawElided(p, pill.adjusted(9, 0, -4, 0), label, pillFont, c);
        y += 24;
        const QFont small = typeface(12.5, 500);
        const QColor mutedColor = TesmorTokens::textMuted(this);
        drawElided(p, QRectF(x, y, w, 20), totalsLine(m_item), small, mutedColor);
        y += 22;
        if (m_item.createdByName && !m_item.createdByName->isEmpty()) {
            drawElided(p, QRectF(x, y, w, 20), QStringLiteral("Kreirao: ") + *m_item.createdByName, small, mutedColor);
            y += 22;
        }
        if (m_item.lastModifiedByName && !m_item.lastModifiedByName->isEmpty())
            drawElided(p, QRectF(x, y, w, 20),
                       QStringLiteral("Zadnja izmjena: ") + *m_item.lastModifiedByName + QStringLiteral(" • ") +
                           order_admin::fmtHrDateSmart(m_item.lastModifiedAt),
                       small, mutedColor);
    }

private:
    OrderAdminListItem m_item;
    bool m_selected;
};

// The order whose entry has the keyboard's focus, if one has.
std::optional<qint64> focusedOrder(const QWidget *list)
{
    // Walks up from the focused widget, because the focus may sit on something inside an entry.
    // The walk ends at the list itself or at the top of the window, and having no focused widget
    // ends it at once.
    for (QWidget *w = QApplication::focusWidget(); w && w != list; w = w->parentWidget())
        if (auto *entry = dynamic_cast<OrderEntry *>(w); entry && list->isAncestorOf(entry))
            return entry->orderId();
    return std::nullopt;
}

// Fits the folder dialog to the task type the view model is given. An empty path means nothing was
// chosen and becomes nullopt, so the caller need not know about empty strings. The arguments are
// taken by value because a coroutine keeps its own copy of those, while a reference could outlive
// its target.
QCoro::Task<std::optional<QString>> chooseExportFolder(QPointer<QWidget> parent, QString title)
{
    const QString folder = tesmor::chooser::existingFolder(parent, QStringLiteral("orders_export_folder"), title);
    co_return folder.isEmpty() ? std::nullopt : std::optional<QString>(folder);
}

QCoro::Task<bool> confirmDelete(QPointer<QWidget> context, qint64 orderId)
{
    const std::optional<bool> answer = co_await showNeuConfirmDialog(
        context, QStringLiteral("Brisanje narudžbe"),
        QStringLiteral("Obrisati narudžbu #%1?\n\nOva radnja je nepovratna.").arg(orderId), QStringLiteral("Obriši"),
        NeuDialogType::destructive);
    // The dialog can end without an answer; that counts as a no, so only an explicit yes leads to
    // a deletion.
    co_return answer.value_or(false);
}

} // namespace

StockOrdersAdminScreen::StockOrdersAdminScreen(StockApi &api, Preferences &prefs, bool startLoading, QWidget *parent)
    : QWidget(parent)
{
    // Has to come first: it creates the view model that the leave guard below holds on to.
    build(api, prefs, startLoading);
    // Another rail entry or signing out asks before typed quantities or a note go.
    QPointer<StockOrdersAdminVM> vm(m_vm);
    // The guard asks through a QPointer, so if the view model is already gone the answer is simply
    // that nothing is unsaved.
    leave_guard::guardPage(this, {.hasUnsavedWork = [vm] { return vm && vm->hasUnsavedWork(); },
                                  .message =
                                      [] {
                                          return QStringLiteral(
                                              "Izmjene narudžbe (količine ili napomena) nisu spremljene.");
                                      },
                                  .save = {}});
}

// Disposes of the view model while the screen's own members still exist. The object itself is a
// child of the screen and is deleted later, by the QObject base.
StockOrdersAdminScreen::~StockOrdersAdminScreen() { m_vm->dispose(); }

// Wires up in a fixed order: the view model and its callbacks first, then the two empty panes,
// then the change signal, and only then the first drawing and the first load. The layout code
// reads both the panes and the view model, so neither may be missing when it runs.
void StockOrdersAdminScreen::build(StockApi &api, Preferences &prefs, bool startLoading)
{
    setObjectName(QStringLiteral("StockOrdersAdminScreen"));
    m_api = &api;
    m_prefs = &prefs;
    m_vm = new StockOrdersAdminVM(api, prefs, this);
    // The callbacks that open a dialog get this QPointer instead of a bare this, because their
    // coroutine may still be waiting when the screen is destroyed; the pointer then reads as null.
    QPointer<QWidget> self(this);
    m_vm->setConfirmDelete([self](qint64 id) { return confirmDelete(self, id); });
    m_vm->setSnack([this](const QString &m, StockSnackKind k, int ms) { showStockSnack(this, m, k, ms); });
    // The note field exists only while an order's details are drawn, so both the field's key and
    // the pointer are checked before pointing at it.
    m_vm->setPointAt([this](const QString &field) {
        if (field == StockOrdersAdminVM::kNoteField && m_note)
            pointAtField(m_note);
    });
    m_vm->setFolderChooser([self](QString title) { return chooseExportFolder(self, title); });

    auto *body = new QWidget;
    m_split = new QBoxLayout(QBoxLayout::LeftToRight, body);
    m_split->setContentsMargins(12, 12, 12, 12);
    m_listPanel = new QWidget;
    m_listPanel->setObjectName(QStringLiteral("OrdersListPanel"));
    m_listCol = new QVBoxLayout(m_listPanel);
    m_listCol->setContentsMargins(0, 0, 0, 0);
    m_listCol->setSpacing(8);
    auto *detailContent = new QWidget;
    m_detailCol = new QVBoxLayout(detailContent);
    m_detailCol->setContentsMargins(0, 0, 6, 0);
    m_detailCol->setSpacing(12);
    m_detailScroll = transparentScroll(detailContent);
    // The panel and the scroll area are one and the same widget, so the heights and visibility set
    // in applyLayout act on the scroll area itself.
    m_detailPanel = m_detailScroll;
    m_detailPanel->setObjectName(QStringLiteral("OrderDetailPanel"));
    m_split->addWidget(m_listPanel);
    m_split->addWidget(m_detailPanel, 1);
    auto *shell = new TesmorScreenShell({.body = body});
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(shell);

    // Connected before the first load starts, so that changes reported during the load already
    // reach the screen.
    connect(m_vm, &SafeChangeNotifier::changed, this, [this] { refresh(); });
    applyLayout();
    refresh();
    if (startLoading)
        tesmor::fireAndForget(m_vm->fetchList(), "orders admin: list");
}

// Sets sizes and direction from the current width and selection without creating widgets, so it
// can run any number of times. Each branch has to undo what the other has set, because the same
// two panels are kept when the window crosses the limit.
void StockOrdersAdminScreen::applyLayout()
{
    m_sideBySide = width() >= kSideBySideFrom;
    m_split->setDirection(m_sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_split->setSpacing(m_sideBySide ? 12 : 8);
    m_detailPanel->setMaximumHeight(QWIDGETSIZE_MAX);
    if (m_sideBySide) {
        // Fixes both the minimum and the maximum width, which the stacked branch has to release
        // again.
        m_listPanel->setFixedWidth(420);
        m_listPanel->setMaximumHeight(QWIDGETSIZE_MAX);
        // Clears the minimum of 320 that the stacked form sets; side by side, the detail pane is
        // always visible, with a hint if no order is chosen.
        m_detailPanel->setMinimumHeight(0);
        m_detailPanel->setVisible(true);
        m_split->setStretchFactor(m_listPanel, 0);
        m_split->setStretchFactor(m_detailPanel, 1);
    } else {
        // One above the other: the list fills the screen until an order is
        // chosen (a panel saying "choose one" under three cards left the
        // rest empty); then the order, where the work is, takes the larger
        // part and the list keeps a few cards in view.
        const bool chosen = m_vm->selectedId().has_value();
        // Without these two lines the list would stay 420 wide after a change from side by side to
        // stacked.
        m_listPanel->setMinimumWidth(0);
        m_listPanel->setMaximumWidth(QWIDGETSIZE_MAX);
        m_detailPanel->setMinimumHeight(kStackedDetailAtLeast);
        m_detailPanel->setVisible(chosen);
        // The free height is shared 2 to 3, so 1000 pixels give about 400 to the list and 600 to
        // the order. While the order is hidden it takes no room and the list gets everything.
        m_split->setStretchFactor(m_listPanel, 2);
        m_split->setStretchFactor(m_detailPanel, 3);
    }
}

// Only the layout is redone here. Nothing is rebuilt, so fields and the text being typed in them
// survive a resize.
void StockOrdersAdminScreen::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    applyLayout();
}

// Finds the quantity field of a line among those buildLinesCard added. Null is the normal answer
// when quantities are not being edited or the line is not in the order shown. The pointer must not
// be kept, since the next rebuild of the pane replaces the field.
NeuField *StockOrdersAdminScreen::qtyField(qint64 lineId) const
{
    for (const auto &[id, field] : m_qtyFields)
        if (id == lineId)
            return field;
    return nullptr;
}

// Runs on every change of the view model, which is affordable because both rebuilds return early
// when their signature is the same. The layout comes last and runs each time, since choosing an
// order also decides whether the stacked detail pane is visible.
void StockOrdersAdminScreen::refresh()
{
    rebuildList();
    rebuildDetail();
    applyLayout();
}

// Reads the list without a check, so it may be called only after rebuildList has made sure there
// is one.
QWidget *StockOrdersAdminScreen::buildListHeader()
{
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(new DsText(QStringLiteral("Admin narudžbe"), 16, 700, onSurface(240, 225)), 1);
    auto *reload = new NeuIconAction(QStringLiteral("refresh"), QStringLiteral("Osvježi"),
                                     [this] { tesmor::fireAndForget(m_vm->fetchList(), "orders admin: list"); }, 36);
    reload->setObjectName(QStringLiteral("ReloadOrders"));
    row->addWidget(reload);
    row->addWidget(new HelpActionButton(QStringLiteral("Admin narudžbe"), QStringLiteral("Admin narudžbe"), true));
    col->addLayout(row);
    auto *pills = new DsWrap(8, 8);
    const auto &items = m_vm->list()->items;
    pills->addWidget(new NeuPill(QStringLiteral("Ukupno: ") + tesmor::formatIntHr(items.size()), QStringLiteral("receipt_long"),
                                 toneFn(StatusTone::primary)));
    // One pill for each status that statusCounts returns for the loaded items. The number follows
    // the caption directly, so any space or colon between them has to be part of the caption.
    for (const auto &[status, count] : order_admin::statusCounts(items))
        pills->addWidget(new NeuPill(status.caption + tesmor::formatIntHr(count), QStringLiteral("circle"), toneFn(status.tone)));
    col->addWidget(pills);
    return new NeuCard(inner, NeuCard::Params{.padding = QMargins(14, 12, 14, 12)});
}

// Shows exactly one of five states, tested in this order: loading, failed load, other error, empty
// list, entries. Each earlier state returns, so the code that builds the entries can rely on a
// list that exists and is not empty.
void StockOrdersAdminScreen::rebuildList()
{
    const StockOrdersAdminVM &vm = *m_vm;
    // Puts what decides the look of the pane into one string. No selection is written as -1, and
    // no error as a control character, which keeps it apart from an error whose text is empty.
    // Each order adds its id, status and time of last change, so a status change alone is enough
    // for a rebuild. Anything newly drawn in this pane that can change by itself has to be added
    // here.
    QString signature = QStringLiteral("%1|%2|%3|%4")
                            .arg(vm.listLoading())
                            .arg(vm.error().value_or(QStringLiteral("\x01")))
                            .arg(vm.selectedId().value_or(-1))
                            .arg(quintptr(vm.list() ? &*vm.list() : nullptr));
    if (vm.list())
        for (const auto &i : vm.list()->items)
            signature += QStringLiteral("|%1:%2:%3").arg(i.id).arg(i.status, i.lastModifiedAt.value_or(QString()));
    if (signature == m_listSignature)
        return;
    m_listSignature = signature;
    // The entries are made anew: a keyboard user who chose one stays on it.
    const std::optional<qint64> focused = focusedOrder(m_listPanel);
    clearLayout(m_listCol);
    if (vm.listLoading()) {
        m_listCol->addStretch(1);
        m_listCol->addWidget(new DsSpinner(26, 3), 0, Qt::AlignHCenter);
        m_listCol->addStretch(2);
        return;
    }
    if (listShows(false, vm.listLoadError(), false) == ListShows::failed) {
        auto *failure =
            new ListLoadFailure([this] { tesmor::fireAndForget(m_vm->fetchList(), "orders admin: retry"); });
        // Dereferences the error on the strength of the failed state, which therefore must not be
        // reported without an error text.
        failure->setText(*vm.listLoadError());
        m_listCol->addWidget(failure, 1);
        return;
    }
    if (vm.error()) {
        auto *inner = new QWidget;
        auto *col = new QVBoxLayout(inner);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(10);
        auto *text = new DsText(QStringLiteral("Greška: ") + *vm.error(), 13.5, 600,
                                [](const QWidget *w) { return tesmor::ui::scheme(w).error; });
        text->setObjectName(QStringLiteral("OrdersError"));
        text->setMaxLines(6);
        col->addWidget(text);
        auto *retry = new TesmorPrimaryButton({.label = QStringLiteral("Pokušaj ponovno"),
                                               .onPressed = [this] { tesmor::fireAndForget(m_vm->fetchList(), "orders admin: retry"); },
                                               .icon = QStringLiteral("refresh"),
                                               .color = QColor(0x64B5F6),
                                               .variant = TesmorButtonVariant::tonal});
        retry->setObjectName(QStringLiteral("RetryButton"));
        col->addWidget(retry, 0, Qt::AlignLeft);
        m_listCol->addWidget(new NeuCard(inner));
        m_listCol->addStretch(1);
        return;
    }
    if (!vm.list() || vm.list()->items.isEmpty()) {
        auto *t = new DsText(QStringLiteral("Nema narudžbi."), 14, 600, onSurface(200, 180));
        t->setObjectName(QStringLiteral("NoOrders"));
        t->setAlignment(Qt::AlignCenter);
        m_listCol->addStretch(1);
        m_listCol->addWidget(t);
        m_listCol->addStretch(2);
        return;
    }
    m_listCol->addWidget(buildListHeader());
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 6, 8);
    col->setSpacing(8);
    for (int i = 0; i < vm.list()->items.size(); ++i)
        col->addWidget(buildEntry(i));
    col->addStretch(1);
    m_listCol->addWidget(transparentScroll(content), 1);
    // Puts the focus on the new entry with the remembered id. If that order is no longer in the
    // list, no entry takes it.
    if (focused)
        for (OrderEntry *entry : content->findChildren<OrderEntry *>())
            if (entry->orderId() == *focused)
                entry->setFocus(Qt::OtherFocusReason);
}

// Copies the item and captures only its id for the press, so the entry does not depend on the list
// it was built from, which a reload may replace. Comparing the optional selection with an id is
// false when nothing is selected.
QWidget *StockOrdersAdminScreen::buildEntry(int index)
{
    const OrderAdminListItem item = m_vm->list()->items[index];
    const qint64 id = item.id;
    return new OrderEntry(item, m_vm->selectedId() == id,
                          [this, id] { tesmor::fireAndForget(m_vm->select(id), "orders admin: select"); });
}

// Redraws the chosen order, or one centred hint or spinner in its place. The tests go from no
// selection to loading to missing details, so the header and lines are built only when there are
// details to read.
void StockOrdersAdminScreen::rebuildDetail()
{
    const StockOrdersAdminVM &vm = *m_vm;
    // Typed quantities and the note are left out of the signature on purpose of the comparison
    // below: a change in them must not rebuild the pane, or the field would be replaced under the
    // user's cursor. Editing and deleting are in it because they change which buttons, fields and
    // labels are shown.
    const QString signature = QStringLiteral("%1|%2|%3|%4|%5")
                                  .arg(vm.selectedId().value_or(-1))
                                  .arg(vm.detailLoading())
                                  .arg(quintptr(vm.detail() ? &*vm.detail() : nullptr))
                                  .arg(vm.editing())
                                  .arg(vm.deleting());
    if (signature == m_detailSignature)
        return;
    m_detailSignature = signature;
    // These point at widgets that the clearing below removes, so they are reset first. Otherwise
    // qtyField() and the view model's request to point at the note could reach a widget that is
    // gone.
    m_note = nullptr;
    m_qtyFields.clear();
    clearLayout(m_detailCol);
    // The stretches of 1 above and 2 below place the widget at about a third of the free height:
    // 300 free pixels are split into 100 and 200.
    auto centred = [this](QWidget *w) {
        m_detailCol->addStretch(1);
        m_detailCol->addWidget(w, 0, Qt::AlignHCenter);
        m_detailCol->addStretch(2);
    };
    if (!vm.selectedId()) {
        centred(new DsText(QStringLiteral("Odaberi narudžbu."), 14, 600, onSurface(200, 180)));
        return;
    }
    if (vm.detailLoading()) {
        centred(new DsSpinner(26, 3));
        return;
    }
    if (!vm.detail()) {
        centred(new DsText(QStringLiteral("Nema detalja."), 14, 600, onSurface(200, 180)));
        return;
    }
    m_detailCol->addWidget(buildDetailHeader());
    m_detailCol->addWidget(buildLinesCard());
    m_detailCol->addStretch(1);
}

// Builds the card with totals, history, status choices, note and actions. It needs loaded details.
// The references into them are used only while building; the press handlers capture the view
// model's owner and plain values, so they stay usable when the details are replaced.
QWidget *StockOrdersAdminScreen::buildDetailHeader()
{
    const OrderAdminDetail &d = *m_vm->detail();
    const OrderAdminListItem &o = d.order;
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    titleRow->addWidget(new DsText(QStringLiteral("Narudžba #%1").arg(o.id), 19, 800, onSurface(245, 230)));
    titleRow->addWidget(new NeuPill(order_admin::statusLabel(o.status), QStringLiteral("flag"),
                                    toneFn(order_admin::statusTone(o.status))));
    titleRow->addStretch(1);
    col->addLayout(titleRow);
    col->addWidget(muted(totalsLine(o), 13));

    auto *audit = new DsWrap(8, 8);
    // An entry without a value adds no chip, so an order that has no submission time, for
    // instance, need not show an empty box.
    auto chipOf = [audit](const QString &caption, const QString &value) {
        if (value.isEmpty())
            return;
        auto *w = new QWidget;
        auto *c = new QVBoxLayout(w);
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(2);
        c->addWidget(new DsText(caption, 11.5, 600, onSurface(170, 150)));
        c->addWidget(new DsText(value, 13, 600, onSurface(230, 215)));
        audit->addWidget(new NeuCard(w, NeuCard::Params{.padding = QMargins(10, 8, 10, 8), .corner = 12}));
    };
    chipOf(QStringLiteral("Kreirano"), order_admin::auditValue(o.createdAt, o.createdByName, o.createdByUsername));
    // No name is passed for the sending, so this chip is made from the time alone.
    chipOf(QStringLiteral("Poslano"), order_admin::auditValue(o.submittedAt, std::nullopt, std::nullopt));
    chipOf(QStringLiteral("Zadnja izmjena"),
           order_admin::auditValue(o.lastModifiedAt, o.lastModifiedByName, o.lastModifiedByUsername));
    col->addWidget(audit);

    auto *statuses = new DsWrap(8, 8);
    // The raw status is normalised before it is compared with the known keys. If it matches none
    // of them, no chip is marked as current and each one can be pressed.
    const QString current = order_admin::normalizeStatus(o.status);
    for (const auto &s : order_admin::knownStatuses()) {
        // The order's own status is shown pressed in and takes no press.
        const bool isCurrent = s.key == current;
        const QString key = s.key;
        TesmorMetricChipParams p;
        p.label = s.label;
        p.icon = isCurrent ? QStringLiteral("radio_button_checked") : QStringLiteral("radio_button_unchecked");
        p.selected = isCurrent;
        p.color = toneColor(this, s.tone);
        p.radius = 12;
        p.style = TesmorMetricChipStyle::solid;
        p.showIndicator = false;
        // Leaving the handler unset for the current status means that pressing it sends no
        // request.
        if (!isCurrent)
            p.onTap = [this, key] { tesmor::fireAndForget(m_vm->changeStatus(key), "orders admin: status"); };
        auto *b = new TesmorMetricChip(p);
        b->setObjectName(QStringLiteral("Status_") + s.key);
        statuses->addWidget(b);
    }
    col->addWidget(statuses);

    // Each edit goes straight to the view model, and the text is read back from there below. A
    // rebuild, such as the one caused by switching editing on, can thus restore a note that is not
    // saved yet.
    m_note = new NeuField({.onChanged = [this](const QString &t) { m_vm->setNoteText(t); },
                           .maxLines = 2,
                           .showLabel = false,
                           .dense = true,
                           .hint = QStringLiteral("Napomena"),
                           .limit = &tesmor::limits::orders::note});
    m_note->setObjectName(QStringLiteral("NoteField"));
    m_note->setText(m_vm->noteText());
    col->addWidget(m_note);

    auto *actions = new DsWrap(8, 8);
    // Creates one tonal button and adds it to the row. The object name is separate from the label,
    // so a button keeps the same name when its label changes, as with the editing switch.
    auto action = [actions](const QString &name, const QString &label, const QString &icon, const QColor &c,
                            std::function<void()> f) {
        auto *b = new TesmorPrimaryButton(
            {.label = label, .onPressed = std::move(f), .icon = icon, .color = c, .variant = TesmorButtonVariant::tonal});
        b->setObjectName(name);
        actions->addWidget(b);
    };
    const bool editing = m_vm->editing();
    action(QStringLiteral("EditQty"), editing ? QStringLiteral("Završi uređivanje") : QStringLiteral("Uredi količine"),
           QStringLiteral("edit"), QColor(0x64B5F6), [this] { m_vm->toggleEditing(); });
    // Saving quantities is offered only while their fields exist; the note can be edited and saved
    // at any time.
    if (editing)
        action(QStringLiteral("SaveLines"), QStringLiteral("Spremi promjene"), QStringLiteral("save"), QColor(0x00C853),
               [this] { tesmor::fireAndForget(m_vm->saveLines(), "orders admin: lines"); });
    action(QStringLiteral("SaveNote"), QStringLiteral("Spremi napomenu"), QStringLiteral("sticky_note_2"),
           QColor(0x64B5F6), [this] { tesmor::fireAndForget(m_vm->saveNote(), "orders admin: note"); });
    // Built without the helper above because the button itself is needed afterwards, to tie it to
    // the deletion that may be running.
    auto *del = new TesmorPrimaryButton(
        {.label = m_vm->deleting() ? QStringLiteral("Brišem…") : QStringLiteral("Obriši narudžbu"),
         .onPressed = [this] { tesmor::fireAndForget(m_vm->deleteOrder(), "orders admin: delete"); },
         .icon = QStringLiteral("delete"),
         .color = QColor(0xD50000),
         .variant = TesmorButtonVariant::tonal});
    del->setObjectName(QStringLiteral("DeleteOrder"));
    // The pane is made anew on each render: the button for this order joins
    // the work of the one pressed, and stays inert while the deletion runs.
    joinPressWork(del, QStringLiteral("orders admin: delete %1").arg(o.id));
    actions->addWidget(del);
    // The flag passed to the export calls picks the format: true for XLSX, false for CSV.
    action(QStringLiteral("ExportXlsx"), QStringLiteral("Export XLSX"), QStringLiteral("table_chart"), QColor(0x1DE9B6),
           [this] { tesmor::fireAndForget(m_vm->exportOrder(true), "orders admin: export"); });
    action(QStringLiteral("ExportCsv"), QStringLiteral("Export CSV"), QStringLiteral("description"), QColor(0x1DE9B6),
           [this] { tesmor::fireAndForget(m_vm->exportOrder(false), "orders admin: export"); });
    action(QStringLiteral("ExportXlsxBySupplier"), QStringLiteral("XLSX po dobavljaču"), QStringLiteral("table_chart"),
           QColor(0xB388FF), [this] { tesmor::fireAndForget(m_vm->exportOrderBySupplier(true), "orders admin: export"); });
    action(QStringLiteral("ExportCsvBySupplier"), QStringLiteral("CSV po dobavljaču"), QStringLiteral("description"),
           QColor(0xB388FF), [this] { tesmor::fireAndForget(m_vm->exportOrderBySupplier(false), "orders admin: export"); });
    col->addWidget(actions);
    auto *card = new NeuCard(inner);
    card->setObjectName(QStringLiteral("OrderHeaderCard"));
    return card;
}

// Draws the order's lines in one card per supplier, each with its totals and an inquiry button.
// While editing, a line gets an input field in place of its fixed quantity. Like the header, it
// needs loaded details.
QWidget *StockOrdersAdminScreen::buildLinesCard()
{
    const OrderAdminDetail &d = *m_vm->detail();
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    col->addWidget(new DsText(QStringLiteral("Stavke"), 16, 700, onSurface(240, 225)));
    const bool editing = m_vm->editing();
    const auto groups = order_admin::groupBySupplier(d.lines);
    for (int g = 0; g < groups.size(); ++g) {
        const auto &group = groups[g];
        auto *block = new QWidget;
        auto *bcol = new QVBoxLayout(block);
        bcol->setContentsMargins(0, 0, 0, 0);
        bcol->setSpacing(6);
        auto *head = new QHBoxLayout;
        head->setSpacing(10);
        auto *name = new DsText(group.name, 14.5, 700, onSurface(240, 225));
        head->addWidget(name, 1);
        head->addWidget(muted(stock_format::qty(double(group.totalQty())) + QStringLiteral(" kom"), 13));
        head->addWidget(muted(stock_format::money(group.totalValue()), 13));
        // Captures only the position of the group. openInquiry() groups the lines again and uses
        // that position, so both places have to group the same lines in the same way.
        auto *mail = new NeuIconAction(QStringLiteral("mail"), QStringLiteral("Pošalji upit e-mailom"),
                                       [this, g] { openInquiry(g); }, 34);
        mail->setObjectName(QStringLiteral("InquiryButton"));
        head->addWidget(mail);
        bcol->addLayout(head);
        auto *captions = new QHBoxLayout;
        captions->addWidget(new DsText(QStringLiteral("Artikl"), 12, 700, onSurface(170, 150)), 1);
        auto *qtyCaption = new DsText(QStringLiteral("Količina"), 12, 700, onSurface(170, 150));
        qtyCaption->setAlignment(Qt::AlignRight);
        captions->addWidget(qtyCaption);
        bcol->addLayout(captions);
        for (const OrderAdminLine &l : group.lines) {
            auto *line = new QWidget;
            auto *lcol = new QVBoxLayout(line);
            lcol->setContentsMargins(0, 4, 0, 4);
            lcol->setSpacing(2);
            auto *top = new QHBoxLayout;
            top->setSpacing(10);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(1);
            // The sku stands in only if naziv has no value at all; with neither, the name is
            // empty.
            const QString lineName = tesmor::trim(l.naziv ? *l.naziv : l.sku.value_or(QString()));
            auto *nameText = new DsText(lineName, 13.5, 600, onSurface(235, 220));
            nameText->setMaxLines(2);
            texts->addWidget(nameText);
            if (l.sku && !l.sku->isEmpty())
                texts->addWidget(muted(QStringLiteral("SKU: ") + *l.sku, 12));
            top->addLayout(texts, 1);
            // A missing unit and one made only of blanks both fall back to "kom".
            const QString unit = l.jmj && !tesmor::isBlank(*l.jmj) ? tesmor::trim(*l.jmj) : QStringLiteral("kom");
            if (editing) {
                // Copied for the handler, because the line belongs to the local groups, which are
                // gone when this method returns.
                const qint64 id = l.id;
                auto *field = new NeuField({.keyboard = TesmorKeyboard::number,
                                            .onChanged = [this, id](const QString &t) { m_vm->setQtyText(id, t); },
                                            .showLabel = false,
                                            .dense = true,
                                            .textAlign = Qt::AlignRight});
                field->setObjectName(QStringLiteral("QtyField"));
                field->setFixedWidth(92);
                // The text comes from the view model and not from the line's stored quantity, as
                // the user may have typed something before the pane was rebuilt.
                m_vm->qtyText(id).showIn(field);
                // Registers the field for qtyField(); rebuildDetail() empties this list before the
                // fields are removed.
                m_qtyFields.append({id, field});
                top->addWidget(field);
                top->addWidget(new DsText(unit, 13, 600, onSurface(200, 180)));
            } else {
                auto *q = new DsText(stock_format::qty(double(l.qty)) + u' ' + unit, 13.5, 700, onSurface(235, 220));
                q->setAlignment(Qt::AlignRight);
                top->addWidget(q);
            }
            lcol->addLayout(top);
            QStringList facts;
            // Cost and value are optional and are left out when missing, while the two sales
            // figures are shown for every line.
            if (l.unitCost)
                facts << QStringLiteral("Nabavna: ") + stock_format::money(*l.unitCost);
            if (l.lineValue)
                facts << QStringLiteral("Iznos: ") + stock_format::money(*l.lineValue);
            facts << QStringLiteral("30d: ") + stock_format::qty(l.sold30d)
                  << QStringLiteral("365d: ") + stock_format::qty(l.sold365d);
            const bool primka = l.lastPrimkaDate && !l.lastPrimkaDate->isEmpty();
            const bool sale = l.lastSaleDate && !l.lastSaleDate->isEmpty();
            // Either date is enough to show the pair, so one of the two may be passed on for
            // formatting without a value.
            if (primka || sale)
                facts << QStringLiteral("Zadnja nabava: ") + order_admin::fmtHrDateSmart(l.lastPrimkaDate) +
                             QStringLiteral(" • Zadnja prodaja: ") + order_admin::fmtHrDateSmart(l.lastSaleDate);
            lcol->addWidget(muted(facts.join(QStringLiteral("   ")), 11.5));
            bcol->addWidget(line);
        }
        col->addWidget(new NeuCard(block, NeuCard::Params{.padding = QMargins(12, 10, 12, 10), .corner = 14}));
    }
    auto *card = new NeuCard(inner);
    card->setObjectName(QStringLiteral("OrderLinesCard"));
    return card;
}

// Opens the inquiry for one supplier group. The press handler brings only a number, so the details
// are checked again here and an index outside the current groups is ignored; with 3 groups, 0 to 2
// are accepted.
void StockOrdersAdminScreen::openInquiry(int groupIndex)
{
    if (!m_vm->detail())
        return;
    const auto groups = order_admin::groupBySupplier(m_vm->detail()->lines);
    if (groupIndex < 0 || groupIndex >= groups.size())
        return;
    const auto &g = groups[groupIndex];
    // Carries the order's id along with the supplier's lines, id and name, so the dialog gets the
    // whole group in one value.
    SupplierInquiryVM::Group group{g.lines, m_vm->detail()->order.id, g.supplierId, g.name};
    tesmor::fireAndForget(showSupplierInquiryDialog(this, *m_api, *m_prefs, group), "orders admin: inquiry");
}
