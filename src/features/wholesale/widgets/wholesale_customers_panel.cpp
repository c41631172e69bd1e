/*
 * Builds the customers section and its dialogs out of plain widgets. The constructor lays out what
 * stays: the header, the figures and two empty layouts. Each setState() then empties those layouts
 * and fills them with new cards, made by listCard() from the rows of customerRow(). The two top
 * cards are also kept as members, because placeTopCards() has to adjust them on each resize as
 * well as after each new state. The dialogs take finished data, build their whole content first
 * and then wait in showClosable() with a single close button.
 */
#include "features/wholesale/widgets/wholesale_customers_panel.h"
#include "utils/hr_format.h"

#include "app/theme/tesmor_neu_plus.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/clear_layout.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/ds_wrap.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/neu_tap_surface.h"
#include "app/widgets/tesmor_kpi_wrap.h"
#include "core/sales/sales_table_logic.h"
#include "features/wholesale/utils/wholesale_format.h"
#include "features/wholesale/vm/wholesale_analysis_vm.h"
#include "features/wholesale/widgets/wholesale_ui.h"
#include "utils/coro_utils.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace wholesale_ui;
using wholesale::money;
using wholesale::pct;

namespace {

// The area takes ownership of `inner`, so the caller only has to place the area itself. The
// horizontal bar is off, so content that cannot shrink to the viewport is cut at the side; callers
// choose widths that leave room for the vertical bar.
QScrollArea *scrolling(QWidget *inner)
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    inner->setAutoFillBackground(false);
    scroll->setWidget(inner);
    inner->setAutoFillBackground(false); // setWidget turned it on
    return scroll;
}

// A QColor made from a plain RGB number is opaque, so the six hex digits need no alpha byte.
ColorFn green() { return fixedColor(QColor(0x2E7D32), 255, 255); }

} // namespace

// Only the parts that outlive a state are made here. The cards stay null until the first
// setState(), so code that can run earlier, such as a resize, has to allow for that.
WholesaleCustomersPanel::WholesaleCustomersPanel(std::function<void(const WholesaleCustomerStat &)> onOpen,
                                                 QWidget *parent)
    : QWidget(parent), m_onOpen(std::move(onOpen))
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    auto *header = new QHBoxLayout;
    header->addWidget(text(QStringLiteral("Kupci"), 16, 600, standard()), 1);
    // The help callback holds a guarded pointer, which turns null when the panel is destroyed; a
    // call after that does nothing.
    QPointer<WholesaleCustomersPanel> self(this);
    header->addWidget(new NeuIconAction(QStringLiteral("help_outline"), QStringLiteral("Pomoć i način izračuna metrika"),
                                        [self] {
                                            if (self)
                                                tesmor::fireAndForget(wholesale_dialogs::showCustomersHelp(self),
                                                                      "customers help");
                                        },
                                        34));
    col->addLayout(header);
    m_kpis = new TesmorKpiWrap;
    TesmorKpiWrapOptions o;
    o.minTileWidth = 200;
    o.maxTileWidth = 280;
    o.spacing = 10;
    o.runSpacing = 10;
    o.tileHeight = 98;
    m_kpis->setOptions(o);
    col->addWidget(m_kpis);
    // A QBoxLayout with an explicit direction, because placeTopCards() turns it between a column
    // and a row without moving the cards to another layout.
    m_top = new QBoxLayout(QBoxLayout::TopToBottom);
    m_top->setSpacing(12);
    col->addLayout(m_top);
    m_more = new QVBoxLayout;
    m_more->setSpacing(12);
    col->addLayout(m_more);
}

// Answers from the layout itself, so it reports what placeTopCards() last applied, and false
// before that has run.
bool WholesaleCustomersPanel::topCardsSideBySide() const { return m_top->direction() == QBoxLayout::LeftToRight; }

// The arrangement depends on the panel's own width, so it is worked out again on every resize.
void WholesaleCustomersPanel::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    placeTopCards();
}

// At a width of 900 the cards stand in a row with a minimum height of 340; at 899 they are stacked
// with 240 each. Setting the same direction again does no harm, so this may be called at any time
// once the member pointers are null or name live cards.
void WholesaleCustomersPanel::placeTopCards()
{
    const bool wide = width() >= kSideBySideWidth;
    m_top->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    for (QWidget *card : {m_byDocs, m_byValue})
        if (card)
            card->setMinimumHeight(wide ? 340 : 240);
}

