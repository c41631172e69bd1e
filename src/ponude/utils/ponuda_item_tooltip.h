#pragma once
#include <QString>

class PonudaStavka;

namespace ponude {

// Every figure of one offer item as the item table's row tooltip shows it:
// 19 lines, each ended by a line break, amounts in the price format.
QString _buildTooltipMessage(const PonudaStavka &s);

} // namespace ponude
