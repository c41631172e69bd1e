/*
 * Shows the quick order screen: one tab with a filtered, paged list of stock rows and one with the
 * order draft. User actions go to m_vm, whose changed signal runs refresh(); that rewrites the
 * controls from the view model, then calls rebuildList() for the row cards and placeOverlays() for
 * what floats over the list. Sizes take another path: resizeEvent() chooses between two columns
 * and a stack, moves the summary and pager cards between the columns and places the overlays
 * again, and eventFilter() leads to the same work when an inner widget changes size. All widgets
 * have to exist before the first refresh(), so build() connects the signal last.
 */
#include "features/zaliha_i_narudzbe/screens/stock_lite_order_screen.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/clear_layout.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_spinner.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/ds_wrap.h"
#include "app/widgets/neu_card.h"
#include "app/widgets/neu_filter_dropdown.h"
#include "app/widgets/neu_search_field.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_pill.h"
#include "app/widgets/page_stack.h"
#include "app/widgets/tesmor_metric_chip.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "app/widgets/tesmor_paint_util.h"
#include "app/widgets/tesmor_pressable.h"
#include "app/widgets/tesmor_primary_button.h"
#include "app/widgets/tesmor_screen_shell.h"
#include "app/widgets/tesmor_soft_background.h"
#include "app/widgets/whole_texts.h"
#include "core/preferences.h"
#include "core/stock/stock_to_order.h"
#include "features/zaliha_i_narudzbe/screens/draft_submit_dialog.h"
#include "features/zaliha_i_narudzbe/screens/stock_orders_tab.h"
#include "features/zaliha_i_narudzbe/utils/stock_calc.h"
#include "features/zaliha_i_narudzbe/utils/stock_format.h"
#include "features/zaliha_i_narudzbe/utils/stock_palette.h"
#include "features/zaliha_i_narudzbe/vm/stock_lite_order_vm.h"
#include "features/zaliha_i_narudzbe/widgets/selection_sticky_bar.h"
#include "utils/coro_utils.h"
#include "utils/text_utils.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <algorithm>
#include <cmath>
#include <QShortcut>
#include <QStackedWidget>

using tesmor::ui::drawElided;
using tesmor::ui::drawIcon;
using tesmor::ui::drawWrapped;
using tesmor::ui::typeface;

namespace {

// Two columns from this width on; the side column takes two fifths of it,
// between its two limits.
constexpr int kWideFrom = 760;
// Limits for the side column's two fifths: the lower one matters just above kWideFrom, the upper
// one leaves the rest of a wide window to the list.
constexpr int kSideMinWidth = 320;
constexpr int kSideWidth = 420;
// Stacked, the side column takes at most this share of the height, so the
// list below it keeps the rest.
constexpr double kStackedSideShare = 0.4;
// Caps the content of the articles tab and also the width of the selection bar, so that the bar
// does not spread wider than the cards above it.
constexpr int kMaxContent = 1180;
// The height the selection bar takes under a list narrower than kSelectionWideFrom
// (its buttons below its texts), and beside a wider one.
constexpr int kSelectionNarrow = 156, kSelectionWide = 96, kSelectionWideFrom = 980;
// Below this height a list is too low to use; the side column scrolls rather.
constexpr int kListKeeps = 250;
// The urgent and reorder colours serve both a row's badge and the filter chip of the same meaning,
// so a change here keeps the two alike.
const QColor kUrgent(0xFF5252), kReorder(0x1DE9B6), kClass(0xB388FF);

// The server's priorities in the stock table's colours; one it never
// writes, or none, in the accent colour.
QColor priorityColorOf(const QWidget *w, const std::optional<QString> &priority)
{
    // The row's value is put in upper case before it is compared, so its case does not matter as
    // long as the palette's values are in upper case. A missing priority is compared as an empty
    // string.
    for (const StockPalette::Priority &p : StockPalette::priorities())
        if (p.value == priority.value_or(QString()).toUpper())
            return p.color;
    return TesmorTokens::accent(w);
}

// One stock row: tick box, badges, SKU, name, supplier and the figures; a
// press anywhere on it, Space or Enter selects or unselects the row.
class LiteRowCard : public TesmorPressable, public PaintsWholeTexts
{
public:
    // The card keeps its own copy of the row and of the tick, and has no way to change either. A
    // toggle goes to the view model, and rebuildList() then makes a new card.
    LiteRowCard(StockRow row, bool selected, std::function<void()> onToggle, QWidget *parent = nullptr)
        : TesmorPressable(parent), m_row(std::move(row)), m_selected(selected)
    {
        setObjectName(QStringLiteral("LiteRowCard"));
        // The height fits the lines that paintEvent() draws at fixed steps: with the card from 2
        // to 148, the badges start at 12, the name at 42, the supplier at 84 and the pills at 108,
        // ending at 130. A change to one of these steps has to be weighed against this number.
        setFixedHeight(150);
        setAccessibleName(m_row.sku);
        // The card paints its texts itself, so a screen reader finds no labels in it; the badges
        // and figures are given as a description. It names all pills, also those that the painting
        // leaves out in a narrow card.
        setAccessibleDescription((badges() + pills()).join(QStringLiteral(", ")));
        // Each press flips the row: none waits for another's work.
        setEachPressCounts(true);
        // Tab reaches it; a click ticks without taking the keyboard there.
        setTakesFocus(true, false);
        setOnPressed(std::move(onToggle));
    }
    const StockRow &row() const { return m_row; }
    bool isSelected() const { return m_selected; }

