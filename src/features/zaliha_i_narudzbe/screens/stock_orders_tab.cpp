/*
 * Shows the order draft as a summary card followed by one card per supplier group, or as a notice
 * when the draft is empty. The tab works on its own copy of the draft: setDraft() replaces it and
 * schedules a rebuild, which discards the old cards but moves the summary card and the quantity
 * fields into the new content. Edits take the opposite path: a quantity, a removal, clearing or
 * submitting goes out through the callbacks, and the cards change when setDraft() brings a
 * different draft back. Export runs as a coroutine beside this and reports its result in a snack
 * bar.
 */
#include "features/zaliha_i_narudzbe/screens/stock_orders_tab.h"
#include "app/widgets/file_chooser.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/ds_wrap.h"
#include "app/widgets/neu_card.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_pill.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/tesmor_paint_util.h"
#include "app/widgets/tesmor_primary_button.h"
#include "features/zaliha_i_narudzbe/utils/stock_calc.h"
#include "features/zaliha_i_narudzbe/utils/stock_format.h"
#include "features/zaliha_i_narudzbe/utils/stock_orders_logic.h"
#include "utils/coro_utils.h"
#include "utils/hr_format.h"
#include "utils/text_utils.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Column widths in pixels, shared by the header labels and the line cells so that they stand under
// each other. They add up to 1050, the figure repeated in the table's minimum width in
// supplierCard(); change both together.
const int kCols[] = {120, 420, 70, 140, 120, 130, 50};

QString dateText(const std::optional<QString> &t) { return StockCalc::hrDateFromIso(t); }

// The fixed width does the work of a grid: every row is a separate layout, and its cells align
// with the header because both take their width from kCols. A dim cell gets the lighter weight and
// a fainter colour.
DsText *cellText(const QString &text, int width, bool dim = false, Qt::Alignment align = Qt::AlignLeft,
                 int maxLines = 1)
{
    auto *t = new DsText(text, 13, dim ? 400 : 500, dim ? onSurface(160, 140) : onSurface(230, 215));
    t->setFixedWidth(width);
    t->setAlignment(align | Qt::AlignVCenter);
    t->setMaxLines(maxLines);
    return t;
}

// Primary leaves the switch and shares the final return, so a value outside the listed tones would
// also come out as primary. The theme tones are looked up from the widget when the colour is asked
// for, while green and red are the same in any theme.
ColorFn toneColor(stock_orders::StatusTone tone)
{
    switch (tone) {
    case stock_orders::StatusTone::secondary:
        return [](const QWidget *w) { return tesmor::ui::scheme(w).secondary; };
    case stock_orders::StatusTone::tertiary:
        return [](const QWidget *w) { return tesmor::ui::scheme(w).tertiary; };
    case stock_orders::StatusTone::green:
        return fixedColor(QColor(0x00C853));
    case stock_orders::StatusTone::red:
        return fixedColor(QColor(0xD50000));
    case stock_orders::StatusTone::primary:
        break;
    }
    return [](const QWidget *w) { return tesmor::ui::scheme(w).primary; };
}

} // namespace

StockOrdersTab::StockOrdersTab(Callbacks cb, Preferences &prefs, QWidget *parent)
    : QWidget(parent), m_cb(std::move(cb)), m_prefs(prefs)
{
    m_choose = [this](const QString &title) {
        return tesmor::chooser::existingFolder(this, QStringLiteral("orders_export_folder"), title);
    };
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // A permanent bar keeps the viewport width the same whether or not the cards overflow, so
    // adding a line doesn't make them reflow sideways.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    col->addWidget(m_scroll);
    // setDraft() returns early when nothing differs from the current state, so the first content
    // has to be built here; otherwise a tab that is handed an empty draft could stay without its
    // notice.
    rebuild();
}

void StockOrdersTab::setDraft(QList<OrderDraftLine> draft, const QString &status)
{
    // An unchanged draft and status cost nothing: no cards are torn down, and a field being edited
    // keeps its focus.
    if (draft == m_draft && status == m_status)
        return;
    m_draft = std::move(draft);
    m_status = status;
    scheduleRebuild();
}

