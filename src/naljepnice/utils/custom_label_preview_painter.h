#pragma once
#include "naljepnice/models/grid_options.h"
#include "naljepnice/models/label_input_mode.h"
#include "naljepnice/utils/cell_text_fit.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QMap>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <Qt>

class QPaintDevice;
class QPainter;

// One cell of a declaration sheet: "multiline" -> the block's text, or
// "row1" .. "row8" -> each row's text. An empty map is an empty cell.
using DeclarationMap = QMap<QString, QString>;
using DeclarationPage = QList<DeclarationMap>;

// Draws one page of declarations onto any painter, in page pixels from the
// page area's top-left corner. Each line is its own paragraph with its own
// size, weight and alignment, set in the application font, in a text box 2 mm
// inside the cell and at least 6 mm from the sheet's side edges; a text
// taller than its label shrinks, then loses its last lines ("…"), and stays
// inside its own label (naljepnice::CellText). A plain value, like
// LabelPreviewPainter.
struct CustomLabelPreviewPainter
{
    DeclarationPage pageLabels;
    LabelInputMode inputMode = LabelInputMode::multiline;
    QStringList rowKeys{QStringLiteral("multiline")};
    QHash<QString, double> fontSizePerRow;                    // a missing key is 8
    QHash<QString, int> fontWeightPerRow;                     // a missing key is 400
    QHash<QString, Qt::Alignment> horizontalAlignmentPerRow; // a missing key is centred
    double horizontalMargin = 10; // mm
    double verticalMargin = 10;   // mm
    double labelWidth = 38;       // mm
    double labelHeight = 21.2;    // mm
    GridOption gridOption = GridOption::thinGrid;
    double lineSpacing = 0.7;
    double verticalOffset = 2; // mm
    QFont baseFont;            // the application font when the snapshot was taken

    static constexpr double kInsetPx = 5.66;        // 2 mm
    static constexpr double kSheetLeftPx = 16.98;   // 6 mm from the left edge
    static constexpr double kSheetRightPx = 577.32; // 6 mm from the right edge

    // One line of a cell: its text with its style and alignment.
    struct _SpanInfo
    {
        QString text;
        double size = 8;
        int weight = 400;
        Qt::Alignment alignment = Qt::AlignHCenter;
    };

    void paint(QPainter &canvas, QSizeF size = {}) const;
    // The page's white fill with corners of radius 12 and no border, then paint().
    void paintPageArea(QPainter &canvas) const;

    // The lines of one non-empty cell, in order.
    QList<_SpanInfo> spansOf(const DeclarationMap &cell) const;
    // The left and right edge of the text box of a cell whose left edge is
    // `cellLeft`. In a cell narrower than both insets the right edge lies
    // left of the left one, and the box is 0 wide.
    struct TextBox
    {
        double left = 0;
        double right = 0;
        double width() const { return right > left ? right - left : 0.0; }
    };
    TextBox textBox(double cellLeft) const;
    // The tops of the lines whose laid-out heights are `heights`, for a cell
    // whose top is `cellTop` (all in page pixels), before fitting.
    QList<double> lineTops(const QList<_SpanInfo> &spans, const QList<double> &heights, double cellTop) const;
    // The size the block's gaps are estimated with: 8 for the block of text,
    // the first row's size for the rows.
    double estimateSize() const;

    // One cell's lines laid out on `device` and fitted (naljepnice::CellText).
    naljepnice::CellText cellText(const DeclarationMap &cell, const QRectF &cellRect, const QPaintDevice *device) const;
    // How the declaration `cell` fits the labels of this sheet, the
    // narrowest column deciding: the scale its sizes took (1 when it fits as
    // set) and whether lines had to go.
    struct Fit
    {
        double scale = 1;
        bool cut = false;
        bool shrunk() const { return scale < 1; }
    };
    Fit fitOf(const DeclarationMap &cell) const;
};