    // The priority comes first in every case, and paintEvent() relies on that when it gives the
    // first badge the flag. The other badges are recognised there by their text, so a label
    // changed here needs the same change there.
    QStringList badges() const
    {
        QStringList out{QStringLiteral("P:") + StockPalette::priorityHr(m_row.priority)};
        // A row without a class, or with an empty one, gets no class badge, so the badges after it
        // move up one place.
        if (m_row.classAbc && !m_row.classAbc->isEmpty())
            out << QStringLiteral("ABC:") + m_row.classAbc->toUpper();
        if (stock_to_order::isUrgent(m_row))
            out << QStringLiteral("HITNO");
        if (stock_to_order::isToOrder(m_row))
            out << QStringLiteral("ZA NARUČITI");
        return out;
    }
    // A dash stands for what is not known, such as a missing stock or a blank unit. A suggestion
    // that is missing, zero or negative shows as 0 instead, as there is nothing to order.
    QStringList pills() const
    {
        const QString jmj = m_row.jmj && !tesmor::isBlank(*m_row.jmj) ? tesmor::trim(*m_row.jmj) : QStringLiteral("—");
        return {QStringLiteral("Zaliha: ") + (m_row.wcStock ? stock_format::qty(*m_row.wcStock) : QStringLiteral("—")),
                QStringLiteral("Predl.: ") + (m_row.suggestedQty.value_or(0) > 0
                                                  ? stock_format::qty(double(*m_row.suggestedQty))
                                                  : QStringLiteral("0")),
                QStringLiteral("JMJ: ") + jmj, QStringLiteral("30d: ") + stock_format::qty(m_row.soldQty30d),
                QStringLiteral("Primka: ") + StockCalc::hrDateFromIso(m_row.lastPrimkaDate)};
    }

    QList<WholeText> wholeTexts() const override
    {
        // Uses the same measuring as the painting, so the width reported for the SKU is the width
        // it is really drawn in.
        const Top top = topAt(cardRect());
        return {{m_row.sku, skuFont(), top.sku.width()}};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor pc = priorityColorOf(this, m_row.priority);
        const QRectF card = cardRect();
        const QColor fill = m_selected ? TesmorTokens::tint(this, pc, 40, 30) : TesmorTokens::surface(this);
        // Only a selected card has a shadow: the same shape moved down by 2, drawn first so that
        // the card covers all but its lower edge.
        if (m_selected) {
            QColor shadow(0, 0, 0, TesmorTokens::isDark(this) ? 110 : 40);
            p.setPen(Qt::NoPen);
            p.setBrush(shadow);
            p.drawRoundedRect(card.translated(0, 2), 16, 16);
        }
        p.setBrush(fill);
        p.setPen(QPen(pc, m_selected ? 1.4 : 1.0));
        p.drawRoundedRect(card, 16, 16);

        const QColor text = TesmorTokens::text(this);
        const QColor muted = TesmorTokens::textMuted(this);
        double x = card.left() + 12, y = card.top() + 10;
        drawIcon(p, QRectF(x, y, 22, 22), m_selected ? QStringLiteral("check_box") : QStringLiteral("check_box_outline_blank"),
                 20, m_selected ? pc : muted);
        const Top top = topAt(card);
        const QFont badgeFont = typeface(11.5, 700);
        // Draws one badge into the place that topAt() measured. The badge is 34 wider than its
        // text, of which 24 go to the icon and 6 to the right edge: a text 40 wide gets a badge of
        // 74 and 44 to draw in, so rounding does not cut it.
        auto badge = [&](int i, const QString &icon, const QColor &c) {
            const QRectF &r = top.badges[i];
            p.setPen(QPen(c, 1));
            p.setBrush(TesmorTokens::tint(this, c, 34, 26));
            p.drawRoundedRect(r, 11, 11);
            drawIcon(p, QRectF(r.left() + 6, r.top() + 3, 16, 16), icon, 14, c);
            drawElided(p, r.adjusted(24, 0, -6, 0), top.labels[i], badgeFont, c);
        };
        badge(0, QStringLiteral("flag"), pc);
        // The first badge is already drawn. Of the rest only the class label starts with A and
        // only the urgent one equals "HITNO", so what remains is the reorder badge.
        for (int i = 1; i < top.labels.size(); ++i) {
            if (top.labels[i].startsWith(u'A'))
                badge(i, QStringLiteral("category"), kClass);
            else if (top.labels[i] == u"HITNO")
                badge(i, QStringLiteral("bolt"), kUrgent);
            else
                badge(i, QStringLiteral("shopping_cart"), kReorder);
        }
        drawElided(p, top.sku, m_row.sku, skuFont(), muted, Qt::AlignRight | Qt::AlignVCenter);
        // These fixed steps lead from line to line; topAt() adds the same 30 and 42 to find the
        // supplier's line, so they have to change together.
        y += 30;
        drawWrapped(p, QRectF(card.left() + 12, y, card.width() - 24, 40), m_row.naziv, typeface(14, 700), text, 2);
        y += 42;
        const QString supplier = tesmor::trim(m_row.supplierName.value_or(QString()));
        // When the SKU stands on this line, the supplier's name ends 12 before it and is elided
        // there; otherwise it may run to the card's inner edge.
        const double supplierRight = top.skuBelow ? top.sku.left() - 12 : card.right() - 12;
        drawElided(p, QRectF(card.left() + 12, y, supplierRight - card.left() - 12, 18),
                   supplier.isEmpty() ? QStringLiteral("-") : supplier, typeface(12.5, 500), muted);
        y += 24;
        const QFont pillFont = typeface(12, 600);
        double px = card.left() + 12;
        // The pills go from left to right until one does not fit. The loop stops there and does
        // not try a shorter one further on, so what is shown is always the beginning of the list,
        // in its order.
        for (const QString &pill : pills()) {
            const double w = tesmor::ui::textWidth(pill, pillFont) + 18;
            if (px + w > card.right() - 8)
                break;
            const QRectF r(px, y, w, 22);
            p.setPen(QPen(TesmorTokens::stroke(this), 1));
            p.setBrush(TesmorTokens::surface2(this));
            p.drawRoundedRect(r, 11, 11);
            drawElided(p, r.adjusted(9, 0, -6, 0), pill, pillFont, text);
            px += w + 6;
        }
    }

private:
    // The top line: the badges after the tick box and the SKU at the right;
    // where both do not fit, the SKU goes to the supplier's line, whose name
    // gives way: an article number cut reads as another article's.
    struct Top
    {
        QStringList labels;
        QList<QRectF> badges;
        QRectF sku;
        bool skuBelow = false;
    };
    // The inset of 2 leaves room inside the widget for the border, and for the shadow of a
    // selected card, which lies 2 lower.
    QRectF cardRect() const { return QRectF(rect()).adjusted(2, 2, -2, -2); }
    static QFont skuFont() { return typeface(12.5, 600); }
    // The one place where the top line is measured, for paintEvent() and wholeTexts() alike. The
    // badges are set at their full width, and the SKU gets what is left or moves down.
    Top topAt(const QRectF &card) const
    {
        Top out;
        out.labels = badges();
        const QFont badgeFont = typeface(11.5, 700);
        // Past the inner margin of 12 and the tick box, which is 22 wide with 8 after it.
        double x = card.left() + 12 + 30;
        const double y = card.top() + 10;
        for (const QString &label : out.labels) {
            const double w = tesmor::ui::textWidth(label, badgeFont) + 34;
            out.badges << QRectF(x, y, w, 22);
            x += w + 6;
        }
        // Rounded up, so that a place of exactly this width is not a fraction too narrow for the
        // text.
        const double skuWidth = std::ceil(tesmor::ui::textWidth(m_row.sku, skuFont()));
        const double right = card.right() - 12;
        // Say the badges end at 300, the inner edge is at 346 and the SKU is 70 wide: 370 is past
        // the edge, so the SKU goes below and starts at 276. With a width of 40 it would end at
        // 340 and stay in the top line, aligned to the right.
        out.skuBelow = x + skuWidth > right;
        out.sku = out.skuBelow ? QRectF(right - skuWidth, y + 30 + 42, skuWidth, 18) : QRectF(x, y, right - x, 22);
        return out;
    }