void StockOrdersTab::scheduleRebuild()
{
    // Deferred: the change may come from inside a quantity field's own signal.
    if (m_rebuildPending)
        return;
    // The flag folds several changes into one rebuild. Two setDraft() calls before the event loop
    // runs again start one timer, and the rebuild then reads the later draft. Until it fires,
    // m_draft is already new while the cards still show the old one.
    m_rebuildPending = true;
    // With the tab as the timer's context object, the call is dropped if the tab is destroyed
    // first.
    QTimer::singleShot(0, this, [this] { rebuildNow(); });
}

void StockOrdersTab::rebuildNow()
{
    // A direct call while a rebuild is pending does the work at once; the timer that fires later
    // finds the flag cleared and stops here.
    if (!m_rebuildPending)
        return;
    m_rebuildPending = false;
    rebuild();
}

bool StockOrdersTab::showsEmptyView() const { return m_draft.isEmpty(); }
QWidget *StockOrdersTab::content() const { return m_content; }

// Derived from m_draft by the same grouping the cards use, not read from the widgets. While a
// rebuild is pending, the titles are therefore those of the cards about to be built.
QStringList StockOrdersTab::cardTitles() const
{
    QStringList out;
    for (const auto &g : stock_orders::groupedBySupplier(m_draft))
        out << g.title;
    return out;
}

void StockOrdersTab::rebuild()
{
    // The quantity fields outlive the cards they stand in.
    for (QLineEdit *e : std::as_const(m_qty)) {
        // Moving the field to the tab takes it out of the old content, which setWidget() deletes
        // below; without this m_qty would hold dangling pointers. Fields whose SKU has left the
        // draft stay here hidden and are used again if it returns.
        e->hide();
        e->setParent(this);
    }
    // The summary card is rescued in the same way, because its pills and buttons are built once
    // and m_summary is reused.
    if (m_summary) {
        m_summary->hide();
        m_summary->setParent(this);
    }
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(16, 16, 16, 24);
    col->setSpacing(14);
    if (m_draft.isEmpty()) {
        auto *box = new QWidget;
        auto *b = new QVBoxLayout(box);
        b->addWidget(new DsIcon(QStringLiteral("shopping_cart"), 40, [](const QWidget *w) { return TesmorTokens::accent(w); }),
                     0, Qt::AlignHCenter);
        auto *t = new DsText(QStringLiteral("Skica narudžbe je prazna."), 16, 700, onSurface(235, 222));
        t->setAlignment(Qt::AlignCenter);
        auto *s = new DsText(QStringLiteral("Dodaj artikle iz “Pregled” taba (po retku ili označavanjem)."), 13, 400,
                             onSurface(170, 150));
        s->setAlignment(Qt::AlignCenter);
        b->addWidget(t);
        b->addWidget(s);
        // The stretches split the free height 1 to 2, so with 300 px to spare the notice has about
        // 100 px above it and 200 px below.
        col->addStretch(1);
        col->addWidget(new NeuCard(box), 0, Qt::AlignHCenter);
        col->addStretch(2);
    } else {
        col->addWidget(summaryCard());
        // A widget that was hidden explicitly stays hidden when its new parent is shown, so the
        // reused card needs its own show().
        m_summary->show();
        // supplierCard() groups the draft again and picks by index. The indexes agree because
        // m_draft doesn't change during this loop.
        const int groups = int(stock_orders::groupedBySupplier(m_draft).size());
        for (int i = 0; i < groups; ++i)
            col->addWidget(supplierCard(i));
        col->addStretch(1);
    }
    m_scroll->setWidget(content); // deletes the previous content
    m_content = content;
}

