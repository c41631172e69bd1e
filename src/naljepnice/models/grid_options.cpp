/*
 * Turns grid options into names and back, and gives their line width. Reading compares against
 * gridOptionName itself, so both directions share one spelling, and the match is case-sensitive.
 */
#include "naljepnice/models/grid_options.h"

QString gridOptionName(GridOption g)
{
    switch (g) {
    case GridOption::noGrid:
        return QStringLiteral("noGrid");
    case GridOption::thinGrid:
        return QStringLiteral("thinGrid");
    case GridOption::thickGrid:
        return QStringLiteral("thickGrid");
    }
    return QStringLiteral("thinGrid");
}

QString toString(GridOption g) { return QStringLiteral("GridOption.") + gridOptionName(g); }

std::optional<GridOption> gridOptionFromName(QStringView name)
{
    // A new option must be added here too, or its name reads back as nullopt.
    for (const GridOption g : {GridOption::noGrid, GridOption::thinGrid, GridOption::thickGrid})
        if (name == gridOptionName(g))
            return g;
    return std::nullopt;
}

double gridStrokeWidth(GridOption g) { return g == GridOption::thinGrid ? 0.5 : 1.0; }
