/*
 * Builds the text of each chosen column, fits the texts of a cell through naljepnice::CellText and
 * draws them over the sheet's grid. paint goes through cellText and columnText for each filled
 * cell, and paintPageArea puts the page background under the same drawing. placeBlocks is a
 * separate calculation of where blocks stand before fitting; paint does not use it.
 */
#include "naljepnice/utils/label_preview_painter.h"

#include "naljepnice/utils/sheet_geometry.h"
#include "naljepnice/utils/sheet_painting.h"
#include "utils/hr_format.h"
#include "utils/typed_amount.h"

#include <QFont>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace {

constexpr double kDefaultSize = 8;
constexpr int kDefaultWeight = 400;

} // namespace

QString LabelPreviewPainter::formatPrice(const QString &text) const
{
    const std::optional<double> v = tesmor::TypedAmount(text).askedPrice().value;
    if (!v)
        return text;
    return tesmor::formatMoneyHr(*v) + u' ' + currencySuffix;
}

// The priceKeys test comes first, so even "mpc" is formatted as money only while it is in that
// list.
QString LabelPreviewPainter::columnText(const LabelItem &cell, const QString &key) const
{
    if (!priceKeys.contains(key))
        return cell.columnText(key);
    // The item's own price as the number it is: its text is a machine
    // literal ("1.234" is a euro and a bit), no typed price.
    if (key == u"mpc")
        return tesmor::formatMoneyHr(cell.mpc) + u' ' + currencySuffix;
    return formatPrice(cell.columnText(key));
}

// The sizes, counts and pitches are filled in step with selectedColumns, so index i means the same
// column in all of them and in the tops that come back.
QList<LabelPreviewPainter::Block> LabelPreviewPainter::placeBlocks(const LabelItem &cell, const QRectF &cellRect,
                                                                   const QList<int> &lineCounts,
                                                                   const QList<double> &linePitches) const
{
    QList<Block> blocks;
    blocks.reserve(selectedColumns.size());
    QList<double> sizes, pitches;
    QList<int> counts;
    for (qsizetype i = 0; i < selectedColumns.size(); ++i) {
        const QString &key = selectedColumns[i];
        Block b;
        b.text = columnText(cell, key);
        b.size = fontSizePerColumn.value(key, kDefaultSize);
        b.weight = fontWeightPerColumn.value(key, kDefaultWeight);
        // A count of 0 or less is raised to 1, so each chosen column takes at least one line.
        b.lines = std::max(1, lineCounts.value(i, 1));
        const double box = b.size * lineSpacing;
        b.pitch = std::max(box, linePitches.value(i, box));
        // The first line takes its box and each further line one pitch: size 10, spacing 0.7 and
        // two lines with a pitch of 12 give 7 + 12 = 19. A pitch of 5 would be raised to the box,
        // 7, and give 14.
        b.height = box + (b.lines - 1) * b.pitch;
        sizes << b.size;
        counts << b.lines;
        pitches << b.pitch;
        blocks.push_back(b);
    }
    const QList<double> tops = naljepnice::labelBlockTops(sizes, counts, pitches, lineSpacing, cellRect.top(),
                                                          cellRect.height(), verticalOffset * naljepnice::kPxPerMm);
    for (qsizetype i = 0; i < blocks.size(); ++i)
        blocks[i].top = tops[i];
    return blocks;
}

naljepnice::CellText LabelPreviewPainter::cellText(const LabelItem &cell, const QRectF &cellRect,
                                                   const QPaintDevice *device) const
{
    QList<naljepnice::CellPiece> pieces;
    for (const QString &key : selectedColumns) {
        naljepnice::CellPiece p;
        p.text = columnText(cell, key);
        p.size = fontSizePerColumn.value(key, kDefaultSize);
        p.weight = fontWeightPerColumn.value(key, kDefaultWeight);
        // Only the name gives up lines: the price, the code and the unit
        // are printed whole.
        p.whole = key != u"naziv";
        pieces << p;
    }
    naljepnice::CellTextStyle style;
    style.stacking = naljepnice::CellTextStyle::Stacking::labelBoxes;
    style.order = naljepnice::CellTextStyle::Order::cutFirst;
    style.font = QFont(fontFamily);
    style.lineSpacing = lineSpacing;
    style.verticalOffsetPx = verticalOffset * naljepnice::kPxPerMm;
    // Lines as wide as the cell less the room kept from its grid lines.
    const naljepnice::CellTextBox box{cellRect.left() + naljepnice::kClearancePx,
                                      std::max(0.0, cellRect.width() - 2 * naljepnice::kClearancePx), cellRect.top(),
                                      cellRect.height()};
    // Only the sides are narrowed here; the cell's full height is passed on, since CellText keeps
    // the vertical clearance itself. A cell under two clearances wide gets width 0, not a negative
    // one.
    return naljepnice::CellText(pieces, box, style, device);
}

void LabelPreviewPainter::paint(QPainter &canvas, QSizeF) const
{
    const naljepnice::SheetGrid grid = naljepnice::sheetGrid(labelWidth, labelHeight, horizontalMargin, verticalMargin);
    const int perPage = grid.labelsPerPage();
    const QPaintDevice *device = canvas.device();

    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    canvas.setRenderHint(QPainter::TextAntialiasing);
    for (int i = 0; i < perPage; ++i) {
        const QRectF rect = grid.cell(i);
        // The cell is stroked before its clip is set, so the clip does not trim the grid line, and
        // an empty cell still shows its outline.
        naljepnice::strokeCell(canvas, rect, gridOption);
        if (i >= pageLabels.size() || !pageLabels[i])
            continue;
        // Laid out anew for every cell on every paint; fitted so that the
        // price stays whole inside its label.
        const naljepnice::CellText text = cellText(*pageLabels[i], rect, device);
        // Each cell's clip is undone before the next cell: clips intersect, so a leftover one
        // would hide the text of its neighbours.
        canvas.save();
        canvas.setClipRect(rect, Qt::IntersectClip);
        canvas.setPen(Qt::black);
        text.draw(canvas);
        canvas.restore();
    }
    canvas.restore();
}

void LabelPreviewPainter::paintPageArea(QPainter &canvas) const
{
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    const QRectF page(0, 0, naljepnice::kPageWidthPx, naljepnice::kPageHeightPx);
    QPainterPath area;
    area.addRoundedRect(page, 10, 10);
    canvas.fillPath(area, QColor(255, 255, 255, 250));
    QPainterPath border;
    // The 1-pixel pen is centred on the path, so moving it in by half a pixel keeps the border
    // within the page. Radius 9.5 plus that half pixel matches the fill's corner of 10.
    border.addRoundedRect(page.adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);
    canvas.setPen(QPen(QColor(0, 0, 0, 15), 1));
    // Without this, drawPath would also fill the shape with whatever brush the caller had set.
    canvas.setBrush(Qt::NoBrush);
    canvas.drawPath(border);
    // Restored before paint(), so the border's faint pen does not carry over into the grid and
    // text.
    canvas.restore();
    paint(canvas);
}
