#include "features/zaliha_i_narudzbe/utils/stock_palette.h"

namespace {
const QColor kRed(0xFF, 0x52, 0x52), kOrange(0xFF, 0xB7, 0x4D), kBlue(0x64, 0xB5, 0xF6), kTeal(0x1D, 0xE9, 0xB6),
    kPurple(0xB3, 0x88, 0xFF), kGrey(0xBD, 0xBD, 0xBD);
}

QColor StockPalette::classColor(const QString &classText)
{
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

QColor StockPalette::priorityColor(const std::optional<QString> &priorityText)
{
    const QString p = priorityText.value_or(QString()).toUpper();
    if (p == u"CRITICAL")
        return kRed;
    if (p == u"HIGH")
        return kOrange;
    if (p == u"MEDIUM")
        return kBlue;
    if (p == u"LOW")
        return kTeal;
    return kGrey;
}

QString StockPalette::priorityHr(const std::optional<QString> &priorityText)
{
    const QString p = priorityText.value_or(QString()).toUpper();
    if (p == u"CRITICAL")
        return QStringLiteral("Kritično");
    if (p == u"HIGH")
        return QStringLiteral("Visoko");
    if (p == u"MEDIUM")
        return QStringLiteral("Srednje");
    if (p == u"LOW")
        return QStringLiteral("Nisko");
    return QStringLiteral("-");
}