// Makes one tappable row: the name takes the free width, `main` stands at the right and `second`
// below it. An empty `second` adds no label, so the row stays one line high. The row is also
// appended to m_rows, which is why setState() clears that list before it builds new ones.
QWidget *WholesaleCustomersPanel::customerRow(const WholesaleCustomerStat &c, const QString &main,
                                              const QString &second)
{
    auto *face = new NeuTapSurface;
    face->setStateStyle([](const NeuTapSurface *s) {
        return TesmorNeuPlus::style(s, s->pressed() ? NeuState::inset : NeuState::raised, 12);
    });
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    row->addWidget(text(wholesale::cname(c), 13, 600, standard()), 1);
    auto *right = new QVBoxLayout;
    right->setSpacing(2);
    auto *m = text(main, 13, 800, standard());
    m->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    right->addWidget(m);
    if (!second.isEmpty()) {
        auto *s = text(second, 11.5, 600, muted());
        s->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        right->addWidget(s);
    }
    row->addLayout(right);
    // Taps anywhere on the row reach the surface.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    face->setChild(content);
    // The callback and the customer are both copied into the handler, so a tap does not depend on
    // the view model's lists, which may have been replaced since the row was built.
    face->setOnTap([open = m_onOpen, c] {
        if (open)
            open(c);
    });
    // The list only refers to the rows; the layouts they are put in own them. A customer who
    // appears in several cards has a row here for each.
    m_rows << face;
    return face;
}

// The rows come without a parent and get one when they are added to the layout. `emptyText` shows
// only for an empty list, so a caller that wraps its rows in a scroll area passes one widget and
// never gets the text. A `minHeight` of 0 leaves the height to the content.
QWidget *WholesaleCustomersPanel::listCard(const QString &title, QList<QWidget *> rows, int minHeight,
                                           const QString &emptyText)
{
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    col->addWidget(text(title, 14, 700, standard()));
    if (rows.isEmpty())
        col->addWidget(text(emptyText, 13, 500, muted()));
    for (QWidget *r : rows)
        col->addWidget(r);
    // Takes up the spare height, so that a few rows stay together under the title when the card is
    // taller than they need.
    col->addStretch(1);
    auto *card = dsInset(body, QMargins(12, 12, 12, 12));
    card->setMinimumHeight(minHeight);
    return card;
}