// Builds the card on the first call with a non-empty draft and afterwards just refreshes its four
// pills. The pill pointers are valid whenever m_summary is set, since both are assigned in the
// same pass.
QWidget *StockOrdersTab::summaryCard()
{
    const auto look = stock_orders::statusLook(m_status);
    const QString lines = QStringLiteral("Linija: ") + stock_format::qty(double(m_draft.size()));
    const QString qty = QStringLiteral("Kom: ") + stock_format::qty(double(stock_orders::totalQty(m_draft)));
    const QString value = QStringLiteral("Procjena: ") + stock_format::money(stock_orders::totalValue(m_draft));
    if (m_summary) {
        m_statusPill->set(look.label, QStringLiteral("receipt_long"), toneColor(look.tone));
        m_linesPill->set(lines, QStringLiteral("list"), fixedColor(QColor(0x64B5F6)));
        m_qtyPill->set(qty, QStringLiteral("inventory_2"), fixedColor(QColor(0x1DE9B6)));
        m_valuePill->set(value, QStringLiteral("euro"), fixedColor(QColor(0xFFB74D)));
        return m_summary;
    }
    auto *inner = new QWidget;
    auto *row = new QBoxLayout(QBoxLayout::LeftToRight, inner);
    row->setContentsMargins(0, 0, 0, 0);
    auto *left = new QVBoxLayout;
    left->addWidget(new DsText(QStringLiteral("Skica narudžbe"), 17, 700, onSurface(240, 225)));
    auto *pills = new DsWrap(8, 8);
    m_statusPill = new NeuPill(look.label, QStringLiteral("receipt_long"), toneColor(look.tone));
    m_linesPill = new NeuPill(lines, QStringLiteral("list"), fixedColor(QColor(0x64B5F6)));
    m_qtyPill = new NeuPill(qty, QStringLiteral("inventory_2"), fixedColor(QColor(0x1DE9B6)));
    m_valuePill = new NeuPill(value, QStringLiteral("euro"), fixedColor(QColor(0xFFB74D)));
    for (NeuPill *pill : {m_statusPill, m_linesPill, m_qtyPill, m_valuePill})
        pills->addWidget(pill);
    left->addWidget(pills);
    row->addLayout(left, 1);
    auto *buttons = new DsWrap(8, 8);
    buttons->addWidget(new TesmorPrimaryButton({.label = QStringLiteral("Export XLSX"),
                                                .onPressed =
                                                    [this] {
                                                        // The click handler returns while the export may
                                                        // still be waiting for the folder choice or the
                                                        // file; exportDraft() tells the user the outcome
                                                        // itself.
                                                        tesmor::fireAndForget(exportDraft(DraftExporter::Format::xlsx),
                                                                              "order draft export");
                                                    },
                                                .icon = QStringLiteral("table_view"),
                                                .color = QColor(0x1DE9B6),
                                                .variant = TesmorButtonVariant::tonal,
                                                .tooltip = QStringLiteral("Spremi i otvori XLSX")}));
    buttons->addWidget(new TesmorPrimaryButton({.label = QStringLiteral("Export CSV"),
                                                .onPressed =
                                                    [this] {
                                                        tesmor::fireAndForget(exportDraft(DraftExporter::Format::csv),
                                                                              "order draft export");
                                                    },
                                                .icon = QStringLiteral("description"),
                                                .color = QColor(0x64B5F6),
                                                .variant = TesmorButtonVariant::tonal,
                                                .tooltip = QStringLiteral("Spremi i otvori CSV")}));
    buttons->addWidget(new TesmorPrimaryButton({.label = QStringLiteral("Očisti skicu"),
                                                .onPressed = [this] {
                                                    // Callbacks may be left unset, in which case the
                                                    // button does nothing. The draft is not emptied
                                                    // here; the notice appears once setDraft() delivers
                                                    // an empty one.
                                                    if (m_cb.clearDraft)
                                                        m_cb.clearDraft();
                                                },
                                                .icon = QStringLiteral("delete_sweep"),
                                                .color = QColor(0xFFB74D),
                                                .variant = TesmorButtonVariant::glass,
                                                .tooltip = QStringLiteral("Ukloni sve stavke iz skice")}));
    buttons->addWidget(new TesmorPrimaryButton({.label = QStringLiteral("Pošalji / Spremi"),
                                                .onPressed = [this] {
                                                    if (m_cb.submit)
                                                        m_cb.submit();
                                                },
                                                .icon = QStringLiteral("send"),
                                                .variant = TesmorButtonVariant::solid,
                                                .tooltip = QStringLiteral("Spremi narudžbu (API)")}));
    row->addWidget(buttons, 1);
    auto *card = new NeuCard(inner);
    // From 820 px the buttons stand right of the title; narrower, below it.
    struct Resize : QObject
    {
        QBoxLayout *row;
        using QObject::QObject;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (e->type() == QEvent::Resize)
                row->setDirection(static_cast<QWidget *>(o)->width() >= 820 ? QBoxLayout::LeftToRight
                                                                           : QBoxLayout::TopToBottom);
            // Returning false lets the card handle its own resize as usual; the filter just
            // watches.
            return false;
        }
    };
    // Parented to the card, the filter lives exactly as long as the widget it watches. It is
    // installed on nothing else, which is what makes the cast to QWidget in eventFilter() valid.
    // The width compared is the whole card's: 820 puts the buttons on the right, 819 below.
    auto *r = new Resize(card);
    r->row = row;
    card->installEventFilter(r);
    m_summary = card;
    return card;
}

