#include "core/pdf/pdf_document.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QThreadPool>
#include <memory>

namespace pdf {

namespace {

// A writer in points: 72 dots per inch, the whole page, no margins of its own.
std::unique_ptr<QPdfWriter> pointWriter(QIODevice *out, QSizeF pageSize, const QString &title)
{
    auto w = std::make_unique<QPdfWriter>(out);
    w->setResolution(72);
    w->setPageLayout(QPageLayout(QPageSize(pageSize, QPageSize::Point), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    w->setCreator(QStringLiteral("Tesmor"));
    w->setTitle(title);
    return w;
}

QString tooTallText() { return QStringLiteral("Dio dokumenta viši je od stranice i ne može se ispisati."); }

} // namespace

QThreadPool *PdfDocument::thread()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(-1);
        return p;
    }();
    return pool;
}

void PdfDocument::layout()
{
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    const auto writer = pointWriter(&sink, pageSize, title);
    const Metrics m{writer.get()};
    const double width = bodyWidth();
    const double headerHeight = header ? header->layout(m, width) : 0;
    m_footerHeight = 0;
    if (footer)
        m_footerHeight = footer(1, 1)->layout(m, width);
    m_bodyTop = margins.top() + headerHeight;
    m_bodyHeight = pageSize.height() - margins.top() - margins.bottom() - headerHeight - m_footerHeight - footerGap;
    if (m_bodyHeight <= 0)
        throw LayoutError(QStringLiteral("Zaglavlje i podnožje ne ostavljaju mjesta za sadržaj stranice."));

    m_pages.assign(1, Page{});
    double y = 0;
    auto newPage = [&] {
        m_pages.push_back(Page{});
        y = 0;
    };
    for (const NodePtr &node : body) {
        const double h = node->layout(m, width);
        if (auto *table = dynamic_cast<PdfTable *>(node.get())) {
            placeTable(*table, y);
            continue;
        }
        if (h > m_bodyHeight) {
            placeInPieces(*node, h, y);
            continue;
        }
        if (y + h > m_bodyHeight) {
            // A gap that does not fit ends the page and is not carried over.
            newPage();
            if (dynamic_cast<PdfSpace *>(node.get()))
                continue;
        }
        m_pages.back().items.push_back({node.get(), y});
        y += h;
    }
}

namespace {
double headerHeightOf(const PdfTable &table)
{
    double h = 0;
    for (int i = 0; i < table.headerRows() && i < table.rowCount(); ++i)
        h += table.rowHeight(i);
    return h;
}
} // namespace

void PdfDocument::placeTable(const PdfTable &table, double &y)
{
    const double headerH = headerHeightOf(table);
    const int firstBody = std::min(table.headerRows(), table.rowCount());
    const double repeated = table.repeatsHeader() ? headerH : 0;
    // A row taller than a page (with the header above it) is cut between its
    // cells' lines; any other row moves whole to the next page.
    const auto tall = [&](int r) { return table.rowHeight(r) + (r == firstBody ? headerH : repeated) > m_bodyHeight; };
    // The header stays with at least the first row (or its first piece).
    if (firstBody < table.rowCount() && !tall(firstBody) && y + headerH + table.rowHeight(firstBody) > m_bodyHeight) {
        m_pages.push_back(Page{});
        y = 0;
    }
    Placement frag{&table, y, firstBody, firstBody, true};
    y += headerH;
    const auto close = [&] {
        if (frag.last > frag.first || frag.withHeader)
            m_pages.back().items.push_back(frag);
    };
    for (int r = firstBody; r < table.rowCount(); ++r) {
        if (tall(r)) {
            // A header not yet followed by a row goes with the row's first piece.
            const bool headerFirst = frag.withHeader && frag.last == frag.first;
            if (headerFirst)
                y -= headerH;
            else
                close();
            placeRowInPieces(table, r, headerFirst, y);
            frag = Placement{&table, y, r + 1, r + 1, false};
            continue;
        }
        const double rh = table.rowHeight(r);
        if (y + rh > m_bodyHeight) {
            close();
            m_pages.push_back(Page{});
            y = 0;
            frag = Placement{&table, y, r, r, table.repeatsHeader()};
            y += repeated;
        }
        frag.last = r + 1;
        y += rh;
    }
    close();
}

void PdfDocument::placeRowInPieces(const PdfTable &table, int row, bool headerFirst, double &y)
{
    const double headerH = headerHeightOf(table);
    const auto columns = size_t(table.columnCount());
    std::vector<double> from(columns, 0.0);
    bool withHeader = headerFirst;
    for (bool freshPage = false;; freshPage = true) {
        const double top = y + (withHeader ? headerH : 0);
        const double room = m_bodyHeight - top;
        // Each cell goes as far as its lines fit the room: all that is left,
        // else up to its furthest break that fits. A cell that cannot place
        // one more line holds the whole row back to the next page.
        std::vector<double> to(columns, 0.0);
        bool fits = room > 0, done = true;
        for (size_t c = 0; c < columns && fits; ++c) {
            const double h = table.cellHeight(row, int(c));
            if (h - from[c] <= room) {
                to[c] = std::max(h, from[c]);
                continue;
            }
            double cut = -1;
            for (double b : table.cellBreaks(row, int(c)))
                if (b > from[c] && b - from[c] <= room)
                    cut = b;
            fits = cut > 0;
            to[c] = cut;
            done = false;
        }
        if (fits) {
            Placement piece{&table, y, row, row + 1, withHeader};
            piece.cellFrom = from;
            piece.cellTo = to;
            m_pages.back().items.push_back(piece);
            double pieceH = 0;
            for (size_t c = 0; c < columns; ++c)
                pieceH = std::max(pieceH, to[c] - from[c]);
            y = top + pieceH;
            if (done)
                return;
            from = to;
            // The next piece starts under the header when it repeats.
            withHeader = table.repeatsHeader();
        } else if (freshPage) {
            throw LayoutError(tooTallText());
        } else {
            // Nothing of it fits the rest of this page: a header that was to
            // go with it goes along; a repeated one starts the next page too.
            withHeader = headerFirst || table.repeatsHeader();
        }
        m_pages.push_back(Page{});
        y = 0;
    }
}

void PdfDocument::placeInPieces(const Node &node, double height, double &y)
{
    const std::vector<double> cuts = node.breaks();
    double from = 0;
    while (height - from > m_bodyHeight - y) {
        // The furthest cut whose piece still fits the rest of this page.
        double cut = -1;
        for (double c : cuts)
            if (c > from && c - from <= m_bodyHeight - y)
                cut = c;
        if (cut < 0) {
            if (y == 0) // not one line of it fits an empty page
                throw LayoutError(tooTallText());
            m_pages.push_back(Page{});
            y = 0;
            continue;
        }
        Placement piece{&node, y};
        piece.from = from;
        piece.to = cut;
        m_pages.back().items.push_back(piece);
        from = cut;
        m_pages.push_back(Page{});
        y = 0;
    }
    Placement last{&node, y};
    last.from = from;
    last.to = height;
    m_pages.back().items.push_back(last);
    y += height - from;
}

QByteArray PdfDocument::render() const
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    {
        const auto writer = pointWriter(&out, pageSize, title);
        QPainter p(writer.get());
        const Metrics m{writer.get()};
        const int count = pageCount();
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                writer->newPage();
            if (header)
                header->paint(p, QPointF(margins.left(), margins.top()));
            for (const Placement &pl : m_pages[size_t(i)].items) {
                const QPointF at(margins.left(), m_bodyTop + pl.y);
                if (pl.first >= 0 && !pl.cellFrom.empty())
                    static_cast<const PdfTable *>(pl.node)->paintRowPiece(p, at, pl.first, pl.cellFrom, pl.cellTo,
                                                                          pl.withHeader);
                else if (pl.first >= 0)
                    static_cast<const PdfTable *>(pl.node)->paintRows(p, at, pl.first, pl.last, pl.withHeader);
                else if (pl.to >= 0)
                    pl.node->paintBand(p, at - QPointF(0, pl.from), pl.from, pl.to);
                else
                    pl.node->paint(p, at);
            }
            if (footer) {
                const NodePtr f = footer(i + 1, count);
                const double h = f->layout(m, bodyWidth());
                f->paint(p, QPointF(margins.left(), pageSize.height() - margins.bottom() - h));
            }
        }
        p.end();
    }
    return out.data();
}

} // namespace pdf