    StockRow m_row;
    bool m_selected;
};

TesmorMetricChipParams chip(const QString &label, const QString &icon, bool selected, const QColor &color,
                            std::function<void()> onTap)
{
    TesmorMetricChipParams p;
    p.label = label;
    p.icon = icon;
    p.selected = selected;
    p.color = color;
    p.radius = 12;
    p.onTap = std::move(onTap);
    return p;
}

QWidget *cardWith(QWidget *inner, const QString &name)
{
    auto *card = new NeuCard(inner, NeuCard::Params{.padding = QMargins(14, 14, 14, 14)});
    card->setObjectName(name);
    return card;
}

} // namespace

StockLiteOrderScreen::StockLiteOrderScreen(StockApi &api, Preferences &prefs, bool onlyCriticalA, bool onlyNeedReorder,
                                           bool startLoading, QWidget *parent)
    : QWidget(parent)
{
    // The view model comes first, because build() installs its handlers and reads its state at
    // once.
    m_vm = new StockLiteOrderVM(api, prefs, onlyCriticalA, onlyNeedReorder, nullptr, nullptr, this);
    build(api, prefs, startLoading);
}

// Disposed while the screen is still whole: the child widgets that refresh() writes to are deleted
// only after this body, by QWidget's own destructor.
StockLiteOrderScreen::~StockLiteOrderScreen() { m_vm->dispose(); }