// Replaces everything that depends on the data. The order matters: the old cards and the row list
// go first, then the rows are built, then the cards around them, and the top cards are arranged
// last. The figures are the exception, as their widget stays and only receives new items.
void WholesaleCustomersPanel::setState(const WholesaleAnalysisVM &vm)
{
    const WholesaleShareStats &share = vm.wholesaleShare();
    const WholesaleCustomerOverview &ov = vm.customerOverview();
    // The tiles take a finished colour, so the theme's value is looked up again on each call.
    const QColor c1 = TesmorTokens::shift2(this);
    m_kpis->setItems({{.title = QStringLiteral("Udio količina"), .value = pct(share.qtyWholesaleSharePct),
                       .icon = QStringLiteral("pie_chart"), .color = c1},
                      {.title = QStringLiteral("Udio neto"), .value = pct(share.netWholesaleSharePct),
                       .icon = QStringLiteral("pie_chart"), .color = c1},
                      {.title = QStringLiteral("Udio profita"), .value = pct(share.profitWholesaleSharePct),
                       .icon = QStringLiteral("pie_chart"), .color = c1},
                      {.title = QStringLiteral("Prosjek dokumenta"), .value = money(ov.avgDocNet),
                       .icon = QStringLiteral("receipt_long"), .color = c1},
                      {.title = QStringLiteral("Medijan dokumenta"), .value = money(ov.medianDocNet),
                       .icon = QStringLiteral("receipt"), .color = c1}});
    m_kpis->setLoading(vm.loading());

    // From here until both top cards are assigned below, m_byDocs and m_byValue still hold the
    // previous cards, so placeTopCards() must not be called in between.
    clearLayout(m_top);
    clearLayout(m_more);
    m_rows.clear();
    QList<QWidget *> byDocs, byValue, risky, all;
    // The order is the view model's; nothing is sorted here. The loops take the first ten entries,
    // or fewer if the list is shorter.
    const auto &d = vm.topCustomersByDocs();
    for (size_t i = 0; i < d.size() && i < 10; ++i)
        byDocs << customerRow(d[i], tesmor::formatIntHr(d[i].docsCount) + QStringLiteral(" dok."), QString());
    const auto &v = vm.topCustomersByValue();
    for (size_t i = 0; i < v.size() && i < 10; ++i)
        byValue << customerRow(v[i], money(v[i].totalNet), pct(v[i].marginPct));
    m_byDocs = listCard(QStringLiteral("Top 10 kupaca (broj dokumenata)"), byDocs, 240);
    m_byValue = listCard(QStringLiteral("Top 10 kupaca (ukupni promet)"), byValue, 240);
    // The equal stretch shares the width evenly when the cards stand side by side. The top
    // alignment lets each keep its own height instead of being pulled to that of the taller one.
    m_top->addWidget(m_byDocs, 1, Qt::AlignTop);
    m_top->addWidget(m_byValue, 1, Qt::AlignTop);
    // The new cards start with a minimum of 240, and a new state need not bring a resize event.
    // Without this call a wide panel would keep that height instead of 340.
    placeTopCards();

    const auto &r = vm.riskyCustomers();
    // With no risky customers the whole card is left out, whereas the two top cards stay and show
    // their empty text.
    if (!r.empty()) {
        for (size_t i = 0; i < r.size() && i < 10; ++i)
            risky << customerRow(r[i], money(r[i].totalNet), pct(r[i].marginPct) + QStringLiteral(" - ") + r[i].riskReason);
        m_more->addWidget(listCard(QStringLiteral("Rizični kupci (veliki promet + niska marža/profit)"), risky, 0));
    }
    const auto &c = vm.customers();
    if (!c.empty()) {
        auto *inner = new QWidget;
        auto *rows = new QVBoxLayout(inner);
        rows->setContentsMargins(4, 4, 4, 4);
        rows->setSpacing(6);
        // At most 80 rows are built, while the title below gives the size of the full list: 200
        // customers give 80 rows under a title that says 200.
        for (size_t i = 0; i < c.size() && i < 80; ++i)
            rows->addWidget(customerRow(c[i], money(c[i].totalNet),
                                        tesmor::formatIntHr(c[i].docsCount) + QStringLiteral(" dok. - avg ") +
                                            money(c[i].avgDocNet) + QStringLiteral(" - med ") +
                                            money(c[i].medianDocNet)));
        auto *scroll = scrolling(inner);
        // The list scrolls inside a fixed height, so its length does not stretch the panel.
        scroll->setFixedHeight(240);
        m_more->addWidget(
            listCard(QStringLiteral("Lista kupaca (") + tesmor::formatIntHr(c.size()) + QLatin1Char(')'), {scroll}, 0));
    }
}

// ---- dialogs

