/*
 * Derives short display texts from stock values and keeps no state between calls. Each method
 * falls back to a dash when it has nothing to show, and a date that cannot be read is shown as it
 * came.
 */
#include "features/zaliha_i_narudzbe/utils/stock_calc.h"
#include "utils/text_utils.h"

#include <QDateTime>

// The first matching rule wins, so their order is the ranking: stock 3 with a low limit of 5 and a
// target of 10 is "NISKO", although it is below the target too.
QString StockCalc::reason(const StockRow &row)
{
    std::optional<double> cover;
    // Days the stock lasts; the check on sales keeps out a division by zero. Stock 12 at 2 a day
    // gives 6, which is under the limit of 7 below.
    if (row.wcStock && row.avgDailySales > 0)
        cover = *row.wcStock / row.avgDailySales;
    if (!row.wcStock || *row.wcStock <= 0)
        return QStringLiteral("NEMA ZALIHE");
    const double stock = *row.wcStock;
    if (row.wcLowStockAmount && stock <= *row.wcLowStockAmount)
        return QStringLiteral("NISKO");
    if (row.targetStock && stock < double(*row.targetStock))
        return QStringLiteral("ISPOD CILJA");
    if (cover && *cover < 7)
        return QStringLiteral("BRZO SE TROŠI");
    if (row.suggestedQty.value_or(0) >= 1)
        return QStringLiteral("PREDLOŽENO");
    return QStringLiteral("—");
}

QString StockCalc::suggestedValueText(const StockRow &row, const stock_format::NumberFormat &moneyFormat)
{
    const qint64 qty = std::max<qint64>(0, row.suggestedQty.value_or(0));
    if (qty == 0)
        return QStringLiteral("-");
    // Only a missing lastNabavna falls back to lastMpc; one of 0 is used and gives a value of 0.
    const std::optional<double> price = row.lastNabavna ? row.lastNabavna : row.lastMpc;
    if (!price)
        return QStringLiteral("-");
    return moneyFormat(*price * double(qty));
}

QString StockCalc::hrDateFromIso(const std::optional<QString> &text, const QString &dateFormat)
{
    if (!text || tesmor::isBlank(*text))
        return QStringLiteral("-");
    const QString trimmed = tesmor::trim(*text);
    QString iso = trimmed;
    // A bare date of ten characters gets midnight, and a blank between date and time becomes "T",
    // so that both forms parse as an ISO date-time.
    if (iso.size() == 10)
        iso += QStringLiteral("T00:00:00");
    else if (const int blank = int(iso.indexOf(u' ')); blank >= 0)
        iso[blank] = u'T';
    const QDateTime dt = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!dt.isValid())
        return trimmed;
    return dt.toString(dateFormat);
}