void StockLiteOrderScreen::build(StockApi &api, Preferences &prefs, bool startLoading)
{
    setObjectName(QStringLiteral("StockLiteOrderScreen"));
    // The three handlers are in place before start() runs at the end of build(), so a load that
    // reports something at once already has somewhere to send it.
    m_vm->setSnackHandler([this](const QString &m, StockSnackKind k, int ms) { showStockSnack(this, m, k, ms); });
    m_vm->setShowDraftTabHandler([this] { setCurrentTab(1); });
    // The API is captured by reference and used each time the picker runs, so it has to outlive
    // the screen.
    m_vm->setSubmitPicker([this, &api] { return pickDraftSubmitAction(this, api); });

    // ---- "Artikli"
    m_articles = new QWidget;
    // The tab's page gets its size from the stacked widget and not from the screen directly, so
    // its own resize events are watched; eventFilter() turns them into a new layout.
    m_articles->installEventFilter(this);
    auto *outer = new QHBoxLayout(m_articles);
    outer->setContentsMargins(12, 12, 12, 12);
    auto *content = new QWidget;
    content->setMaximumWidth(kMaxContent);
    outer->addWidget(content);
    // The direction here is only a start. resizeEvent() sets it to two columns or a stack by the
    // width at hand.
    m_split = new QBoxLayout(QBoxLayout::LeftToRight, content);
    m_split->setContentsMargins(0, 0, 0, 0);
    m_split->setSpacing(14);
    m_side = new QWidget;
    auto *sideCol = m_sideCol = new QVBoxLayout(m_side);
    sideCol->setContentsMargins(0, 0, 0, 0);
    sideCol->setSpacing(12);
    sideCol->addWidget(m_summaryCard = buildSummaryCard());
    sideCol->addWidget(m_filtersCard = buildFiltersCard());
    auto *errInner = new QWidget;
    auto *errRow = new QHBoxLayout(errInner);
    errRow->setContentsMargins(0, 0, 0, 0);
    m_errorText = new DsText(QString(), 13, 500, [](const QWidget *w) { return tesmor::ui::scheme(w).error; });
    m_errorText->setMaxLines(4);
    errRow->addWidget(m_errorText);
    m_errorCard = new NeuCard(errInner, NeuCard::Params{.padding = QMargins(14, 12, 14, 12),
                                                        .glowColor = QColor(0xFF5252),
                                                        .glowStrength = 0.5});
    m_errorCard->setObjectName(QStringLiteral("LiteErrorCard"));
    sideCol->addWidget(m_errorCard);
    // Keeps the cards at the top of the column. It has to stay the last item, since the pager card
    // is put in at count() - 1, just before it.
    sideCol->addStretch(1);

    m_listHost = new QWidget;
    // The list, the empty card, the spinner card and the selection bar are children of the same
    // host without a layout, because they overlap. placeOverlays() gives them their places, and
    // without it they would not follow the host's size.
    m_listScroll = new QScrollArea(m_listHost);
    m_listScroll->setWidgetResizable(true);
    m_listScroll->setFrameShape(QFrame::NoFrame);
    m_listScroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_listScroll->viewport()->setAutoFillBackground(false);
    auto *listContent = new QWidget;
    listContent->setObjectName(QStringLiteral("LiteListContent"));
    listContent->setStyleSheet(QStringLiteral("#LiteListContent { background: transparent; }"));
    m_listColumn = new QVBoxLayout(listContent);
    m_listColumn->setContentsMargins(2, 2, 8, 12);
    m_listColumn->setSpacing(10);
    m_listScroll->setWidget(listContent);
    auto *emptyText = new DsText(QStringLiteral("Nema rezultata za zadane filtere."), 14, 600, onSurface(200, 180));
    emptyText->setAlignment(Qt::AlignCenter);
    m_empty = new NeuCard(emptyText, NeuCard::Params{.padding = QMargins(18, 16, 18, 16)});
    m_empty->setParent(m_listHost);
    m_empty->setObjectName(QStringLiteral("LiteEmptyCard"));
    auto *busyInner = new QWidget;
    auto *busyRow = new QHBoxLayout(busyInner);
    busyRow->setContentsMargins(0, 0, 0, 0);
    busyRow->addWidget(new DsSpinner(18, 2.5));
    m_busy = new NeuCard(busyInner, NeuCard::Params{.padding = QMargins(10, 10, 10, 10), .corner = 14});
    m_busy->setParent(m_listHost);
    // The spinner card lies over the list, so presses have to pass through it to the rows
    // underneath.
    m_busy->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_selection = new SelectionStickyBar({.onAddSuggested = [this] { m_vm->addSelectedSuggested(); },
                                          .onAddToTarget = [this] { m_vm->addSelectedToTarget(); },
                                          .onClearSelection = [this] { m_vm->clearSelection(); }},
                                         m_listHost);
    // The host has no layout that would move its children, so each change of its size has to lead
    // to placeOverlays().
    m_listHost->installEventFilter(this);
    // The side column scrolls on its own: at a low window its filters are
    // reached by scrolling, never cut off.
    m_sideScroll = new QScrollArea;
    m_sideScroll->setWidgetResizable(true);
    m_sideScroll->setFrameShape(QFrame::NoFrame);
    m_sideScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sideScroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_sideScroll->viewport()->setAutoFillBackground(false);
    m_side->setObjectName(QStringLiteral("LiteSide"));
    m_side->setStyleSheet(QStringLiteral("#LiteSide { background: transparent; }"));
    m_sideScroll->setWidget(m_side);
    m_split->addWidget(m_sideScroll);
    auto *listCol = new QWidget;
    m_listCol = new QVBoxLayout(listCol);
    m_listCol->setContentsMargins(0, 0, 0, 0);
    m_listCol->setSpacing(10);
    m_listCol->addWidget(m_listHost, 1);
    m_pagerCard = buildPagerCard();
    // Inserted before the closing stretch, so the pager follows the other cards and does not sink
    // to the bottom.
    m_sideCol->insertWidget(m_sideCol->count() - 1, m_pagerCard);
    m_split->addWidget(listCol, 1);

    // ---- "Narudžba"
    m_orders = new StockOrdersTab(
        {.clearDraft = [this] { m_vm->clearDraft(); },
         .removeLine = [this](const QString &sku) { m_vm->removeDraftLine(sku); },
         .updateQty = [this](const QString &sku, qint64 q) { m_vm->updateDraftQty(sku, q); },
         .submit = [this] { tesmor::fireAndForget(m_vm->submitDraft(), "quick order submit"); }},
        prefs);

    // The order of the pages has to match the entries of the tab bar below, as setCurrentTab()
    // uses one index for both; the draft handler above also counts on the order being page 1.
    m_tabs = new QStackedWidget;
    m_tabs->addWidget(m_articles);
    m_tabs->addWidget(m_orders);

    m_refreshAction = new NeuIconAction(QStringLiteral("refresh"), QStringLiteral("Osvježi"),
                                        [this] { tesmor::fireAndForget(m_vm->fetch(), "quick order refresh"); });
    m_tabBar = new TesmorNeuTabBar({.tabs = {{QStringLiteral("Artikli"), QStringLiteral("inventory_2")},
                                             {QStringLiteral("Narudžba"), QStringLiteral("shopping_cart")}},
                                    .currentIndex = 0,
                                    .stripHeight = 48,
                                    .onSelected = [this](int i) { setCurrentTab(i); }});
    m_appBar = new TesmorNeuAppBar({.title = QStringLiteral("Narudžbe (Lite)"),
                                    .icon = QStringLiteral("shopping_cart"),
                                    .actions = {m_refreshAction},
                                    .showBack = true,
                                    .onBack = [this] { goBack(); },
                                    .bottom = m_tabBar});
    auto *shell = new TesmorScreenShell({.appBar = m_appBar, .body = m_tabs});
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(new TesmorSoftBackground(shell));

    // Connected only now, because refresh() writes to widgets from all the parts built above, the
    // orders tab and the refresh action among them.
    connect(m_vm, &SafeChangeNotifier::changed, this, [this] { refresh(); });
    // Gives the empty labels, chips and choices their first content, also when no loading is asked
    // for.
    refresh();
    if (startLoading)
        m_vm->start();
}

void StockLiteOrderScreen::setOnBack(std::function<void()> f)
{
    m_onBack = std::move(f);
    // On a page stack Escape is the stack's; shown by a screen of its own,
    // Escape goes back as the back button does.
    if (m_onBack && !m_escape) {
        // Made once at most: a later call only replaces the callback. If the callback is taken
        // away again the shortcut stays, and Escape then goes through goBack() to the page stack.
        m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        // Escape works only while the keyboard focus is on this screen or on one of its children,
        // so it does not act for other parts of the window.
        m_escape->setContext(Qt::WidgetWithChildrenShortcut);
        connect(m_escape, &QShortcut::activated, this, [this] { goBack(); });
    }
}

// A callback set by the owner comes before the page stack. With neither of them the call does
// nothing.
void StockLiteOrderScreen::goBack()
{
    if (m_onBack) {
        m_onBack();
        return;
    }
    if (PageStack *stack = PageStack::of(this))
        tesmor::fireAndForget(stack->pop(), "quick order back");
}

int StockLiteOrderScreen::currentTab() const { return m_tabs->currentIndex(); }

void StockLiteOrderScreen::setCurrentTab(int index)
{
    // An index out of range goes to the nearest tab: -1 becomes 0 and 5 becomes 1.
    index = std::clamp(index, 0, 1);
    // Both are set here, because a change can come from the tab bar or from code, and the page and
    // the marked tab have to agree.
    m_tabs->setCurrentIndex(index);
    m_tabBar->setCurrentIndex(index);
}

