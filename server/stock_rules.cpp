/*
 * Joins the header's SQL conditions into a critical-A filter and a count of articles to order per
 * class.
 */
#include "stock_rules.h"

namespace stock_rules {

std::string criticalA() { return std::string("f.class_abc = 'A' AND ") + kToOrder + " AND " + kUrgent; }

Json needByClass(Db &db)
{
    Json byClass = Json::object();
    // GROUP BY gives no row for a class without matches, so each starts at 0.
    for (const char *c : {"A", "B", "C", "D", "E"})
        byClass[c] = 0;
    for (const auto &r : db.query(std::string("SELECT f.class_abc AS class_abc, COUNT(*) AS n FROM stock_figures f "
                                              "WHERE ") +
                                  kToOrder + " AND f.class_abc IN ('A', 'B', 'C', 'D', 'E') GROUP BY f.class_abc"))
        byClass[r.at("class_abc").get<std::string>()] = r.at("n");
    return byClass;
}

} // namespace stock_rules