// Returns the one field kept for this SKU, creating it at first use. The draft is expected to hold
// a SKU once: two lines with the same SKU would get the same field, and a widget can stand in just
// one row.
QLineEdit *StockOrdersTab::qtyEditor(const OrderDraftLine &line)
{
    QLineEdit *e = m_qty.value(line.sku);
    if (!e) {
        e = new QLineEdit(tesmor::formatIntHr(line.qty), this);
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // 130 - 10 = 120 px: the 10 px are the left margin of the box that holds the field in
        // supplierCard().
        e->setFixedWidth(kCols[5] - 10);
        e->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        e->installEventFilter(this);
        // The handler outlives the draft line passed in, so it keeps a copy of the SKU and looks
        // up everything else when it runs.
        const QString sku = line.sku;
        connect(e, &QLineEdit::returnPressed, this, [this, sku] { commitQty(sku); });
        m_qty.insert(line.sku, e);
    } else if (!e->hasFocus() && e->text() != tesmor::formatIntHr(line.qty)) {
        // A kept field still has the text from its last use. When it has no focus and differs from
        // the draft, the draft wins, for example after the quantity was changed elsewhere.
        e->setText(tesmor::formatIntHr(line.qty));
        e->deselect();
    }
    // Undoes the hide() from rebuild(); placing the field in a new layout would not make it
    // visible again.
    e->show();
    return e;
}

// Leaving a quantity field commits it just as Enter does. rebuild() also takes the focus from a
// field by hiding it, but by then the field is no longer visible, so the visibility test keeps
// that from counting as an edit.
bool StockOrdersTab::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::FocusOut)
        for (auto it = m_qty.cbegin(); it != m_qty.cend(); ++it)
            if (it.value() == o && it.value()->isVisible()) {
                const QString sku = it.key();
                // Deferred so that the callback and any message run after the focus change is
                // complete. The SKU is passed instead of the widget, and commitQty() looks the
                // field up again.
                QTimer::singleShot(0, this, [this, sku] { commitQty(sku); });
                break;
            }
    return QWidget::eventFilter(o, e);
}

// Reached from Enter and from focus loss, so one edit can arrive twice. Typing 8 over 5 and
// pressing Enter sends 8; when the field later loses focus, the text equals the updated line and
// nothing more is sent.
void StockOrdersTab::commitQty(const QString &sku)
{
    QLineEdit *e = m_qty.value(sku);
    if (!e)
        return;
    // Stays null when the SKU has left the draft before a deferred commit runs, which is why later
    // uses test it first.
    const OrderDraftLine *line = nullptr;
    for (const auto &l : m_draft)
        if (l.sku == sku)
            line = &l;
    const auto qty = stock_orders::parseQty(e->text());
    if (!qty) {
        showNeuSnackBar(this, QStringLiteral("Neispravna količina."), NeuSnackType::error);
        // Text that can't be parsed is replaced by the draft's quantity, so the field doesn't go
        // on showing a value that was refused.
        if (line)
            e->setText(tesmor::formatIntHr(line->qty));
        return;
    }
    if (line && *qty == line->qty)
        return;
    // m_draft is deliberately not touched here: the new quantity, and the totals that follow from
    // it, show up after the next setDraft().
    if (m_cb.updateQty)
        m_cb.updateQty(sku, *qty);
}

