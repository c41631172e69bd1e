/*
 * Answers what is to order or urgent straight from the server's flags and totals, computing
 * nothing from suggested quantities or loaded rows.
 */
#include "core/stock/stock_to_order.h"

namespace stock_to_order {

bool isToOrder(const StockRow &row) { return row.reorderFlag; }

qint64 count(const StockKpis &kpis) { return kpis.needTotalLines; }

qint64 quantity(const StockKpis &kpis) { return kpis.needTotalQty; }

bool isUrgent(const StockRow &row) { return row.urgentFlag; }

qint64 urgentCount(const StockKpis &kpis) { return kpis.urgentLines; }

} // namespace stock_to_order
