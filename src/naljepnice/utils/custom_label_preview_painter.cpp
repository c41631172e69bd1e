#include "naljepnice/utils/custom_label_preview_painter.h"

#include "naljepnice/utils/sheet_geometry.h"
#include "naljepnice/utils/sheet_painting.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr double kDefaultRowSize = 8;
constexpr int kDefaultRowWeight = 400;

} // namespace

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
    box.left = std::max(cellLeft + kInsetPx, kSheetLeftPx);
    box.right = std::min(cellLeft + cellWidth - kInsetPx, kSheetRightPx);
    return box;
}

QList<double> CustomLabelPreviewPainter::lineTops(const QList<_SpanInfo> &spans, const QList<double> &heights,
                                                  double cellTop) const
{
    const double cellHeight = labelHeight * naljepnice::kPxPerMm;
    // The block's gaps are estimated with one size for all lines; each line
    // then advances by its own size.
    const double estimate = inputMode == LabelInputMode::multiline
                                ? kDefaultRowSize
                                : fontSizePerRow.value(rowKeys.value(0), kDefaultRowSize);
    double block = 0;
    for (const double h : heights)
        block += h;
    if (spans.size() >= 2)
        block += estimate * (lineSpacing - 1) * double(spans.size() - 1);
    double y = cellTop + (cellHeight - block) / 2 + verticalOffset * naljepnice::kPxPerMm;
    QList<double> tops;
    tops.reserve(spans.size());
    for (qsizetype i = 0; i < spans.size(); ++i) {
        tops.push_back(y);
        y += heights.value(i) + spans[i].size * (lineSpacing - 1);
    }
    return tops;
}

void CustomLabelPreviewPainter::paint(QPainter &canvas, QSizeF) const
{
    const naljepnice::SheetGrid grid = naljepnice::sheetGrid(labelWidth, labelHeight, horizontalMargin, verticalMargin);
    const int cells = grid.labelsPerPage();
    const QPaintDevice *device = canvas.device();

    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    canvas.setRenderHint(QPainter::TextAntialiasing);
    std::vector<std::unique_ptr<QTextLayout>> layouts;
    QList<double> heights;
    for (int i = 0; i < cells; ++i) {
        const QRectF rect = grid.cell(i);
        naljepnice::strokeCell(canvas, rect, gridOption);
        if (i >= pageLabels.size() || pageLabels[i].isEmpty())
            continue;
        const QList<_SpanInfo> spans = spansOf(pageLabels[i]);
        const TextBox box = textBox(rect.left());
        const double width = box.width();

        layouts.clear();
        heights.clear();
        for (const _SpanInfo &span : spans) {
            auto layout = std::make_unique<QTextLayout>(span.text, naljepnice::pageFont(baseFont, span.size, span.weight, device),
                                                        const_cast<QPaintDevice *>(device));
            QTextOption option(span.alignment);
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout->setTextOption(option);
            layout->beginLayout();
            double h = 0;
            for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
                line.setLineWidth(width);
                line.setPosition(QPointF(0, h));
                h += line.height();
            }
            layout->endLayout();
            heights.push_back(h);
            layouts.push_back(std::move(layout));
        }
        const QList<double> tops = lineTops(spans, heights, rect.top());
        canvas.setPen(Qt::black);
        for (qsizetype l = 0; l < spans.size(); ++l)
            layouts[size_t(l)]->draw(&canvas, QPointF(box.left, tops[l]));
    }
    canvas.restore();
}

void CustomLabelPreviewPainter::paintPageArea(QPainter &canvas) const
{
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    QPainterPath area;
    area.addRoundedRect(QRectF(0, 0, naljepnice::kPageWidthPx, naljepnice::kPageHeightPx), 12, 12);
    canvas.fillPath(area, Qt::white);
    canvas.restore();
    paint(canvas);
}
