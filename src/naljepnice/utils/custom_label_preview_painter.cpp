/*
 * Turns one declaration into styled lines, converts the millimetre settings to page pixels and
 * leaves wrapping, shrinking and cutting to naljepnice::CellText. The path runs from spansOf
 * through cellText to draw, and fitOf takes the same path without drawing, so the scale it reports
 * follows the rule that paint prints by. Nothing is cached between calls: each filled cell is laid
 * out again on each paint.
 */
#include "naljepnice/utils/custom_label_preview_painter.h"

#include "naljepnice/utils/sheet_geometry.h"
#include "naljepnice/utils/sheet_painting.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace {

constexpr double kDefaultRowSize = 8;
constexpr int kDefaultRowWeight = 400;

} // namespace

// A row key missing from the cell still gives a span, with empty text, so span i belongs to
// rowKeys[i]. In the multiline mode all lines share the one style stored under "multiline".
QList<CustomLabelPreviewPainter::_SpanInfo> CustomLabelPreviewPainter::spansOf(const DeclarationMap &cell) const
{
    QList<_SpanInfo> spans;
    const auto styled = [this](const QString &key, const QString &text) {
        _SpanInfo s;
        s.text = text;
        s.size = fontSizePerRow.value(key, kDefaultRowSize);
        s.weight = fontWeightPerRow.value(key, kDefaultRowWeight);
        s.alignment = horizontalAlignmentPerRow.value(key, Qt::AlignHCenter);
        return s;
    };
    if (inputMode == LabelInputMode::multipleRows) {
        for (const QString &key : rowKeys)
            spans.push_back(styled(key, cell.value(key)));
        return spans;
    }
    const QString key = QStringLiteral("multiline");
    // An empty text is one empty line; a trailing line break a trailing one.
    for (const QString &line : cell.value(key).split(u'\n'))
        spans.push_back(styled(key, line));
    return spans;
}

CustomLabelPreviewPainter::TextBox CustomLabelPreviewPainter::textBox(double cellLeft) const
{
    const double cellWidth = labelWidth * naljepnice::kPxPerMm;
    TextBox box;
    // The larger left edge wins: a cell starting at 0 gets 16.98, not 5.66, while one starting at
    // 100 gets 105.66. Only cells near the sheet's sides lose width to the sheet limits.
    box.left = std::max(cellLeft + kInsetPx, kSheetLeftPx);
    box.right = std::min(cellLeft + cellWidth - kInsetPx, kSheetRightPx);
    return box;
}

// In multiline mode a size set under "multiline" does not count here: lines set at 12 still have
// the block's gaps estimated at 8.
double CustomLabelPreviewPainter::estimateSize() const
{
    // The block's gaps are estimated with one size for all lines; each line
    // then advances by its own size.
    return inputMode == LabelInputMode::multiline ? kDefaultRowSize
                                                  : fontSizePerRow.value(rowKeys.value(0), kDefaultRowSize);
}

QList<double> CustomLabelPreviewPainter::lineTops(const QList<_SpanInfo> &spans, const QList<double> &heights,
                                                  double cellTop) const
{
    QList<double> sizes, laid;
    for (qsizetype i = 0; i < spans.size(); ++i) {
        sizes << spans[i].size;
        // value(i) reads a missing height as 0, so a list shorter than the spans is allowed.
        laid << heights.value(i);
    }
    return naljepnice::declarationParagraphTops(sizes, laid, estimateSize(), lineSpacing,
                                                cellTop, labelHeight * naljepnice::kPxPerMm,
                                                verticalOffset * naljepnice::kPxPerMm);
}

naljepnice::CellText CustomLabelPreviewPainter::cellText(const DeclarationMap &cell, const QRectF &cellRect,
                                                         const QPaintDevice *device) const
{
    QList<naljepnice::CellPiece> pieces;
    for (const _SpanInfo &span : spansOf(cell)) {
        // `whole` stays false for every piece, so any line of a declaration may be cut once
        // shrinking is not enough.
        naljepnice::CellPiece p;
        p.text = span.text;
        p.size = span.size;
        p.weight = span.weight;
        p.alignment = span.alignment;
        pieces << p;
    }
    naljepnice::CellTextStyle style;
    style.stacking = naljepnice::CellTextStyle::Stacking::declarationParagraphs;
    style.order = naljepnice::CellTextStyle::Order::shrinkFirst;
    style.font = baseFont;
    style.lineSpacing = lineSpacing;
    style.verticalOffsetPx = verticalOffset * naljepnice::kPxPerMm;
    style.estimateSize = estimateSize();
    const TextBox box = textBox(cellRect.left());
    return naljepnice::CellText(pieces, {box.left, box.width(), cellRect.top(), cellRect.height()}, style, device);
}

// An empty declaration, or a sheet with no room for a label, reports the untouched Fit: scale 1,
// nothing cut. The 1x1 image only supplies the device to lay the text out on; nothing is painted
// on it.
CustomLabelPreviewPainter::Fit CustomLabelPreviewPainter::fitOf(const DeclarationMap &cell) const
{
    Fit fit;
    const naljepnice::SheetGrid grid = naljepnice::sheetGrid(labelWidth, labelHeight, horizontalMargin, verticalMargin);
    if (cell.isEmpty() || grid.labelsPerPage() <= 0)
        return fit;
    // Cells of one column have one text box; the columns by the sheet's
    // side edges are narrower.
    QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    for (int column = 0; column < grid.columns; ++column) {
        const naljepnice::CellText text = cellText(cell, grid.cell(column), &device);
        // The smallest scale decides: columns at 1, 0.85 and 1 give 0.85.
        fit.scale = std::min(fit.scale, text.scale());
        // Overflow counts as a cut too, because paint clips whatever passes the cell's edge.
        fit.cut = fit.cut || text.cut() || text.overflows();
    }
    return fit;
}

void CustomLabelPreviewPainter::paint(QPainter &canvas, QSizeF) const
{
    const naljepnice::SheetGrid grid = naljepnice::sheetGrid(labelWidth, labelHeight, horizontalMargin, verticalMargin);
    const int cells = grid.labelsPerPage();
    const QPaintDevice *device = canvas.device();

    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    canvas.setRenderHint(QPainter::TextAntialiasing);
    for (int i = 0; i < cells; ++i) {
        const QRectF rect = grid.cell(i);
        naljepnice::strokeCell(canvas, rect, gridOption);
        // Cells past the end of the list, like empty ones, keep their grid line and get no text;
        // the size test must come first to keep the index in range.
        if (i >= pageLabels.size() || pageLabels[i].isEmpty())
            continue;
        // Fitted inside its own label, never into the next one.
        const naljepnice::CellText text = cellText(pageLabels[i], rect, device);
        // The clip is intersected with the one already set, so it has to be undone for each cell:
        // left in place, it would cut away the text of the cells that follow.
        canvas.save();
        canvas.setClipRect(rect, Qt::IntersectClip);
        canvas.setPen(Qt::black);
        text.draw(canvas);
        canvas.restore();
    }
    canvas.restore();
}

void CustomLabelPreviewPainter::paintPageArea(QPainter &canvas) const
{
    // The white fill must come before paint(), which draws the grid and text over it.
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    QPainterPath area;
    area.addRoundedRect(QRectF(0, 0, naljepnice::kPageWidthPx, naljepnice::kPageHeightPx), 12, 12);
    canvas.fillPath(area, Qt::white);
    canvas.restore();
    paint(canvas);
}
