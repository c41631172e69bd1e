#include "naljepnice/utils/label_preview_painter.h"

#include "naljepnice/utils/sheet_geometry.h"
#include "naljepnice/utils/sheet_painting.h"
#include "utils/hr_format.h"
#include "utils/number_text.h"

#include <QFont>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <memory>

namespace {

constexpr double kDefaultSize = 8;
constexpr int kDefaultWeight = 400;

} // namespace

QString LabelPreviewPainter::formatPrice(const QString &text) const
{
    QString t = text;
    t.replace(u',', u'.');
    const std::optional<double> v = tesmor::parseDecimal(QStringView(t));
    if (!v)
        return text;
    return tesmor::formatMoneyHr(*v) + u' ' + currencySuffix;
}

QList<LabelPreviewPainter::Block> LabelPreviewPainter::placeBlocks(const LabelItem &cell, const QRectF &cellRect,
                                                                   const QList<int> &lineCounts,
                                                                   const QList<double> &linePitches) const
{
    QList<Block> blocks;
    blocks.reserve(selectedColumns.size());
    double total = 0;
    for (qsizetype i = 0; i < selectedColumns.size(); ++i) {
        const QString &key = selectedColumns[i];
        Block b;
        b.text = cell.columnText(key);
        if (priceKeys.contains(key))
            b.text = formatPrice(b.text);
        b.size = fontSizePerColumn.value(key, kDefaultSize);
        b.weight = fontWeightPerColumn.value(key, kDefaultWeight);
        b.lines = std::max(1, lineCounts.value(i, 1));
        const double box = b.size * lineSpacing;
        b.pitch = std::max(box, linePitches.value(i, box));
        b.height = box + (b.lines - 1) * b.pitch;
        total += b.height + b.height * lineSpacing;
        blocks.push_back(b);
    }
    double y = cellRect.top() + (cellRect.height() - total) / 2 + verticalOffset * naljepnice::kPxPerMm;
    for (Block &b : blocks) {
        b.top = y;
        y += b.height + b.height * lineSpacing;
    }
    return blocks;
}

void LabelPreviewPainter::paint(QPainter &canvas, QSizeF) const
{
    const naljepnice::SheetGrid grid = naljepnice::sheetGrid(labelWidth, labelHeight, horizontalMargin, verticalMargin);
    const int perPage = grid.labelsPerPage();
    const QPaintDevice *device = canvas.device();

    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    canvas.setRenderHint(QPainter::TextAntialiasing);
    // One font per column for the whole page; the layouts are made anew.
    QList<QFont> fonts;
    for (const QString &key : selectedColumns)
        fonts.push_back(naljepnice::pageFont(QFont(fontFamily), fontSizePerColumn.value(key, kDefaultSize),
                                             fontWeightPerColumn.value(key, kDefaultWeight), device));
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);

    std::vector<std::unique_ptr<QTextLayout>> layouts;
    QList<int> lineCounts;
    QList<double> linePitches;
    for (int i = 0; i < perPage; ++i) {
        const QRectF rect = grid.cell(i);
        naljepnice::strokeCell(canvas, rect, gridOption);
        if (i >= pageLabels.size() || !pageLabels[i])
            continue;
        const LabelItem &item = *pageLabels[i];

        layouts.clear();
        lineCounts.clear();
        linePitches.clear();
        for (qsizetype c = 0; c < selectedColumns.size(); ++c) {
            QString text = item.columnText(selectedColumns[c]);
            if (priceKeys.contains(selectedColumns[c]))
                text = formatPrice(text);
            auto layout = std::make_unique<QTextLayout>(text, fonts[c], const_cast<QPaintDevice *>(device));
            layout->setTextOption(option);
            layout->setCacheEnabled(true);
            layout->beginLayout();
            int lines = 0;
            double pitch = 0;
            for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
                line.setLineWidth(rect.width());
                pitch = std::max(pitch, line.ascent() + line.descent());
                ++lines;
            }
            layout->endLayout();
            lineCounts.push_back(std::max(lines, 1));
            linePitches.push_back(pitch);
            layouts.push_back(std::move(layout));
        }
        const QList<Block> blocks = placeBlocks(item, rect, lineCounts, linePitches);

        canvas.save();
        canvas.setClipRect(rect, Qt::IntersectClip);
        canvas.setPen(Qt::black);
        for (qsizetype c = 0; c < blocks.size(); ++c) {
            QTextLayout &layout = *layouts[size_t(c)];
            const double box = blocks[c].size * lineSpacing;
            for (int l = 0; l < layout.lineCount(); ++l) {
                QTextLine line = layout.lineAt(l);
                // The line box is `box` high; ascent and descent shrink (or
                // grow) in proportion, which puts the baseline at
                // ascent x box / (ascent + descent).
                const double full = line.ascent() + line.descent();
                const double baseline = full > 0 ? line.ascent() * box / full : box;
                const double x = rect.left() + (rect.width() - line.naturalTextWidth()) / 2;
                const double top = blocks[c].top + l * blocks[c].pitch;
                line.setPosition(QPointF(0, 0));
                line.draw(&canvas, QPointF(x, top + baseline - line.ascent()));
            }
        }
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
    border.addRoundedRect(page.adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);
    canvas.setPen(QPen(QColor(0, 0, 0, 15), 1));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawPath(border);
    canvas.restore();
    paint(canvas);
}
