#pragma once
// "Za naručiti", one meaning wherever the words stand: the dashboard's tile,
// the stock overview's strip and header, the quick order's summary, and what
// the "Za naručiti" filters, badges and table pills mark. An article is to be
// ordered when the server flags it for reordering ("reorder_flag": it has
// demand, and its stock is gone or covers fewer days than its class allows);
// a suggested quantity alone ("Predloženo") does not make it one. The count
// is the server's, over every article: "need_total_lines" of the stock
// figures, which the server counts by the rule its "only_reorder" filter and
// the dashboard's "need_total_lines" use, never a count of a loaded page.
#include "core/stock/stock_models.h"

namespace stock_to_order {

bool isToOrder(const StockRow &row);
qint64 count(const StockKpis &kpis);
// The suggested quantities of the articles `count` counts ("Predložene
// količine" beside "Ukupno artikala za naručiti"), never of every article
// with a suggestion.
qint64 quantity(const StockKpis &kpis);

// "Hitno" beside "Za naručiti": an article marked urgent (the "HITNO" badge
// and pill, what the "Hitno" filter lists), counted by the server over the
// whole stock like the articles to order.
bool isUrgent(const StockRow &row);
qint64 urgentCount(const StockKpis &kpis);

} // namespace stock_to_order