namespace wholesale_dialogs {

namespace {

// The fixed width gives all tiles the same size whatever the length of their value.
QWidget *metricTile(const QString &label, const QString &value, ColorFn accent)
{
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    col->addWidget(text(label, 11.5, 600, muted()));
    col->addWidget(text(value, 15, 800, std::move(accent)));
    auto *tile = dsInset(body, QMargins(12, 10, 12, 10), 12);
    tile->setFixedWidth(170);
    return tile;
}

QWidget *sectionTitle(const QString &t) { return text(t, 14, 700, standard()); }

QWidget *emptyLabel() { return text(QStringLiteral("Nema podataka."), 13, 500, muted()); }

// One strip of cells: the first takes the free width.
QWidget *strip(QList<QWidget *> cells)
{
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // Only the first cell stretches, so the others need a width of their own. With equal fixed
    // widths the columns line up from strip to strip, although each strip has a separate layout.
    for (int i = 0; i < cells.size(); ++i)
        row->addWidget(cells[i], i == 0 ? 1 : 0);
    return dsSurface(body, QMargins(12, 8, 12, 8),
                     [](const QWidget *w) { return TesmorNeuPlus::style(w, NeuState::flat, 12); });
}

// Makes a right-aligned figure for a strip. The width has to be the same in every strip of a
// section, or the column would shift from line to line.
DsText *right(const QString &t, int width, int weight = 600, ColorFn c = standard())
{
    auto *d = text(t, 13, weight, std::move(c));
    d->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    d->setFixedWidth(width);
    return d;
}

// Shows `body` in a dialog with one close button and finishes when showWideDialog() does. The
// title comes by value, so the coroutine's frame holds it while it waits.
QCoro::Task<void> showClosable(const QWidget *context, QString title, QWidget *body, double maxWidth)
{
    // The button must exist before the dialog that lists it among its actions, so it cannot
    // capture the dialog. It shares this holder with showWideDialog() instead, and a tap does
    // nothing as long as the holder is empty.
    auto close = std::make_shared<std::function<void()>>();
    auto *closeButton = flatButton(QStringLiteral("Zatvori"), [close] {
        if (*close)
            (*close)();
    });
    auto *dialog = new NeuDialog({.title = title, .message = QString(), .type = NeuDialogType::info, .body = body,
                                  .actions = {closeButton}, .maxWidth = maxWidth});
    co_await showWideDialog(context, dialog, maxWidth, close);
}

} // namespace

QCoro::Task<void> showCustomersHelp(const QWidget *context)
{
    auto *inner = new QWidget;
    // The text is 700 wide and the scroll area 716, which leaves 16 for the vertical bar. As there
    // is no horizontal scrolling, the two widths should be changed together.
    inner->setFixedWidth(700);
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    // These texts repeat the rules in words, including the limits P75 and 8%. They are plain
    // strings and do not follow the calculation, so a change to how the metrics or risky customers
    // are worked out has to be made here too.
    const std::pair<QString, QString> blocks[] = {
        {QStringLiteral("Udio veleprodaje"),
         QStringLiteral("Udio (količina) = količina_veleprodaja / (količina_veleprodaja + količina_maloprodaja)\n"
                        "Udio (neto) = neto_veleprodaja / (neto_veleprodaja + neto_maloprodaja)\n"
                        "Udio (profit) = profit_veleprodaja / (profit_veleprodaja + profit_maloprodaja)\n\n"
                        "Značenje: prikazuje koliki dio ukupnog rezultata dolazi iz veleprodaje.")},
        {QStringLiteral("Vrijednost dokumenata"),
         QStringLiteral("Prosjek dokumenta = zbroj neto iznosa svih dokumenata / broj dokumenata\n"
                        "Medijan dokumenta = srednja vrijednost kada su svi dokumenti poredani po neto iznosu\n\n"
                        "Značenje: prosjek pokazuje opću razinu, dok medijan prikazuje tipičnu vrijednost bez utjecaja "
                        "ekstremnih iznosa.")},
        {QStringLiteral("Rizični kupci"),
         QStringLiteral("Rizični kupac = kupac s velikim prometom i slabom zaradom\n"
                        "Velik promet = kupac u gornjem kvartilu prometa (P75+)\n"
                        "Slaba zarada = niska marža (≤ 8%) ili profit ≤ 0\n\n"
                        "Značenje: ova lista je prioritet za provjeru cijena, rabata i uvjeta suradnje.")}};
    for (const auto &[heading, body] : blocks) {
        col->addWidget(text(heading, 14, 700, standard()));
        col->addWidget(text(body, 13, 500, standard(), 0));
        col->addSpacing(10);
    }
    col->addWidget(text(QStringLiteral("Napomena: svi pokazatelji odnose se na trenutno odabrani period i aktivne "
                                       "filtere."),
                        12.5, 600, muted(), 0));
    auto *scroll = scrolling(inner);
    scroll->setFixedSize(716, 420);
    co_await showClosable(context, QStringLiteral("Pomoć: Kupci i metrike"), scroll, 760);
}

// Summary and details are taken by value, so they belong to the coroutine and not to a caller that
// may have moved on while the dialog is open. The subtitle and tiles stay in place at the top, and
// the three sections below scroll together.
QCoro::Task<void> showCustomerDetails(const QWidget *context, WholesaleCustomerStat s, WholesaleCustomerDetails d)
{
    auto *content = new QWidget;
    content->setFixedSize(980, 600);
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->addWidget(text(wholesale::customerSubtitle(s), 13, 600, muted()));
    // Six tiles of 170 come to 1020 even without gaps, more than the content's 980, so they do not
    // fit on one line and need a wrapping layout.
    auto *tiles = new DsWrap(8, 8);
    tiles->addWidget(metricTile(QStringLiteral("Ukupno neto"), money(s.totalNet), secondary()));
    tiles->addWidget(metricTile(QStringLiteral("Ukupno profit"), money(s.totalProfit), green()));
    tiles->addWidget(metricTile(QStringLiteral("Marža"), pct(s.marginPct), fixedColor(QColor(0x00897B))));
    tiles->addWidget(metricTile(QStringLiteral("Prosjek dok."), money(s.avgDocNet), secondary()));
    tiles->addWidget(metricTile(QStringLiteral("Medijan dok."), money(s.medianDocNet), secondary()));
    tiles->addWidget(metricTile(QStringLiteral("Ukupno količina"), tesmor::formatQtyHr(s.totalQty), secondary()));
    col->addWidget(tiles);

    auto *lower = new QWidget;
    auto *lc = new QVBoxLayout(lower);
    lc->setContentsMargins(4, 4, 4, 4);
    lc->setSpacing(6);
    lc->addWidget(sectionTitle(QStringLiteral("Trend po mjesecima")));
    // The result is kept in a variable because it is used twice: to choose the empty label and to
    // build the strips. The other two sections follow the same pattern, label or strips but never
    // both.
    const auto months = wholesale::lastTwelveMonthsNewestFirst(d.monthly);
    if (months.empty())
        lc->addWidget(emptyLabel());
    for (const auto &m : months)
        lc->addWidget(strip({text(wholesale::fmtMonth(m.month), 13, 700, standard()),
                             right(tesmor::formatIntHr(m.docsCount) + QStringLiteral(" dok."), 90),
                             right(money(m.totalNet), 130), right(money(m.totalProfit), 130, 600, green())}));
    lc->addSpacing(8);
    lc->addWidget(sectionTitle(QStringLiteral("Top artikli")));
    if (d.topProducts.empty())
        lc->addWidget(emptyLabel());
    // A product without a name is listed by its sku, so the first cell still identifies it.
    for (const auto &p : d.topProducts)
        lc->addWidget(strip({text(p.productName.isEmpty() ? p.sku : p.productName, 13, 600, standard()),
                             right(tesmor::formatQtyHr(p.totalQty), 100), right(money(p.totalNet), 130)}));
    lc->addSpacing(8);
    lc->addWidget(sectionTitle(QStringLiteral("Zadnji dokumenti")));
    if (d.recentDocs.empty())
        lc->addWidget(emptyLabel());
    for (const auto &r : d.recentDocs)
        lc->addWidget(strip({text(sales_table::hrDate(r.date), 13, 600, standard()),
                             right(r.docNoLabel, 140, 700, secondary()),
                             right(tesmor::itemsHr(r.lineCount), 90),
                             right(money(r.totalNet), 130)}));
    // Keeps short sections at the top instead of spreading them over the height of the area.
    lc->addStretch(1);
    col->addWidget(scrolling(lower), 1);
    co_await showClosable(context, wholesale::customerTitle(s), content, 1060);
}

// Shows one document: two heading lines, then its lines or a note that there are none. The heading
// is worked out from both the table row and the loaded summary, and its label also goes into the
// dialog's title.
QCoro::Task<void> showDocDetails(const QWidget *context, WholesaleDoc row, WholesaleDocDetails details)
{
    const wholesale::DocHeading h = wholesale::docHeading(row, details.summary);
    auto *content = new QWidget;
    content->setFixedSize(900, 500);
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    col->addWidget(text(wholesale::docHeadingFirstLine(h), 13, 600, muted()));
    col->addWidget(text(wholesale::docHeadingSecondLine(h), 14, 800, standard()));
    col->addSpacing(6);
    if (details.lines.empty()) {
        auto *none = text(QStringLiteral("Nema stavki za prikaz."), 14, 500, muted());
        none->setAlignment(Qt::AlignCenter);
        // The stretch gives the note all the remaining height, so its centre alignment puts it in
        // the middle of the dialog.
        col->addWidget(none, 1);
    } else {
        auto *inner = new QWidget;
        auto *rows = new QVBoxLayout(inner);
        rows->setContentsMargins(4, 4, 4, 4);
        rows->setSpacing(8);
        for (const WholesaleDocLine &l : details.lines) {
            // The lines are not built with strip(), which gives the free width to the first cell.
            // Here the sku has a fixed 110 and the product name after it takes what is left.
            auto *sku = text(l.sku, 13, 700, standard());
            sku->setFixedWidth(110);
            auto *body = new QWidget;
            auto *r = new QHBoxLayout(body);
            r->setContentsMargins(0, 0, 0, 0);
            r->setSpacing(12);
            r->addWidget(sku);
            r->addWidget(text(l.productName, 13, 600, standard()), 1);
            r->addWidget(right(wholesale::lineQuantity(l.quantity, l.jmj), 90));
            // The net amount is optional; a line without one is shown as zero.
            r->addWidget(right(money(l.netAmount.value_or(0.0)), 120, 800));
            rows->addWidget(dsSurface(body, QMargins(12, 8, 12, 8),
                                      [](const QWidget *w) { return TesmorNeuPlus::style(w, NeuState::flat, 12); }));
        }
        rows->addStretch(1);
        col->addWidget(scrolling(inner), 1);
    }
    co_await showClosable(context, QStringLiteral("Dokument ") + h.label, content, 980);
}

} // namespace wholesale_dialogs
