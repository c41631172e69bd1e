/*
 * Shows one page of sale lines as a table built from nested widgets. Whenever the parameters
 * change, rebuild() throws the old widgets away and picks one view, testing in this order:
 * failure, still loading, empty result, then the table with header, rows and pager. Taps don't
 * change the table: they run the callbacks held in the parameters, and a new order or page appears
 * once the owner hands in fresh data through setParams(). The widget pointers and lists kept as
 * members belong to the latest build.
 */
#include "features/sales/widgets/sales_table.h"
#include "utils/hr_format.h"

#include "app/theme/tesmor_neu_plus.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/list_load_failure.h"
#include "app/widgets/clear_layout.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/neu_tap_surface.h"
#include "core/sales/sales_table_logic.h"
#include "app/widgets/analysis/analysis_widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const char *const kHeadings[5] = {"Datum", "Šifra", "Naziv artikla", "JMJ", "Količina"};

// The style sheet clears the scroll area itself, while the viewport and the content are told not
// to paint a background of their own, so the framed surface behind stays visible. The scroll area
// becomes the owner of the content.
QScrollArea *transparentScroll(QWidget *content)
{
    auto *s = new QScrollArea;
    s->setWidget(content);
    s->setWidgetResizable(true);
    s->setFrameShape(QFrame::NoFrame);
    s->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    s->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget(), because QScrollArea switches autoFillBackground on for the
    // widget it is given.
    content->setAutoFillBackground(false);
    return s;
}

// Returns a function and not a fixed colour, so the accent is worked out from the widget passed in
// and can differ between dark (alpha 235) and light (alpha 220).
ColorFn accentText()
{
    return [](const QWidget *w) {
        QColor c = analysis_ui::secondary(w);
        c.setAlpha(TesmorTokens::isDark(w) ? 235 : 220);
        return c;
    };
}

DsText *cell(const QString &text, int width, ColorFn color, bool ellipsis, bool numeric)
{
    auto *t = new DsText(text, 12.5, 600, std::move(color));
    t->setMaxLines(1);
    t->setAlignment((numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    // The box around the cell has margins of 10 on the left and right, so the text gets the column
    // width less 20: a 110 wide column leaves 90 for it.
    t->setFixedWidth(width - 20);
    t->setContentsMargins(0, 0, 0, 0);
    Q_UNUSED(ellipsis); // one-line texts are cut with an ellipsis by DsText
    return t;
}

} // namespace

// The outer layout is made once and kept; rebuild() empties and refills it, so it must exist
// before the first call.
SalesTable::SalesTable(Params p, QWidget *parent) : QWidget(parent), m_p(std::move(p))
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    rebuild();
}

// Replaces the whole set, callbacks included: a field left out of the new parameters goes back to
// its default. Widgets fetched earlier through rows(), pagePills() and the like belong to the
// previous build and mustn't be used after this.
void SalesTable::setParams(Params p)
{
    m_p = std::move(p);
    rebuild();
}

QString SalesTable::sortKey(int column)
{
    // The order has to match kHeadings, kColumnWidths and cellTexts(), which are indexed by the
    // same column number. Column 4 gives "quantity", while -1 or 5 gives a null string that
    // triggerSort() treats as nothing to do.
    static const QString keys[5] = {QStringLiteral("date"), QStringLiteral("sku"), QStringLiteral("productName"),
                                    QStringLiteral("jmj"), QStringLiteral("quantity")};
    return column >= 0 && column < 5 ? keys[column] : QString();
}

std::optional<int> SalesTable::sortColumnIndexFromPage(const PagedSales &page)
{
    for (int c = 0; c < 5; ++c)
        if (sortKey(c) == page.sortBy)
            return c;
    return std::nullopt;
}

// The texts are read by column index in rebuild(), so their order is fixed. Without a formatDate
// callback the date appears as the record holds it.
QStringList SalesTable::cellTexts(const SaleRecord &r) const
{
    return {m_p.formatDate ? m_p.formatDate(r.date) : r.date.str(), r.sku.str(), r.productName.str(),
            sales_table::unitText(r.jmj),
            tesmor::formatQtyHr(r.quantity)};
}

void SalesTable::triggerSort(int column)
{
    if (!m_p.pageData)
        return;
    const QString key = sortKey(column);
    if (key.isEmpty())
        return;
    // The direction follows from the order of the page on show, so the result depends on whether
    // this column is already the sorted one. Nothing is reordered here; onSort gets the key and
    // direction.
    const QString dir = sales_table::nextSortDirection(key, m_p.pageData->sortBy, m_p.pageData->sortDir);
    if (m_p.onSort)
        m_p.onSort(key, dir);
}

