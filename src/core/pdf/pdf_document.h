#pragma once
#include "core/pdf/pdf_layout.h"

#include <QByteArray>
#include <QMarginsF>
#include <QSizeF>
#include <functional>

#include <vector>

class QThreadPool;

namespace pdf {

// A multi-page document: the same header at the top of every page, a footer
// that knows its page number and the page count at the bottom, and a body
// that flows over as many pages as it needs. Tables break between rows (a
// row taller than a page between its cells' lines); any other block that
// does not fit the rest of a page moves whole to the next.
// A block taller than a page's body starts where it is and is cut between
// its lines (a text, a box that flows) over as many pages as it takes; one
// that cannot be cut is a LayoutError.
//
// layout() is pass one (measure and paginate with the PDF device's
// metrics); render() is pass two (paint, knowing the page count). They may
// run on a worker thread, one after the other.
class PdfDocument
{
public:
    // The one thread documents are laid out and painted on: font metrics are
    // cached per thread, so one kept thread stays warm where a pool of many
    // would measure every font again.
    static QThreadPool *thread();

    static constexpr double kA4Width = 595.2755905511812;  // 210 mm in points
    static constexpr double kA4Height = 841.8897637795276; // 297 mm in points

    QSizeF pageSize{kA4Width, kA4Height};
    QMarginsF margins;
    QString title;
    NodePtr header;
    std::function<NodePtr(int page, int count)> footer;
    double footerGap = 0; // space between the body and the footer
    std::vector<NodePtr> body;

    struct Placement
    {
        const Node *node = nullptr;
        double y = 0; // from the body's top
        // A table's fragment: rows [first, last), its header first when set.
        int first = -1;
        int last = -1;
        bool withHeader = false;
        // A piece of a cut block: its band [from, to), or to < 0 for all of it.
        double from = 0;
        double to = -1;
        // A piece of a table row taller than a page (first: the row): each
        // cell's band [cellFrom[c], cellTo[c]); empty for whole rows.
        std::vector<double> cellFrom, cellTo;
    };
    struct Page
    {
        std::vector<Placement> items;
    };

    void layout();
    QByteArray render() const;

    const std::vector<Page> &pages() const { return m_pages; }
    int pageCount() const { return int(m_pages.size()); }
    double bodyTop() const { return m_bodyTop; }
    double bodyHeight() const { return m_bodyHeight; }
    double bodyWidth() const { return pageSize.width() - margins.left() - margins.right(); }

private:
    // Places a block taller than a page's body from `y` on, cut at its
    // breaks; `y` ends below its last piece.
    void placeInPieces(const Node &node, double height, double &y);
    // Places a table's rows from `y` on, cutting between pages between rows
    // and inside a row taller than a page.
    void placeTable(const PdfTable &table, double &y);
    void placeRowInPieces(const PdfTable &table, int row, bool headerFirst, double &y);

    std::vector<Page> m_pages;
    double m_bodyTop = 0;
    double m_bodyHeight = 0;
    double m_footerHeight = 0;
};

} // namespace pdf
