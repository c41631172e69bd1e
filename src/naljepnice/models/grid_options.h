#pragma once
#include <QString>
#include <QStringView>
#include <optional>

// The lines drawn around every label cell of a sheet.
enum class GridOption { noGrid, thinGrid, thickGrid };

// The bare name the preference "selectedGridOption" stores: "noGrid", ...
QString gridOptionName(GridOption g);
// "GridOption.thinGrid", ...
QString toString(GridOption g);
// The value of a bare name; nullopt for any other text.
std::optional<GridOption> gridOptionFromName(QStringView name);
// The stroke of a grid line in page pixels: 0.5 for thinGrid, 1.0 otherwise
// (noGrid draws none).
double gridStrokeWidth(GridOption g);
