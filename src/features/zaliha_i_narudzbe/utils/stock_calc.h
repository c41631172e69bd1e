#pragma once
// Display texts derived from a stock row: why it needs attention, the value
// of its suggested quantity, dates in the display form.
#include "core/stock/stock_models.h"
#include "features/zaliha_i_narudzbe/utils/stock_format.h"

#include <QString>
#include <optional>

class StockCalc
{
public:
    static QString reason(const StockRow &row);
    static QString suggestedValueText(const StockRow &row,
                                      const stock_format::NumberFormat &moneyFormat = stock_format::money);
    // "-" for none or blank; the trimmed text when it does not read.
    static QString hrDateFromIso(const std::optional<QString> &text,
                                 const QString &dateFormat = QStringLiteral("dd.MM.yyyy."));
};
