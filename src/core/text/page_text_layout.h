#pragma once
// The text of a supplier's document built from where its words stand on the
// page, so that the reader gets one line per row of the item table:
//  - words on one baseline make a line; a wide gap between them (a column's)
//    is written as a tab, so that two figures of neighbouring columns never
//    read as one grouped number ("10" and "250,00" are not "10 250,00");
//  - the item table's columns come from its heading (also a heading printed
//    over two or three lines, "Jed." over "cijena"), and its heading is
//    written as one line;
//  - every cell goes to the column it stands under: left to right one cell a
//    column, each as near its heading as the row allows, the columns then
//    widened by the cells of the rows (a unit printed left of "JMJ", an
//    amount right of "Iznos", a note beside it);
//  - a row begins on a line with text in the table's first column (its code
//    or number) and figures; the lines above and below it with nothing in
//    that column hold more of its cells (a name wrapped above, around or
//    under its figures), each joined into its own column in the order
//    printed; where two rows' lines meet, the widest gap parts them;
//  - a heading printed again on the next page is the same table's, and the
//    lines at the top of that page that stand a row's gap above its first
//    row are the rest of the row the previous page ended with;
//  - a line that is not the table's (a page's header or footer, a sum, a
//    discount, a section's title) stays a line of its own, never in a row;
//  - a blank line stands where the page leaves room (a line's height or
//    more) between two lines, and between pages: the lines of a wrapped name
//    never stand apart (the server takes no control character in a text, so
//    a page break is no form feed).
// The row's cells are written number, code, name and unit first, then the
// table's figures as printed, then its columns of words (a note), so that a
// supplier who prints its columns in another order still gives rows the
// profiles' patterns read, their figures last.
#include <QList>
#include <QRectF>
#include <QString>

namespace tesmor::docparse {

struct PageWord
{
    QString text;
    QRectF box; // in the page's points, y growing downwards
};

// The text of the document whose pages hold `pages` words, page after page.
QString documentTextOfPages(const QList<QList<PageWord>> &pages);

} // namespace tesmor::docparse
