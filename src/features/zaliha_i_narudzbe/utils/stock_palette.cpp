/*
 * Maps class and priority texts to colours and labels. The priorities live in one table, which the
 * filters list and knownPriority searches; the three public priority methods share that search and
 * differ in what they return when nothing matches.
 */
#include "features/zaliha_i_narudzbe/utils/stock_palette.h"

namespace {
const QColor kRed(0xFF, 0x52, 0x52), kOrange(0xFF, 0xB7, 0x4D), kBlue(0x64, 0xB5, 0xF6), kTeal(0x1D, 0xE9, 0xB6),
    kPurple(0xB3, 0x88, 0xFF), kGrey(0xBD, 0xBD, 0xBD);
}

QColor StockPalette::classColor(const QString &classText)
{
    // Ignores letter case but not blanks: "a" finds the colour of "A", while "A " gets grey.
    const QString c = classText.toUpper();
    if (c == u"A")
        return kRed;
    if (c == u"B")
        return kOrange;
    if (c == u"C")
        return kBlue;
    if (c == u"D")
        return kTeal;
    if (c == u"E")
        return kPurple;
    return kGrey;
}

const QList<StockPalette::Priority> &StockPalette::priorities()
{
    static const QList<Priority> all{{QStringLiteral("CRITICAL"), QStringLiteral("Kritično"), kRed},
                                     {QStringLiteral("HIGH"), QStringLiteral("Visoko"), kOrange},
                                     {QStringLiteral("MEDIUM"), QStringLiteral("Srednje"), kBlue},
                                     {QStringLiteral("LOW"), QStringLiteral("Nisko"), kTeal}};
    return all;
}

namespace {
// Null for a missing, empty or unknown priority. Otherwise it points into the static table, so the
// pointer stays valid after the call.
const StockPalette::Priority *knownPriority(const std::optional<QString> &priorityText)
{
    const QString p = priorityText.value_or(QString()).toUpper();
    for (const StockPalette::Priority &known : StockPalette::priorities())
        if (known.value == p)
            return &known;
    return nullptr;
}
} // namespace

QColor StockPalette::priorityColor(const std::optional<QString> &priorityText)
{
    const Priority *p = knownPriority(priorityText);
    return p ? p->color : kGrey;
}

// An unknown "urgent" is written as "urgent", so the file loses no information; priorityHr would
// show "-" for it.
QString StockPalette::priorityInFile(const std::optional<QString> &priorityText)
{
    const Priority *p = knownPriority(priorityText);
    return p ? p->label : priorityText.value_or(QString());
}

// On screen a missing and an unknown priority look the same, "-".
QString StockPalette::priorityHr(const std::optional<QString> &priorityText)
{
    const Priority *p = knownPriority(priorityText);
    return p ? p->label : QStringLiteral("-");
}
