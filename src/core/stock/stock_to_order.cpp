#include "core/stock/stock_to_order.h"

namespace stock_to_order {

bool isToOrder(const StockRow &row) { return row.reorderFlag; }

qint64 count(const StockKpis &kpis) { return kpis.needTotalLines; }

} // namespace stock_to_order
