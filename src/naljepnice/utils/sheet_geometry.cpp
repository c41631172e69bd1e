/*
 * Works out how many labels of a type fit on an A4 sheet, where each one lies in page pixels, and
 * what a print's skip and repeat counts use up. sheetGrid() turns millimetre sizes into columns
 * and rows, from which labelsPerPage() gives the perPage that the count functions take.
 * refusedCount() is the one test of whether counts may print: countProblem() words its answer and
 * remainingLabels() gives no figure when it refuses. Products are taken in 64 bits and held within
 * limits before they become int.
 */
#include "naljepnice/utils/sheet_geometry.h"

#include "naljepnice/models/custom_label_type.h"
#include "utils/hr_format.h"
#include "utils/json_utils.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace naljepnice {

namespace {

// floor(room / size) with a tolerance for the last bit of a division that
// is exact on paper; a size of 0 or a non-finite quotient fits nothing, and
// the count stays inside int.
int fitCount(double room, double size)
{
    const double q = room / size;
    if (!std::isfinite(q))
        return 0;
    const double f = std::floor(q + 1e-9);
    // Held before the cast, because converting a double outside int's range is undefined behaviour
    // in C++.
    if (f >= double(INT_MAX))
        return INT_MAX;
    if (f <= double(INT_MIN))
        return INT_MIN;
    return int(f);
}

} // namespace

int SheetGrid::labelsPerPage() const
{
    if (columns <= 0 || rows <= 0)
        return 0;
    const qint64 n = qint64(columns) * qint64(rows);
    return n > INT_MAX ? INT_MAX : int(n);
}

QRectF SheetGrid::cell(int index) const
{
    // Guards the division below; with 3 columns, index 7 is column 1 of row 2.
    if (columns <= 0)
        return {};
    const int column = index % columns;
    const int row = index / columns;
    const double x = (column * labelWidth + horizontalMargin) * kPxPerMm;
    const double y = (row * labelHeight + verticalMargin) * kPxPerMm;
    return {x, y, cellWidthPx(), cellHeightPx()};
}

SheetGrid sheetGrid(double labelWidth, double labelHeight, double horizontalMargin, double verticalMargin)
{
    SheetGrid g;
    g.labelWidth = labelWidth;
    g.labelHeight = labelHeight;
    g.horizontalMargin = horizontalMargin;
    g.verticalMargin = verticalMargin;
    // Only the upper end is capped: margins of 110 mm with a 50 mm label give floor(-10 / 50) = -1
    // column, which labelsPerPage() turns into 0.
    g.columns = std::min(fitCount(kPageWidthMm - 2 * horizontalMargin, labelWidth), kMaxSheetColumns);
    g.rows = std::min(fitCount(kPageHeightMm - 2 * verticalMargin, labelHeight), kMaxSheetRows);
    return g;
}

SheetGrid sheetGrid(const CustomLabelType &type)
{
    return sheetGrid(type.width(), type.height(), type.horizontalMargin(), type.verticalMargin());
}

int wholeCount(const tesmor::TypedAmount &typed, int fallback)
{
    const std::optional<qint64> v = typed.wholeCount();
    if (!v)
        return fallback;
    if (*v > INT_MAX)
        return INT_MAX;
    if (*v < INT_MIN)
        return INT_MIN;
    return int(*v);
}

int skipWithinSheet(qint64 stored, int perPage)
{
    // C++ keeps the dividend's sign in a remainder: -3 on a sheet of 24 gives -3, then 21. A
    // perPage of 0 would divide by zero.
    const qint64 r = stored % perPage;
    return int(r < 0 ? r + perPage : r);
}

} // namespace naljepnice

namespace naljepnice {

PlacedCells placedCells(int skip, int repeat, qsizetype items)
{
    PlacedCells p;
    p.skipped = std::clamp(skip, 0, kMaxSheetCells);
    const qint64 wanted = qint64(std::max(repeat, 0)) * qint64(std::max<qsizetype>(items, 0));
    p.labels = int(std::min<qint64>(wanted, kMaxSheetCells));
    return p;
}

int freeCellsAfter(const PlacedCells &placed, int perPage)
{
    if (perPage <= 0)
        return 0;
    // With 5 skipped cells and 30 labels on sheets of 24, 35 % 24 = 11 cells are taken and 13 stay
    // free.
    const int onLastSheet = placed.used() % perPage;
    // A remainder of 0 also means a full last sheet, so an empty print is told apart first.
    if (placed.used() == 0)
        return perPage;
    return onLastSheet == 0 ? 0 : perPage - onLastSheet;
}

std::optional<int> remainingLabels(int skip, int repeat, qsizetype items, int perPage)
{
    if (refusedCount(skip, repeat, items, perPage) != RefusedCount::none)
        return std::nullopt;
    return freeCellsAfter(placedCells(skip, repeat, items), perPage);
}

} // namespace naljepnice

namespace naljepnice {

namespace {
qint64 wantedLabels(int repeat, qsizetype items)
{
    return qint64(std::max(repeat, 0)) * qint64(std::max<qsizetype>(items, 0));
}
} // namespace

RefusedCount refusedCount(int skip, int repeat, qsizetype items, int perPage)
{
    // Tested first, so the skip count is the one named when both are too high.
    if (perPage > 0 && skip >= perPage)
        return RefusedCount::skip;
    // Labels only: the skipped cells (less than a sheet here) print nothing.
    return wantedLabels(repeat, items) > kMaxSheetCells ? RefusedCount::labels : RefusedCount::none;
}

QString countProblem(int skip, int repeat, qsizetype items, int perPage)
{
    switch (refusedCount(skip, repeat, items, perPage)) {
    case RefusedCount::none:
        return {};
    case RefusedCount::skip:
        return QString::fromUtf8("Preskočenih naljepnica može biti najviše %1: list ovog tipa ima %2 naljepnica.")
            .arg(tesmor::formatIntHr(perPage - 1), tesmor::formatIntHr(perPage));
    case RefusedCount::labels:
        break;
    }
    const qint64 wanted = wantedLabels(repeat, items);
    return QString::fromUtf8("U jednom ispisu može biti najviše %1 naljepnica, a traženo je %2: "
                             "smanji broj ponavljanja ili broj odabranih stavki.")
        .arg(tesmor::formatIntHr(kMaxSheetCells), tesmor::formatIntHr(wanted));
}

QString skipCountKey(const QString &maker, const CustomLabelType &type)
{
    namespace tj = tesmor::json;
    // Stored counts are found again by this exact text, so changing the order, separators or
    // number format loses them.
    return QStringLiteral("skipCount_") + maker + u'_' + type.name() + u'_' + tj::literalText(Json(type.width())) +
           u'x' + tj::literalText(Json(type.height())) + u'_' + tj::literalText(Json(type.horizontalMargin())) +
           u'_' + tj::literalText(Json(type.verticalMargin()));
}

} // namespace naljepnice
