#pragma once
#include "utils/typed_amount.h"

#include <QRectF>
#include <QString>
#include <QtGlobal>
#include <optional>

class CustomLabelType;

// The A4 label sheet both makers lay out, in millimetres and in page pixels
// (2.83 pixels to the millimetre: the preview's scale, which prints as one
// millimetre on paper because the page image fills the A4 page).
namespace naljepnice {

constexpr double kPxPerMm = 2.83;
constexpr double kPageWidthMm = 210;
constexpr double kPageHeightMm = 297;
constexpr double kPageWidthPx = kPageWidthMm * kPxPerMm;   // 594.3
constexpr double kPageHeightPx = kPageHeightMm * kPxPerMm; // 840.51

// The most labels one print holds, so a repeat or skip count typed with a
// few digits too many cannot exhaust the memory: over a thousand sheets of
// the smallest built-in type. (The skipped cells before them are fewer than
// a sheet's, or the counts are refused.)
constexpr int kMaxSheetCells = 100000;

// The smallest label a type may have (either side), in millimetres: one line
// of label text still reads on it.
constexpr double kMinLabelSideMm = 3;
// The most labels one sheet of a type may hold: a few thousand (5 x 5 mm
// labels without margins are 2478).
constexpr int kMaxLabelsPerSheet = 3000;
// The grid never lays out more columns or rows than labels of the smallest
// side would give, so a type stored with absurd sizes cannot ask for
// millions of cells.
constexpr int kMaxSheetColumns = int(kPageWidthMm / kMinLabelSideMm); // 70
constexpr int kMaxSheetRows = int(kPageHeightMm / kMinLabelSideMm);   // 99

// The grid of one label type on the sheet. The grid is anchored at the
// top-left margins; what is left at the right and bottom stays blank.
struct SheetGrid
{
    double labelWidth = 0;       // mm
    double labelHeight = 0;      // mm
    double horizontalMargin = 0; // mm
    double verticalMargin = 0;   // mm
    // floor((210 - 2 x margin) / width) and the same down the sheet, at most
    // kMaxSheetColumns and kMaxSheetRows; zero or negative when a label does
    // not fit between the margins.
    int columns = 0;
    int rows = 0;

    // columns x rows, or 0 when either is 0 or less.
    int labelsPerPage() const;
    // Cell `index` (0-based, row by row, left to right) in page pixels.
    QRectF cell(int index) const;
    double cellWidthPx() const { return labelWidth * kPxPerMm; }
    double cellHeightPx() const { return labelHeight * kPxPerMm; }
};

// The counts are floored with a tolerance of 1e-9: (297 - 2 x 15.15) / 38.1
// is 7 on paper but 6.9999999999999991 in binary, and a plain floor would
// lose a whole row of labels to that last bit.
SheetGrid sheetGrid(double labelWidth, double labelHeight, double horizontalMargin, double verticalMargin);
SheetGrid sheetGrid(const CustomLabelType &type);

// A stored skip count within one sheet of `perPage` (> 0) labels: the
// remainder 0 .. perPage - 1, also for a negative count.
int skipWithinSheet(qint64 stored, int perPage);

// A count typed into a field (TypedAmount::wholeCount: a sign, digits,
// points grouping threes, blanks ignored), held within int; anything else
// gives `fallback`.
int wholeCount(const tesmor::TypedAmount &typed, int fallback);

} // namespace naljepnice

namespace naljepnice {

// What a label sequence places: the empty cells skipped before the first
// label and the labels, `repeat` per item. A negative count places nothing,
// and each stops at kMaxSheetCells.
struct PlacedCells
{
    int skipped = 0;
    int labels = 0;
    int used() const { return skipped + labels; }
};
PlacedCells placedCells(int skip, int repeat, qsizetype items);
// The cells of the last sheet that `placed` leaves free on sheets of
// `perPage` labels: all of them when nothing is placed, 0 when the last
// sheet is full or no label fits; what the next print may still use.
int freeCellsAfter(const PlacedCells &placed, int perPage);
// Which count a maker refuses to print: a skip count of a whole sheet or
// more (it would print empty sheets), or more labels than one print may
// hold (kMaxSheetCells, which would leave items out).
enum class RefusedCount
{
    none,
    skip,
    labels,
};
RefusedCount refusedCount(int skip, int repeat, qsizetype items, int perPage);
// "Preostale naljepnice" of a maker: the cells its print of `items` items,
// `repeat` labels each after `skip` skipped cells, leaves free. None while
// a count is refused: a figure read from a refused count would describe a
// print that cannot happen.
std::optional<int> remainingLabels(int skip, int repeat, qsizetype items, int perPage);

// Why a maker refuses to print its counts (refusedCount), in the words its
// settings panel shows under the fields. Empty when it may print.
QString countProblem(int skip, int repeat, qsizetype items, int perPage);

// The preference key of one maker's skip count on one label type. Each maker
// ("labels", "declarations") and each type keeps its own count: the cells a
// print used on one kind of sheet say nothing about another. A type is known
// by its name and sizes, so two types of one name stay apart.
QString skipCountKey(const QString &maker, const CustomLabelType &type);

} // namespace naljepnice
