/*
 * Shows one page of wholesale documents as a table with sortable headings and a pager. It keeps no
 * sort order or page of its own: taps go out through the callbacks, and the owner answers with
 * setData(), which stores its arguments and calls rebuild(). That discards all widgets and builds
 * one of four views: failure, loading, no results, or the table. Headings, sort keys and row cells
 * are matched by position only, so their order has to agree.
 */
#include "features/wholesale/widgets/wholesale_docs_table.h"
#include "utils/hr_format.h"

#include "app/theme/tesmor_neu_plus.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/list_load_failure.h"
#include "app/widgets/clear_layout.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_progress_indeterminate.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/neu_tap_surface.h"
#include "core/sales/sales_table_logic.h"
#include "features/wholesale/utils/wholesale_format.h"
#include "features/wholesale/widgets/wholesale_ui.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

using namespace wholesale_ui;

namespace {

// The heading is a plain UTF-8 string so that the table can be constexpr; it becomes a QString
// when the header is built.
struct Column
{
    const char *heading;
    int width;
    bool numeric;
};
constexpr Column kColumns[] = {{"Datum", 120, false},
                               {"Dokument", 140, false},
                               {"Kupac", 360, false},
                               {"Stavke", 110, true},
                               {"Ukupno", 150, true}};
// The sum of the column widths: 120 + 140 + 360 + 110 + 150 = 880. A narrower view scrolls
// sideways instead of squeezing the columns.
constexpr int kMinWidth = 880;

// The side margins lie inside the fixed width, so a cell of 120 leaves 100 for its text. They
// equal the 10 used in the header cells, which keeps headings and values in line.
DsText *cell(const QString &t, int width, bool numeric, ColorFn colour)
{
    auto *c = text(t, 12.5, 600, std::move(colour));
    c->setFixedWidth(width);
    c->setContentsMargins(10, 0, 10, 0);
    c->setAlignment((numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    return c;
}

// Odd rows lie on a faint accent band.
class Band : public QWidget
{
public:
    explicit Band(bool on) : m_on(on) {}

protected:
    // The colour is looked up on each paint, so a repaint after a theme change uses the new
    // accent. The alpha is out of 255, which keeps the band very faint.
    void paintEvent(QPaintEvent *) override
    {
        if (!m_on)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        QColor c = TesmorTokens::accent(this);
        c.setAlpha(TesmorTokens::isDark(this) ? 10 : 8);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }

private:
    bool m_on;
};

} // namespace

// Builds at once, so the table already shows its loading strip before the first setData().
WholesaleDocsTable::WholesaleDocsTable(QWidget *parent) : QWidget(parent)
{
    m_col = new QVBoxLayout(this);
    m_col->setContentsMargins(0, 0, 0, 0);
    m_col->setSpacing(0);
    rebuild();
}

// The position in this list is the column's index in kColumns. The keys are what onSort receives
// and what the page's sortBy is compared with. The list is static, so the returned reference stays
// valid.
const QStringList &WholesaleDocsTable::sortKeys()
{
    static const QStringList keys{QStringLiteral("date"), QStringLiteral("docNo"), QStringLiteral("customerName"),
                                  QStringLiteral("lineCount"), QStringLiteral("totalNet")};
    return keys;
}

// Rounds up: 101 documents at 50 a page give (101 + 49) / 50 = 3 pages. No documents, or a page
// size of zero or less, still count as one page.
int WholesaleDocsTable::pageCount(qint64 total, int pageSize)
{
    const qint64 pages = pageSize > 0 ? (total + pageSize - 1) / pageSize : 1;
    return int(std::clamp<qint64>(pages, 1, 999999));
}

// The end comes from the number of items present, so a short last page is right: page 3 with 20
// items at 50 a page reads 101 - 120. Without any documents both ends are 0.
QString WholesaleDocsTable::summaryText(const PagedWholesaleDocs &page, int pageSize)
{
    const qint64 n = qint64(page.items.size());
    const qint64 first = page.total > 0 ? (page.page - 1) * pageSize + 1 : 0;
    const qint64 last = page.total > 0 ? (page.page - 1) * pageSize + n : 0;
    return QStringLiteral("Prikazano %1 - %2 od %3 dokumenata").arg(tesmor::formatIntHr(first), tesmor::formatIntHr(last), tesmor::formatIntHr(page.total));
}

// Empty whenever the table itself is not shown, since rebuild() makes the label only together with
// the pager.
QString WholesaleDocsTable::summary() const { return m_summary ? m_summary->text() : QString(); }

// Replaces the whole state, callbacks included, so each call has to pass all of them again. No
// page means loading, unless the callbacks carry a failure.
void WholesaleDocsTable::setData(std::optional<PagedWholesaleDocs> page, Callbacks callbacks, int pageSize,
                                 int tableHeight)
{
    m_page = std::move(page);
    m_cb = std::move(callbacks);
    m_pageSize = pageSize;
    m_tableHeight = tableHeight;
    rebuild();
}

void WholesaleDocsTable::rebuild()
{
    clearLayout(m_col);
    // The pointers and lists refer to widgets that have just been cleared. They are reset before
    // the early returns below, so the other views leave no stale entries behind.
    m_summary = nullptr;
    m_prev = m_next = nullptr;
    m_pills.clear();
    m_headers.clear();
    m_rows.clear();
    // A failure is tested first and so hides a page that was passed along with it.
    if (m_cb.failure) {
        auto *failure = new ListLoadFailure(m_cb.onRetry);
        failure->setText(*m_cb.failure);
        m_col->addWidget(failure);
        return;
    }
    if (!m_page) {
        auto *strip = new QWidget;
        auto *row = new QHBoxLayout(strip);
        auto *spin = new NeuProgressIndeterminate;
        spin->setFixedWidth(60);
        row->addWidget(spin);
        row->addWidget(text(QStringLiteral("Učitavanje..."), 13, 600, muted()), 1);
        m_col->addWidget(dsInset(strip, QMargins(14, 12, 14, 12)));
        return;
    }
    const PagedWholesaleDocs &page = *m_page;
    if (page.total == 0) {
        m_col->addWidget(text(QStringLiteral("Nema rezultata za odabrani filter."), 14, 500, muted()));
        return;
    }

    // ---- header and rows
    auto *inner = new QWidget;
    inner->setMinimumWidth(kMinWidth);
    auto *rows = new QVBoxLayout(inner);
    rows->setContentsMargins(6, 6, 6, 6);
    rows->setSpacing(0);
    // Only "asc", in upper or lower case, counts as ascending; any other value shows the downward
    // arrow.
    const bool ascending = page.sortDir.toLower() == QLatin1String("asc");
    // A sortBy that is not among the keys gives -1, which matches no column, so no heading gets an
    // arrow.
    const int sortedColumn = int(sortKeys().indexOf(page.sortBy));
    auto *header = new QWidget;
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(0);
    for (int c = 0; c < 5; ++c) {
        const QString key = sortKeys().at(c);
        // The heading, then the sort arrow after it; figures' headings stand
        // right, over their right-aligned figures.
        auto *inner = new QWidget;
        auto *cellRow = new QHBoxLayout(inner);
        cellRow->setContentsMargins(10, 8, 10, 8);
        cellRow->setSpacing(6);
        if (kColumns[c].numeric)
            cellRow->addStretch(1);
        auto *label = text(QString::fromUtf8(kColumns[c].heading), 12.5, 700, standard());
        label->setObjectName(QStringLiteral("heading"));
        cellRow->addWidget(label);
        if (c == sortedColumn) {
            auto *arrow = new DsIcon(ascending ? QStringLiteral("arrow_upward") : QStringLiteral("arrow_downward"), 14,
                                     standard());
            arrow->setObjectName(QStringLiteral("sortArrow"));
            cellRow->addWidget(arrow);
        }
        if (!kColumns[c].numeric)
            cellRow->addStretch(1);
        auto *h = new NeuTapSurface;
        h->setDimWhenInactive(false);
        h->setStateStyle([](const NeuTapSurface *t) {
            NeuStyle st = TesmorNeuPlus::style(t, t->hovered() ? NeuState::raised : NeuState::flat, 10);
            // Without the pointer over it the heading is fully transparent, so the raised bar
            // behind all headings shows through.
            st.color = t->hovered() ? st.color : QColor(0, 0, 0, 0);
            return st;
        });
        h->setChild(inner);
        if (m_cb.onSort) {
            // The page is copied into the handler, so the next direction follows from the sort
            // order this heading was built for, even if m_page has been replaced.
            h->setOnTap([cb = m_cb.onSort, key, page] {
                cb(key, sales_table::nextSortDirection(key, page.sortBy, page.sortDir));
            });
            h->setCursor(Qt::PointingHandCursor);
        }
        h->setFixedWidth(kColumns[c].width);
        headerRow->addWidget(h);
        m_headers << h;
    }
    // Takes the width beyond the fixed columns. Each row ends with the same stretch, so headings
    // and cells stay in line however wide the table is.
    headerRow->addStretch(1);
    rows->addWidget(dsSurface(header, QMargins(0, 2, 0, 2),
                              [](const QWidget *w) { return TesmorNeuPlus::style(w, NeuState::raised, 12); }));
    rows->addSpacing(6);
    const bool tappable = bool(m_cb.onOpen);
    for (size_t i = 0; i < page.items.size(); ++i) {
        const WholesaleDoc &d = page.items[i];
        auto *band = new Band(i % 2 == 1);
        auto *bandLayout = new QHBoxLayout(band);
        bandLayout->setContentsMargins(0, 0, 0, 0);
        auto *face = new NeuTapSurface;
        face->setStateStyle([](const NeuTapSurface *s) {
            return TesmorNeuPlus::style(s, s->hovered() && s->active() ? NeuState::raised : NeuState::flat, 12);
        });
        face->setDimWhenInactive(false);
        auto *content = new QWidget;
        auto *cells = new QHBoxLayout(content);
        cells->setContentsMargins(0, 8, 0, 8);
        cells->setSpacing(0);
        // The document number gets its own colour only when rows can be opened; otherwise it looks
        // like the other cells.
        const ColorFn docColour = tappable ? ColorFn([](const QWidget *w) {
            QColor c = secondary()(w);
            c.setAlpha(TesmorTokens::isDark(w) ? 235 : 220);
            return c;
        })
                                           : standard();
        // The widths and alignments repeat those in kColumns, so a change to a column has to be
        // made in both places. An empty document label falls back to the number, and an empty
        // customer name to the code.
        cells->addWidget(cell(sales_table::hrDate(d.date), 120, false, muted()));
        cells->addWidget(cell(d.docNoLabel.isEmpty() ? QString::number(d.docNo) : d.docNoLabel, 140, false, docColour));
        cells->addWidget(cell(d.customerName.isEmpty() ? d.customerCode : d.customerName, 360, false, standard()));
        cells->addWidget(cell(tesmor::formatIntHr(d.lineCount), 110, true, standard()));
        cells->addWidget(cell(wholesale::money(d.totalNet), 150, true, standard()));
        cells->addStretch(1);
        // Taps on any cell reach the row.
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
        face->setChild(content);
        if (tappable)
            face->setOnTap([cb = m_cb.onOpen, d] { cb(d); });
        bandLayout->addWidget(face);
        rows->addWidget(band);
        m_rows << face;
    }
    rows->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(inner);
    inner->setAutoFillBackground(false); // setWidget turned it on
    inner->setAutoFillBackground(false);
    auto *frame = dsInset(scroll, QMargins(6, 6, 6, 6));
    // The fixed height keeps the pager in the same place whether the page holds two rows or fifty.
    frame->setFixedHeight(m_tableHeight);
    m_col->addWidget(frame);
    m_col->addSpacing(10);

    // ---- pager
    auto *pager = new QWidget;
    auto *pr = new QHBoxLayout(pager);
    pr->setContentsMargins(0, 0, 0, 0);
    pr->setSpacing(8);
    m_summary = text(summaryText(page, m_pageSize), 13, 600, muted());
    pr->addWidget(m_summary);
    pr->addStretch(1);
    const int count = pageCount(page.total, m_pageSize);
    const int current = int(page.page);
    // On the first page, or without a callback, the button gets an empty function and so has
    // nothing to call. The next button does the same on the last page.
    m_prev = new NeuIconAction(QStringLiteral("chevron_left"), QStringLiteral("Prethodna"),
                               current > 1 && m_cb.onPrev ? m_cb.onPrev : std::function<void()>(), 36);
    pr->addWidget(m_prev);
    for (int n : sales_table::pageButtons(current, count)) {
        const bool here = n == current;
        auto *pill = new NeuSoftButton(
            {.label = QString::number(n),
             .fg = here ? std::optional<QColor>(TesmorTokens::accent(this)) : std::nullopt,
             .labelSize = 13,
             .labelWeight = here ? 800 : 600,
             .padding = QMargins(12, 8, 12, 8),
             .depth = here ? 3.0 : 0.0,
             .onPressed = m_cb.onPage ? std::function<void()>([cb = m_cb.onPage, n] { cb(n); }) : std::function<void()>()});
        pr->addWidget(pill);
        m_pills << pill;
    }
    m_next = new NeuIconAction(QStringLiteral("chevron_right"), QStringLiteral("Sljedeća"),
                               current < count && m_cb.onNext ? m_cb.onNext : std::function<void()>(), 36);
    pr->addWidget(m_next);
    // The pager scrolls sideways in its own area, so a long row of page buttons does not force the
    // whole table wider. The height is fixed from the content, as a scroll area would otherwise
    // take up spare height.
    auto *pagerScroll = new QScrollArea;
    pagerScroll->setFrameShape(QFrame::NoFrame);
    pagerScroll->setWidgetResizable(true);
    pagerScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pagerScroll->viewport()->setAutoFillBackground(false);
    pagerScroll->setWidget(pager);
    pager->setAutoFillBackground(false);
    pagerScroll->setFixedHeight(pager->sizeHint().height() + 4);
    m_col->addWidget(pagerScroll);
}