// The index must be valid for the current grouping, as it is in rebuild(); it is not checked here.
// The groups are local to this call, so the button handlers capture the index or a copied SKU and
// never a reference into them.
QWidget *StockOrdersTab::supplierCard(int index)
{
    const auto groups = stock_orders::groupedBySupplier(m_draft);
    const stock_orders::SupplierGroup &g = groups[index];
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    auto *head = new QHBoxLayout;
    head->addWidget(new DsIcon(QStringLiteral("local_shipping"), 20, fixedColor(QColor(0x64B5F6))));
    auto *title = new DsText(g.title, 15, 700, onSurface(240, 225));
    title->setMinimumWidth(80);
    head->addWidget(title, 1);
    head->addWidget(new NeuPill(QStringLiteral("Linija: ") + stock_format::qty(double(g.lines.size())),
                                QStringLiteral("list"), fixedColor(QColor(0x64B5F6))));
    head->addWidget(new NeuPill(QStringLiteral("Kom: ") + stock_format::qty(double(stock_orders::totalQty(g.lines))),
                                QStringLiteral("inventory_2"), fixedColor(QColor(0x1DE9B6))));
    head->addWidget(new NeuPill(stock_format::money(stock_orders::totalValue(g.lines)), QStringLiteral("euro"),
                                fixedColor(QColor(0xFFB74D))));
    head->addWidget(new TesmorPrimaryButton({.label = QStringLiteral("Kopiraj"),
                                             .onPressed = [this, index] { copyGroup(index); },
                                             .icon = QStringLiteral("content_copy"),
                                             .color = QColor(0xB388FF),
                                             .variant = TesmorButtonVariant::tonal,
                                             .tooltip = QStringLiteral("Kopiraj stavke dobavljača")}));
    col->addLayout(head);

    auto *table = new QWidget;
    auto *rows = new QVBoxLayout(table);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    const char *labels[] = {"SKU", "Naziv", "JMJ", "Zadnja primka", "Cijena", "Količina", ""};
    for (int c = 0; c < 7; ++c) {
        // Unit, price and quantity are right-aligned to match their cells below. The last label is
        // empty because that column holds the remove button.
        const bool right = c == 2 || c == 4 || c == 5;
        auto *t = new DsText(QString::fromUtf8(labels[c]), 12, 700, onSurface(170, 150));
        t->setFixedWidth(kCols[c]);
        t->setAlignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        header->addWidget(t);
    }
    header->addStretch(1);
    rows->addLayout(header);
    for (const OrderDraftLine &l : g.lines) {
        auto *line = new QHBoxLayout;
        // Must equal the header's spacing, or the columns drift apart by the difference at each
        // gap.
        line->setSpacing(8);
        // A blank unit counts as missing: “ kom ” becomes “kom”, while a text of spaces gives the
        // dash. The result is used in both the cell and the chip.
        const QString jmj = l.jmj && !tesmor::isBlank(*l.jmj) ? tesmor::trim(*l.jmj) : QStringLiteral("—");
        line->addWidget(cellText(l.sku, kCols[0]));
        line->addWidget(cellText(l.naziv, kCols[1], false, Qt::AlignLeft, 2));
        line->addWidget(cellText(jmj, kCols[2], true, Qt::AlignRight));
        line->addWidget(cellText(dateText(l.lastPrimkaDate), kCols[3], true));
        // A missing price shows as a dim “-”, which keeps it apart from a price of zero.
        line->addWidget(cellText(l.unitCost ? stock_format::money(*l.unitCost) : QStringLiteral("-"), kCols[4],
                                 !l.unitCost, Qt::AlignRight));
        auto *qtyBox = new QWidget;
        qtyBox->setFixedWidth(kCols[5]);
        auto *qb = new QHBoxLayout(qtyBox);
        qb->setContentsMargins(10, 0, 0, 0);
        qb->addWidget(qtyEditor(l));
        line->addWidget(qtyBox);
        const QString sku = l.sku;
        auto *remove = new NeuIconAction(QStringLiteral("close"), QStringLiteral("Ukloni"),
                                         [this, sku] {
                                             if (m_cb.removeLine)
                                                 m_cb.removeLine(sku);
                                         },
                                         34);
        line->addWidget(remove);
        line->addStretch(1);
        rows->addLayout(line);
        auto *chips = new DsWrap(6, 6);
        auto chip = [&](const QString &label, const QString &value) {
            chips->addWidget(new NeuPill(label + QStringLiteral(": ") + value, QString(), onSurface(200, 170)));
        };
        // Unknown stock gets a dash, whereas a known stock of zero is formatted as a number.
        chip(QStringLiteral("Zaliha"), l.currentStock ? stock_format::qty(*l.currentStock) : QStringLiteral("—"));
        chip(QStringLiteral("JMJ"), jmj);
        chip(QStringLiteral("Prodano 30d"), stock_format::qty(l.sold30d));
        chip(QStringLiteral("Prodano 365d"), stock_format::qty(l.sold365d));
        chip(QStringLiteral("Zadnja prodaja"), dateText(l.lastSaleDate));
        rows->addWidget(chips);
    }
    // The seven columns plus the six 8 px gaps between them: 1050 + 48 = 1098 px. On a narrower
    // card the table scrolls sideways; on a wider one the stretch at the end of each row takes the
    // excess.
    table->setMinimumWidth(1050 + 6 * 8);
    auto *hscroll = new QScrollArea;
    hscroll->setWidget(table);
    hscroll->setWidgetResizable(true);
    hscroll->setFrameShape(QFrame::NoFrame);
    hscroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    hscroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    hscroll->viewport()->setAutoFillBackground(false);
    table->adjustSize();
    // This area has no vertical bar, so it must be tall enough for the whole table, and the outer
    // scroll area does the vertical scrolling. A table 200 px high gets 216, which leaves some
    // height for the horizontal bar.
    hscroll->setMinimumHeight(table->sizeHint().height() + 16);
    col->addWidget(hscroll);
    return new NeuCard(inner);
}

