#pragma once
// What the stock figures mean, for every route that counts, filters or
// sorts them, so that an article counts alike on every screen. The SQL
// names stock_figures "f".
#include "server.h"

#include <string>

namespace stock_rules {

// An article to order ("Za naručiti"): flagged for reordering by the
// re-computation job (it has demand, and its stock is gone or covers fewer
// days than its class allows). The dashboard's stock counts, the stock
// figures' "need_*" counts and the stock list's "only_reorder" filter all
// count by it, so the dashboard's tile, the stock overview and the quick
// order show one figure.
constexpr const char *kToOrder = "f.reorder_flag = 1";

// An urgent article (the "HITNO" mark, the "Hitno" filter and count): the
// job found it with demand and no stock or less than a day's cover.
constexpr const char *kUrgent = "f.urgent_flag = 1";

// The critical class A ("Kritično (A)"): the urgent articles of class A to
// order, the rows the quick order lists when the dashboard opens it with its
// critical-A preset (class "A", "Za naručiti" and "Hitno").
std::string criticalA();

// The priorities by importance: CRITICAL highest, one the job never wrote
// lowest; sorting "desc" lists the most urgent first.
constexpr const char *kPriorityRank = "CASE f.priority WHEN 'CRITICAL' THEN 3 WHEN 'HIGH' THEN 2 "
                                      "WHEN 'MEDIUM' THEN 1 WHEN 'LOW' THEN 0 ELSE -1 END";

// The articles to order per class, exactly "A" to "E" (0 where none): the
// stock overview's "Treba dopunu" cards and the dashboard's "need_by_class".
Json needByClass(Db &db);

} // namespace stock_rules
