#pragma once
#include "naljepnice/models/grid_options.h"
#include "naljepnice/models/label_item.h"
#include "naljepnice/utils/cell_text_fit.h"

#include <QHash>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

class QPaintDevice;
class QPainter;

// Draws one page of shelf labels onto any painter, in page pixels from the
// page area's top-left corner: the grid of every cell and, in each filled
// cell, one centred text block per chosen column. A plain value: the preview
// card and the printout paint the same snapshot, and a print keeps the one
// it took even while the user goes on editing.
struct LabelPreviewPainter
{
    LabelPage pageLabels;
    QStringList selectedColumns;
    QHash<QString, double> fontSizePerColumn; // page pixels; a missing key is 8
    QHash<QString, int> fontWeightPerColumn;  // 100..900; a missing key is 400
    double horizontalMargin = 10;             // mm
    double verticalMargin = 10;               // mm
    double labelWidth = 38;                   // mm
    double labelHeight = 21.2;                // mm
    QStringList priceKeys{QStringLiteral("mpc"), QStringLiteral("MPC"), QStringLiteral("CIJENA"),
                          QStringLiteral("CIJENA_S_PDV_OM")};
    QString currencySuffix = QStringLiteral("EUR");
    GridOption gridOption = GridOption::thinGrid;
    double lineSpacing = 0.7;
    double verticalOffset = 2; // mm; positive moves the text down
    QString fontFamily = QStringLiteral("Kanit");

    // The grid and the cells' texts; `size` is not consulted.
    void paint(QPainter &canvas, QSizeF size = {}) const;
    // What a page card shows and a print rasterises: the page's white fill
    // (alpha 250) with corners of radius 10 and a faint 1-pixel border, then
    // paint().
    void paintPageArea(QPainter &canvas) const;

    // A price column's text: a number (a decimal comma allowed) in the
    // Croatian money format and the currency ("1.234,50 EUR"); any other
    // text unchanged.
    QString formatPrice(const QString &text) const;
    // What a cell prints for column `key`: a price column formatted as a
    // price, the item's own price from its number.
    QString columnText(const LabelItem &cell, const QString &key) const;

    // Where one cell's lines go: every text block's top edge and height.
    // Each line box is exactly size x lineSpacing high, and each block is
    // followed by a gap of its height x lineSpacing.
    struct Block
    {
        QString text;
        double size = 8;
        int weight = 400;
        int lines = 1;  // after wrapping to the cell's width
        double top = 0; // page pixels
        double height = 0;
        double pitch = 0; // from one line's top to the next one's
    };
    // The blocks of `cell` inside `cellRect` as they stand before fitting;
    // `lineCounts` gives each block's number of lines (1 each when empty),
    // `linePitches` how far each line of a block stands below the one before
    // (size x lineSpacing when missing or smaller): a name wrapped onto a
    // second line is given the room its font needs, so its lines never
    // overlap.
    QList<Block> placeBlocks(const LabelItem &cell, const QRectF &cellRect, const QList<int> &lineCounts = {},
                             const QList<double> &linePitches = {}) const;

    // One cell's texts laid out on `device` and fitted by the makers' one
    // rule (naljepnice::CellText): the price, the code and the unit whole,
    // the name in the lines that remain ("…" where it is cut), everything
    // inside the cell whatever the vertical offset, clear of its grid lines
    // on every side.
    naljepnice::CellText cellText(const LabelItem &cell, const QRectF &cellRect, const QPaintDevice *device) const;
};