void StockOrdersTab::copyGroup(int groupIndex)
{
    const auto groups = stock_orders::groupedBySupplier(m_draft);
    // The index was captured when the card was built, and the draft may have shrunk since, with
    // the rebuild still pending. An index past the end copies nothing and shows no message.
    if (groupIndex < 0 || groupIndex >= groups.size())
        return;
    QGuiApplication::clipboard()->setText(stock_orders::clipboardText(groups[groupIndex]));
    showNeuSnackBar(this, QStringLiteral("Kopirano u clipboard."), NeuSnackType::success);
}

QCoro::Task<void> StockOrdersTab::exportDraft(DraftExporter::Format format)
{
    // The tab can be destroyed while the export is suspended. After the co_await no member may be
    // used until this pointer has been checked; if the tab is gone, the result goes unreported.
    QPointer<StockOrdersTab> self(this);
    // As a local of the coroutine, the exporter stays alive across the suspension until the export
    // has finished.
    const DraftExporter exporter(m_prefs, m_choose, m_open);
    QCoro::Task<DraftExporter::Result> exporting = exporter.exportDraft(m_draft, format);
    const DraftExporter::Result r = co_await std::move(exporting);
    if (!self)
        co_return;
    switch (r.kind) {
    case DraftExporter::Result::emptyDraft:
        showNeuSnackBar(this, QStringLiteral("Skica narudžbe je prazna."), NeuSnackType::info);
        break;
    // Cancelling was the user's own choice, so it passes without a message.
    case DraftExporter::Result::cancelled:
        break;
    case DraftExporter::Result::saved:
        // The file counts as saved in both cases; if it could not be shown afterwards, the same
        // message appears as a warning instead of a success.
        showNeuSnackBar(this, r.file.said, r.file.shown ? NeuSnackType::success : NeuSnackType::warning, 8000);
        break;
    case DraftExporter::Result::failed:
        showNeuSnackBar(this, QStringLiteral("Greška pri exportu: ") + r.error, NeuSnackType::error);
        break;
    }
}