QString SalesTable::summaryText() const { return m_summary ? m_summary->text() : QString(); }

QWidget *SalesTable::buildHeader(const PagedSales &page)
{
    auto *content = new QWidget;
    auto *h = new QHBoxLayout(content);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    const std::optional<int> sorted = sortColumnIndexFromPage(page);
    // Case is ignored, so "ASC" counts as ascending; a direction other than that draws the
    // downward arrow.
    const bool ascending = page.sortDir.toLower() == QLatin1String("asc");
    for (int c = 0; c < 5; ++c) {
        auto *inner = new QWidget;
        auto *row = new QHBoxLayout(inner);
        row->setContentsMargins(10, 8, 10, 8);
        row->setSpacing(6);
        const bool numeric = c == 4;
        // The stretch goes before the text in the quantity column and after it in the others,
        // which lines the heading up with the right-aligned numbers below.
        if (numeric)
            row->addStretch(1);
        auto *text = new DsText(QString::fromUtf8(kHeadings[c]), 12, 600, onSurface(160, 160));
        text->setMaxLines(1);
        row->addWidget(text);
        // An empty optional equals no column number, so a page sorted by an unknown key gets no
        // arrow.
        if (sorted == c)
            row->addWidget(new DsIcon(ascending ? QStringLiteral("arrow_upward") : QStringLiteral("arrow_downward"),
                                      14, onSurface(200, 190)));
        if (!numeric)
            row->addStretch(1);
        auto *head = new NeuTapSurface;
        head->setDimWhenInactive(false);
        head->setStateStyle([](const NeuTapSurface *s) {
            NeuStyle st = TesmorNeuPlus::style(s, NeuState::flat, 10);
            st.color = QColor(0, 0, 0, 0);
            return st;
        });
        head->setChild(inner);
        head->setFixedWidth(kColumnWidths[c]);
        if (m_p.onSort) {
            head->setOnTap([this, c] { triggerSort(c); });
            head->setCursor(Qt::PointingHandCursor);
        }
        m_headCells << head;
        h->addWidget(head);
    }
    h->addStretch(1);
    return TesmorNeuPlus::frame(content, this, QMargins(0, 0, 0, 0), NeuState::raised, 12);
}

QWidget *SalesTable::buildPager(const PagedSales &page)
{
    const int count = sales_table::pageCount(page.total, m_p.pageSize);
    const qint64 p = page.page;
    const qint64 n = qint64(page.items.size());
    // Example: page 3 with size 10, 7 items and a total of 27 gives first = 2 * 10 + 1 = 21 and
    // last = 20 + 7 = 27. The last number counts the items received, not the page size. As p is a
    // qint64, the products are computed in 64 bits.
    const qint64 first = page.total > 0 ? (p - 1) * m_p.pageSize + 1 : 0;
    const qint64 last = page.total > 0 ? (p - 1) * m_p.pageSize + n : 0;

    auto *content = new QWidget;
    auto *h = new QHBoxLayout(content);
    h->setContentsMargins(0, 4, 0, 4);
    h->setSpacing(3);
    m_summary = new DsText(QStringLiteral("Prikazano %1 - %2 od %3").arg(tesmor::formatIntHr(first), tesmor::formatIntHr(last), tesmor::formatIntHr(page.total)), 12.5, 600,
                           onSurface(170, 160));
    h->addWidget(m_summary);
    h->addSpacing(12);
    // These stay empty at the ends of the range, so on page 1 the previous button gets no action,
    // nor does the next one on the last page.
    std::function<void()> prev, next;
    if (p > 1 && m_p.onPrev)
        prev = m_p.onPrev;
    if (p < count && m_p.onNext)
        next = m_p.onNext;
    m_prev = new NeuIconAction(QStringLiteral("chevron_left"), QStringLiteral("Prethodna"), prev, 34);
    h->addWidget(m_prev);
    m_pageNumbers = sales_table::pageButtons(int(p), count);
    for (int number : m_pageNumbers) {
        auto *text = new DsText(tesmor::formatIntHr(number), 12.5, 700,
                                number == p ? accentText() : onSurface(170, 160));
        text->setAlignment(Qt::AlignCenter);
        auto *pill = new NeuTapSurface;
        const bool current = number == p;
        pill->setStateStyle([current](const NeuTapSurface *s) {
            NeuStyle st = TesmorNeuPlus::style(s, current ? NeuState::raised : NeuState::flat, 999);
            if (!current)
                st.color = QColor(0, 0, 0, 0);
            return st;
        });
        pill->setPadding(QMargins(10, 5, 10, 5));
        pill->setChild(text);
        if (m_p.onPage) {
            // The handler keeps its own copy of the callback, so it doesn't rely on m_p, which
            // setParams() overwrites.
            auto onPage = m_p.onPage;
            pill->setOnTap([onPage, number] { onPage(number); });
            pill->setCursor(Qt::PointingHandCursor);
        }
        m_pills << pill;
        h->addWidget(pill);
    }
    m_next = new NeuIconAction(QStringLiteral("chevron_right"), QString::fromUtf8("Sljedeća"), next, 34);
    h->addWidget(m_next);
    h->addStretch(1);
    auto *scroll = transparentScroll(content);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(content->sizeHint().height() + 14);
    return scroll;
}