QWidget *StockLiteOrderScreen::buildSummaryCard()
{
    auto *inner = new QWidget;
    // Starts with the buttons under the texts; resizeEvent() puts them beside each other once the
    // card is wide enough.
    m_summaryRow = new QBoxLayout(QBoxLayout::TopToBottom, inner);
    m_summaryRow->setContentsMargins(0, 0, 0, 0);
    m_summaryRow->setSpacing(10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(new DsText(QStringLiteral("Lite narudžbe"), 16, 700, onSurface(240, 225)));
    m_summaryLine = new DsText(QString(), 13, 500, onSurface(190, 170));
    texts->addWidget(m_summaryLine);
    auto *pills = new DsWrap(8, 8);
    const ColorFn accent = [](const QWidget *w) { return TesmorTokens::accent(w); };
    // The pills are made without text. refresh() writes their figures, so a new figure needs a
    // line there too.
    m_linesPill = new NeuPill(QString(), QStringLiteral("list_alt"), accent);
    m_qtyPill = new NeuPill(QString(), QStringLiteral("inventory_2"), accent);
    m_valuePill = new NeuPill(QString(), QStringLiteral("euro"), accent);
    pills->addWidget(m_linesPill);
    pills->addWidget(m_qtyPill);
    pills->addWidget(m_valuePill);
    texts->addWidget(pills);
    m_summaryRow->addLayout(texts, 1);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_refreshButton = new TesmorPrimaryButton({.label = QStringLiteral("Osvježi"),
                                               .onPressed = [this] { tesmor::fireAndForget(m_vm->fetch(), "quick order refresh"); },
                                               .icon = QStringLiteral("refresh"),
                                               .color = QColor(0x64B5F6),
                                               .variant = TesmorButtonVariant::tonal});
    // Kept in no member, because refresh() changes nothing on it: unlike the refresh button it
    // keeps its handler while a load runs.
    auto *reset = new TesmorPrimaryButton({.label = QStringLiteral("Reset"),
                                           .onPressed = [this] { m_vm->clearFilters(); },
                                           .icon = QStringLiteral("restart_alt"),
                                           .color = QColor(0xFFB74D),
                                           .variant = TesmorButtonVariant::tonal});
    reset->setObjectName(QStringLiteral("ResetButton"));
    m_refreshButton->setObjectName(QStringLiteral("RefreshButton"));
    buttons->addWidget(m_refreshButton);
    buttons->addWidget(reset);
    m_summaryRow->addLayout(buttons);
    return cardWith(inner, QStringLiteral("LiteSummaryCard"));
}

QWidget *StockLiteOrderScreen::buildFiltersCard()
{
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->addWidget(new DsText(QStringLiteral("Pretraga i filteri"), 14.5, 700, onSurface(235, 220)));
    m_search = new NeuSearchField({.icon = QStringLiteral("search"),
                             .onChanged = [this](const QString &t) { m_vm->setSearchText(t); },
                             .showLabel = false,
                             .dense = true,
                             .hint = QStringLiteral("Pretraži (SKU / naziv)")});
    m_search->setObjectName(QStringLiteral("LiteSearchField"));
    col->addWidget(m_search);
    auto *wrap = new DsWrap(8, 8);
    // The chips are bare here. refresh() gives them label, state and tap handler from the view
    // model, so that the handler and the shown state are always set together.
    m_reorderChip = new TesmorMetricChip({});
    m_urgentChip = new TesmorMetricChip({});
    m_selectAllChip = new TesmorMetricChip({});
    m_reorderChip->setObjectName(QStringLiteral("ReorderChip"));
    m_urgentChip->setObjectName(QStringLiteral("UrgentChip"));
    m_selectAllChip->setObjectName(QStringLiteral("SelectAllChip"));
    wrap->addWidget(m_reorderChip);
    wrap->addWidget(m_urgentChip);
    wrap->addWidget(m_selectAllChip);
    m_class = new NeuFilterDropdown(QStringLiteral("category"));
    m_priority = new NeuFilterDropdown(QStringLiteral("flag"));
    // While refresh() fills the choices m_syncing is set, and a call that comes from that filling
    // is dropped, so the screen's own update is not taken for a choice of the user. The entry for
    // all classes carries an empty value, which becomes no filter.
    m_class->setHandler([this](const QString &v) {
        if (!m_syncing)
            m_vm->setClassAbc(v.isEmpty() ? std::nullopt : std::optional<QString>(v));
    });
    // Works as the class choice does: an empty value takes the priority filter away, and calls
    // during refresh() are dropped.
    m_priority->setHandler([this](const QString &v) {
        if (!m_syncing)
            m_vm->setPriority(v.isEmpty() ? std::nullopt : std::optional<QString>(v));
    });
    wrap->addWidget(m_class);
    wrap->addWidget(m_priority);
    m_supplier = new NeuSearchField({.icon = QStringLiteral("local_shipping"),
                               .onChanged = [this](const QString &t) { m_vm->setSupplierText(t); },
                               .showLabel = false,
                               .dense = true,
                               .hint = QStringLiteral("Dobavljač (sadrži)")});
    m_supplier->setObjectName(QStringLiteral("LiteSupplierField"));
    // Room for its hint, and beside a choice in a narrow column.
    m_supplier->setFixedWidth(210);
    wrap->addWidget(m_supplier);
    m_sort = new NeuFilterDropdown(QStringLiteral("sort"));
    // Guarded like the two filters. The value passed on is the sort key that refresh() pairs with
    // each label, not the label itself.
    m_sort->setHandler([this](const QString &v) {
        if (!m_syncing)
            m_vm->setSortBy(v.isEmpty() ? std::nullopt : std::optional<QString>(v));
    });
    wrap->addWidget(m_sort);
    m_dirChip = new TesmorMetricChip({});
    m_dirChip->setObjectName(QStringLiteral("SortDirChip"));
    wrap->addWidget(m_dirChip);
    // In the wrap each choice is as wide as its longest entry, so that none
    // is cut ("Svi priorit…"); a row that has no room moves it to the next.
    for (auto *d : {m_class, m_priority, m_sort})
        d->setWideAsEntries(true);
    col->addWidget(wrap);
    return cardWith(inner, QStringLiteral("LiteFiltersCard"));
}

QWidget *StockLiteOrderScreen::buildPagerCard()
{
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_pagerText = new DsText(QString(), 14, 700, onSurface(235, 220));
    m_totalText = new DsText(QString(), 12.5, 500, onSurface(185, 165));
    texts->addWidget(m_pagerText);
    texts->addWidget(m_totalText);
    row->addLayout(texts, 1);
    // The arrows start without a handler and get one in refresh() only when there is a page to go
    // to in their direction.
    m_prev = new NeuIconAction(QStringLiteral("chevron_left"), QStringLiteral("Prethodna"), {});
    m_next = new NeuIconAction(QStringLiteral("chevron_right"), QStringLiteral("Sljedeća"), {});
    m_prev->setObjectName(QStringLiteral("PrevPage"));
    m_next->setObjectName(QStringLiteral("NextPage"));
    row->addWidget(m_prev);
    row->addWidget(m_next);
    // The member is what refresh() shows and hides. build() stores the returned pointer as
    // m_pagerCard as well, for the moves between the columns, so both name the same card.
    m_pager = cardWith(inner, QStringLiteral("LitePagerCard"));
    return m_pager;
}

QString StockLiteOrderScreen::summaryText() const { return m_summaryLine->text(); }

// Reads what the labels hold, also while the card is hidden; the two lines then still have the
// texts of the last page shown, or are empty before the first.
QString StockLiteOrderScreen::pagerText() const { return m_pagerText->text() + u'\n' + m_totalText->text(); }

QList<QWidget *> StockLiteOrderScreen::rowCards() const
{
    QList<QWidget *> out;
    // The column ends with a spacing and a stretch, which are items without a widget, so the null
    // check leaves them out.
    for (int i = 0; i < m_listColumn->count(); ++i)
        if (QWidget *w = m_listColumn->itemAt(i)->widget())
            out << w;
    return out;
}

// Brings the whole screen in line with the view model, and runs after every change it reports. It
// can run at any time, since it reads only the present state and sets every control anew.
void StockLiteOrderScreen::refresh()
{
    const StockLiteOrderVM &vm = *m_vm;
    const bool loading = vm.loading();
    // Set for as long as the fields and choices are being written, so that the handlers of the
    // three choices ignore what this causes. A line that fills a choice has to stay between here
    // and the reset below.
    m_syncing = true;
    // The fields follow the view model only when it cleared them (Reset).
    if (m_search->text() != vm.searchText() && vm.searchText().isEmpty())
        m_search->setText(QString());
    if (m_supplier->text() != vm.supplierText() && vm.supplierText().isEmpty())
        m_supplier->setText(QString());
    m_reorderChip->setParams(chip(QStringLiteral("Za naručiti"), QStringLiteral("shopping_cart"), vm.onlyReorder(),
                                  kReorder, [this] { m_vm->toggleOnlyReorder(); }));
    m_urgentChip->setParams(chip(QStringLiteral("Hitno"), QStringLiteral("bolt"), vm.onlyUrgent(), kUrgent,
                                 [this] { m_vm->toggleOnlyUrgent(); }));
    // An action and not a state, so the chip is never shown as selected.
    m_selectAllChip->setParams(chip(QStringLiteral("Označi sve (str.)"), QStringLiteral("select_all"), false,
                                    TesmorTokens::accent(this), [this] { m_vm->selectAllOnPage(); }));
    m_dirChip->setParams(chip(vm.sortAsc() ? QStringLiteral("ASC") : QStringLiteral("DESC"),
                              vm.sortAsc() ? QStringLiteral("arrow_upward") : QStringLiteral("arrow_downward"), false,
                              TesmorTokens::accent(this), [this] { m_vm->toggleSortDir(); }));
    const QList<std::pair<QString, QString>> abc{{QStringLiteral("A"), QStringLiteral("A")},
                                                 {QStringLiteral("B"), QStringLiteral("B")},
                                                 {QStringLiteral("C"), QStringLiteral("C")}};
    // The first entry has an empty value and is the one picked when no class is set, since
    // value_or() then gives an empty string as well.
    m_class->setEntries(QList<std::pair<QString, QString>>{{QStringLiteral("Svi razredi"), QString()}} + abc,
                        vm.classAbc().value_or(QString()), QStringLiteral("category"));
    // Built from the same palette that colours the rows, so a priority added there appears in the
    // filter as well.
    QList<std::pair<QString, QString>> priorities{{QStringLiteral("Svi prioriteti"), QString()}};
    for (const StockPalette::Priority &p : StockPalette::priorities())
        priorities.append({p.label, p.value});
    m_priority->setEntries(priorities, vm.priority().value_or(QString()), QStringLiteral("flag"));
    // The second text of each pair is the key handed to setSortBy(), and the view model's present
    // key picks the entry; the labels can change freely, the keys cannot.
    m_sort->setEntries({{QStringLiteral("Prioritet"), QStringLiteral("priority")},
                        {QStringLiteral("Razred ABC"), QStringLiteral("class_abc")},
                        {QStringLiteral("Hitno"), QStringLiteral("urgent_flag")},
                        {QStringLiteral("Za naručiti"), QStringLiteral("reorder_flag")},
                        {QStringLiteral("Predloženo"), QStringLiteral("suggested_qty")},
                        {QStringLiteral("Prodano 30d"), QStringLiteral("sold_qty_30d")},
                        {QStringLiteral("Zaliha"), QStringLiteral("wc_stock")},
                        {QStringLiteral("Dobavljač"), QStringLiteral("supplier_name")},
                        {QStringLiteral("Naziv"), QStringLiteral("naziv")}},
                       vm.sortBy(), QStringLiteral("sort"));
    // From here on nothing is written to the choices, so the user's picks count again.
    m_syncing = false;

    // A count that is not known shows as a dash, so it is not mistaken for a count of 0.
    const auto counted = [](std::optional<qint64> n) { return n ? stock_format::qty(double(*n)) : QStringLiteral("—"); };
    m_summaryLine->setText(QStringLiteral("Za naručiti: ") + counted(vm.toOrderCount()) + QStringLiteral("  •  Hitno: ") +
                           counted(vm.urgentCount()));
    const ColorFn accent = [](const QWidget *w) { return TesmorTokens::accent(w); };
    m_linesPill->set(QStringLiteral("Skica linija: ") + stock_format::qty(vm.draftLinesCount()), QStringLiteral("list_alt"),
                     accent);
    m_qtyPill->set(QStringLiteral("Skica kom: ") + stock_format::qty(double(vm.draftTotalQty())),
                   QStringLiteral("inventory_2"), accent);
    m_valuePill->set(QStringLiteral("Procjena: ") + stock_format::money(vm.draftTotalValue()), QStringLiteral("euro"),
                     accent);
    const std::function<void()> refetch = [this] { tesmor::fireAndForget(m_vm->fetch(), "quick order refresh"); };
    // Both refresh controls lose their handler while a load runs, so a second fetch cannot be
    // started from them; the refresh after the load gives it back.
    m_refreshButton->setOnPressed(loading ? std::function<void()>() : refetch);
    m_refreshAction->setOnTap(loading ? std::function<void()>() : refetch);

    m_errorCard->setVisible(vm.error().has_value());
    m_errorText->setText(vm.error().value_or(QString()));
    // No pager before there is a page to speak of. The texts are written only inside the check, as
    // the total is read from that page.
    m_pager->setVisible(vm.stockPage().has_value());
    if (vm.stockPage()) {
        m_pagerText->setText(QStringLiteral("Stranica %1 / %2").arg(vm.page()).arg(vm.pageCount()));
        m_totalText->setText(QStringLiteral("Ukupno: ") + stock_format::qty(double(vm.stockPage()->total)));
    }
    // At the first or last page the handler is empty, so that arrow has nothing to call.
    m_prev->setOnTap(vm.canPrev() ? std::function<void()>([this] { m_vm->prevPage(); }) : std::function<void()>());
    m_next->setOnTap(vm.canNext() ? std::function<void()>([this] { m_vm->nextPage(); }) : std::function<void()>());
    // The bar gets its counts before placeOverlays() runs, because its height there depends on its
    // content.
    m_selection->setState(vm.selectedCount(), vm.selectedWithSuggestionCount(), vm.selectedWithoutSuggestionCount(),
                          loading);
    // The cards come first, then the overlays, which go by the present rows and selection.
    rebuildList();
    placeOverlays();
    m_orders->setDraft(vm.draft(), vm.draftStatus());
}

// Makes the cards again only when something they show has changed. Leaving them alone otherwise
// keeps the list from being torn down at each change of the view model, such as an edit of the
// draft.
void StockLiteOrderScreen::rebuildList()
{
    // The cards are built again when a row's figures change too (a refresh
    // that returns the same SKUs with new stock), not only its SKU.
    const QList<StockRow> rows = m_vm->rows();
    // One sign for each row, plus or minus by its tick, and a tail while anything is selected:
    // three rows with the second ticked give "-+-#sel". The tail is there because the room left
    // under the last card depends on the selection too.
    QString signature;
    for (const StockRow &r : rows)
        signature += m_vm->isSelected(r.sku) ? u'+' : u'-';
    signature += m_vm->hasSelection() ? QStringLiteral("#sel") : QString();
    // Both have to be equal: the signature knows only the ticks, and the comparison of the rows
    // catches new figures under the same SKUs.
    if (signature == m_listSignature && rows == m_listRows)
        return;
    m_listSignature = signature;
    m_listRows = rows;
    // The cards are made anew: a keyboard user who ticked one stays on it.
    std::optional<QString> focused;
    // Looks from the focused widget up through its parents for a card. This has to happen before
    // clearLayout(), which takes the old cards away and the focus with them.
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (auto *card = dynamic_cast<LiteRowCard *>(w)) {
            focused = card->row().sku;
            break;
        }
    // Removes the old cards together with the spacing and the stretch at the end, which are added
    // again below; otherwise they would pile up between the cards.
    clearLayout(m_listColumn);
    for (const StockRow &r : rows) {
        // A copy for the toggle handler, which lives as long as the card, while the list of rows
        // here ends with this call.
        const QString sku = r.sku;
        auto *card = new LiteRowCard(r, m_vm->isSelected(sku), [this, sku] { m_vm->toggleSelected(sku); });
        m_listColumn->addWidget(card);
        // The focus returns by SKU and not by position, so it follows the article when the order
        // changes. If the article is no longer in the list, no card takes it.
        if (focused && *focused == sku)
            card->setFocus(Qt::OtherFocusReason);
    }
    // Room under the last card for the selection bar while it shows.
    m_listColumn->addSpacing(m_vm->hasSelection() ? 124 : 12);
    // Takes the height that is left over, so that a few cards stay at the top of the list.
    m_listColumn->addStretch(1);
}

// Stands in for a layout: sets which of the overlapping widgets show and where. It is called after
// each refresh and each resize, since both the state and the size count.
void StockLiteOrderScreen::placeOverlays()
{
    const QRect area = m_listHost->rect();
    // The list first takes the whole host; it is cut at the end if the selection bar shows, and so
    // gets its full height back when the selection is gone.
    m_listScroll->setGeometry(area);
    const bool noRows = m_vm->rows().isEmpty();
    // Not while a load runs, as an empty list then says nothing yet about the filters.
    m_empty->setVisible(!m_vm->loading() && noRows);
    if (m_empty->isVisible()) {
        // At least 12 stay free on each side, and the height ends at 200. A third of the free
        // height goes above the card: in an area of 600 by 500, a card of 300 by 80 stands at 150,
        // 140.
        const QSize s = m_empty->sizeHint().boundedTo(QSize(area.width() - 24, 200));
        m_empty->setGeometry(QRect(QPoint((area.width() - s.width()) / 2, (area.height() - s.height()) / 3), s));
        m_empty->raise();
    }
    m_busy->setVisible(m_vm->loading());
    if (m_busy->isVisible()) {
        // Centred near the top edge, over the list, whose old rows stay in view during the load.
        const QSize s = m_busy->sizeHint();
        m_busy->setGeometry(QRect(QPoint((area.width() - s.width()) / 2, 8), s));
        m_busy->raise();
    }
    const bool show = m_vm->hasSelection();
    m_selection->setVisible(show);
    if (show) {
        // The bar takes the height its content needs at its width and stands
        // below the list, which keeps the rest: no card lies under it.
        const int w = std::min(area.width(), kMaxContent);
        // The largest of what the content needs at this width, the bar's minimum and a fixed
        // floor: a bar 700 wide gets at least 156, one 1000 wide at least 96.
        const int h = std::max({m_selection->hasHeightForWidth() ? m_selection->heightForWidth(w) : 0,
                                m_selection->minimumSizeHint().height(),
                                w >= kSelectionWideFrom ? kSelectionWide : kSelectionNarrow});
        m_selection->setGeometry((area.width() - w) / 2, area.height() - h, w, h);
        m_selection->raise();
        // The list gives up exactly the bar's height: in a host 600 high with a bar of 156, it
        // keeps 444.
        m_listScroll->setGeometry(area.adjusted(0, 0, 0, -h));
    }
}

// Decides the whole arrangement from the size of the articles page, not from the event, which is
// why eventFilter() can call it with a made-up one. First the two columns or the stack, then the
// place of the summary and the pager, then the overlays.
void StockLiteOrderScreen::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // Less the margins of 12 on both sides: a page 784 wide has 760 available and is just wide
    // enough for two columns.
    const int available = m_articles->width() - 24;
    m_wide = available >= kWideFrom;
    m_split->setDirection(m_wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_split->setSpacing(m_wide ? 14 : 12);
    const int room = m_articles->height() - 24;
    // Both cards belong in the side column unless the two-column case finds it too low, so the
    // stack always has them there.
    bool summaryInSide = true, pagerInSide = true;
    if (m_wide) {
        // Two fifths within the limits: 760 gives 304, raised to 320; 1000 gives 400; 1200 gives
        // 480, cut to 420.
        const int sideWidth = std::clamp(available * 2 / 5, kSideMinWidth, kSideWidth);
        // Fixes the minimum and the maximum width at once; the stacked case has to undo both.
        m_sideScroll->setFixedWidth(sideWidth);
        m_sideScroll->setMinimumHeight(0);
        // Lifts the height limit that the stacked case may have left behind, so the column can use
        // the full height.
        m_sideScroll->setMaximumHeight(QWIDGETSIZE_MAX);
        // The filters always stand beside the list. In a low window the
        // summary and the pages, which speak of the list, go over and under
        // it, so that the filters show whole; unless the list would be left
        // too low to use, where the column scrolls instead.
        const auto heightAt = [](const QWidget *card, int w) {
            // Cards with wrapping content need more height the narrower they are, so they are
            // measured at the width they would get; the size hint serves for the others.
            return card->hasHeightForWidth() ? card->heightForWidth(w) : card->sizeHint().height();
        };
        const int gap = m_sideCol->spacing();
        // The error card stands in the same column and takes part only while it shows.
        const int filters = heightAt(m_filtersCard, sideWidth)
            + (m_errorCard->isVisible() ? gap + heightAt(m_errorCard, sideWidth) : 0);
        const int summary = heightAt(m_summaryCard, sideWidth), pager = heightAt(m_pagerCard, sideWidth);
        // The summary is considered first, and the pager gets what remains. With a room of 700,
        // filters of 400, a summary of 200, a pager of 80 and gaps of 12, the summary fits at 612,
        // but both would need 704, so the pager moves to the list.
        summaryInSide = filters + gap + summary <= room;
        pagerInSide = filters + gap + pager + (summaryInSide ? gap + summary : 0) <= room;
        if (!summaryInSide) {
            const int listWidth = available - sideWidth - m_split->spacing();
            const int listGap = m_listCol->spacing();
            // What the list would keep with the cards moved over. The selection bar is counted
            // even when nothing is selected, so that a later tick still finds room. With a room of
            // 480, a summary and a pager of 60 each, gaps of 10 and a bar of 156, 184 are left;
            // that is under 250, so both cards go back to the side.
            const int list = room - heightAt(m_summaryCard, listWidth) - listGap
                - (pagerInSide ? 0 : heightAt(m_pagerCard, listWidth) + listGap)
                - (listWidth >= kSelectionWideFrom ? kSelectionWide : kSelectionNarrow);
            if (list < kListKeeps)
                summaryInSide = pagerInSide = true;
        }
    } else {
        // Undoes the fixed width of the two-column case, so the column can take the full width of
        // the stack.
        m_sideScroll->setMaximumWidth(QWIDGETSIZE_MAX);
        m_sideScroll->setMinimumWidth(0);
        // A room of 600 gives 240. A room of 300 would give 120, and is raised to 160 so that the
        // column stays usable.
        m_sideScroll->setMaximumHeight(std::max(160, int(room * kStackedSideShare)));
    }
    // The parent tells where the card stands now, since a layout makes its items children of its
    // own widget. The card is moved only when that differs from the place wanted, so most resizes
    // move nothing.
    if (summaryInSide != (m_summaryCard->parentWidget() == m_side)) {
        if (summaryInSide) {
            m_listCol->removeWidget(m_summaryCard);
            m_sideCol->insertWidget(0, m_summaryCard);
        } else {
            m_sideCol->removeWidget(m_summaryCard);
            // At the top of the list's column, so the summary stands over the rows.
            m_listCol->insertWidget(0, m_summaryCard);
        }
    }
    if (pagerInSide != (m_pagerCard->parentWidget() == m_side)) {
        if (pagerInSide) {
            m_listCol->removeWidget(m_pagerCard);
            // Before the stretch that ends the side column, as in build().
            m_sideCol->insertWidget(m_sideCol->count() - 1, m_pagerCard);
        } else {
            m_sideCol->removeWidget(m_pagerCard);
            // Appended after the list host, so the pager stands under the rows.
            m_listCol->addWidget(m_pagerCard);
        }
    }
    // The summary's buttons stand right of its text when the card is wide enough.
    const int summaryWidth = summaryInSide ? m_sideScroll->width() : available - m_sideScroll->width() - m_split->spacing();
    // A side column beside the list is at most 420 wide, so there the buttons stay under the
    // texts.
    m_summaryRow->setDirection(summaryWidth >= 860 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Comes last, because the moves above change the room the list host has.
    placeOverlays();
}

// Follows the two inner widgets whose size can change without a resize of the screen itself. The
// event is only watched: it goes on to the base class and is not held back.
bool StockLiteOrderScreen::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::Resize && (o == m_listHost || o == m_articles)) {
        if (o == m_articles) {
            // Old and new size are both the screen's present one, as resizeEvent() takes its
            // measures from the articles page and not from the event.
            QResizeEvent re(size(), size());
            resizeEvent(&re);
        } else {
            // A new size of the list host alone does not change the columns, so placing its
            // children again is enough.
            placeOverlays();
        }
    }
    return QWidget::eventFilter(o, e);
}