void SalesTable::rebuild()
{
    // The widgets and the references to them go together. The early returns below rely on this
    // reset: in those views the lists stay empty and the pointers null, which summaryText() tests
    // for.
    clearLayout(m_layout);
    m_headCells.clear();
    m_rows.clear();
    m_pills.clear();
    m_pageNumbers.clear();
    m_prev = m_next = nullptr;
    m_area = nullptr;
    m_summary = nullptr;
    m_stateText.clear();

    // Tested first, so a failure is shown even when page data is present too.
    if (m_p.failure) {
        auto *failure = new ListLoadFailure(m_p.onRetry);
        failure->setText(*m_p.failure);
        m_stateText = *m_p.failure;
        m_layout->addWidget(failure);
        return;
    }
    if (!m_p.pageData) {
        auto *strip = new QWidget;
        auto *h = new QHBoxLayout(strip);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(10);
        h->addWidget(new analysis_ui::Spinner(18, 2, analysis_ui::secondaryFn()));
        m_stateText = QStringLiteral("Učitavanje...");
        h->addWidget(new DsText(m_stateText, 13, 500, onSurface(200, 190)), 1);
        m_layout->addWidget(TesmorNeuPlus::frame(strip, this, QMargins(14, 12, 14, 12), NeuState::inset, 14));
        return;
    }
    const PagedSales &page = *m_p.pageData;
    // The total decides, not the number of items on this page.
    if (page.total == 0) {
        m_stateText = QStringLiteral("Nema rezultata za odabrani filter.");
        m_layout->addWidget(new DsText(m_stateText, 13, 500, onSurface(170, 160)));
        return;
    }

    auto *content = new QWidget;
    // This is the sum of the column widths, 110 + 130 + 520 + 80 + 110 = 950; a narrower view
    // scrolls sideways.
    content->setMinimumWidth(950);
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(6, 6, 6, 6);
    col->setSpacing(0);
    col->addWidget(buildHeader(page));
    col->addSpacing(6);
    const bool dark = TesmorTokens::isDark(this);
    for (size_t i = 0; i < page.items.size(); ++i) {
        const SaleRecord &r = page.items[i];
        const QStringList texts = cellTexts(r);
        auto *cells = new QWidget;
        auto *h = new QHBoxLayout(cells);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(0);
        const ColorFn colours[5] = {onSurface(170, 170), accentText(), onSurface(230, 230), onSurface(160, 160),
                                    onSurface(230, 230)};
        for (int c = 0; c < 5; ++c) {
            auto *box = new QWidget;
            auto *bl = new QHBoxLayout(box);
            bl->setContentsMargins(10, 10, 10, 10);
            bl->addWidget(cell(texts[c], kColumnWidths[c], colours[c], c == 2, c == 4));
            box->setFixedWidth(kColumnWidths[c]);
            h->addWidget(box);
        }
        h->addStretch(1);
        std::function<void()> open;
        if (m_p.onOpen) {
            auto onOpen = m_p.onOpen;
            // Copied because r refers into m_p.pageData, which the next setParams() replaces while
            // the handler may still exist.
            const QString sku = r.sku;
            open = [onOpen, sku] { onOpen(sku); };
        }
        std::optional<QColor> band;
        // Rows with an odd index (1, 3, 5) get a faint tint, so the first row stays plain.
        if (i % 2 == 1) {
            QColor b = analysis_ui::secondary(this);
            b.setAlpha(dark ? 10 : 8);
            band = b;
        }
        auto *row = new analysis_ui::TapRow(cells, open, band, 12, QMargins(0, 0, 0, 0));
        m_rows << row;
        col->addWidget(row);
    }
    col->addStretch(1);
    m_area = transparentScroll(content);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *frame = TesmorNeuPlus::frame(m_area, this, QMargins(4, 4, 4, 4), NeuState::inset, 14);
    // The rows scroll inside this fixed height, and the pager is added below the frame, so it
    // doesn't scroll away with them.
    frame->setFixedHeight(m_p.tableHeight);
    m_layout->addWidget(frame);
    m_layout->addSpacing(10);
    m_layout->addWidget(buildPager(page));
}
