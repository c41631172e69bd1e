/*
 * Copies the user service's JSON answer field by field into plain structs, with fallback texts for
 * the names, so that the screen itself reads no JSON.
 */
#include "admin/models/admin_dashboard.h"

namespace admin {

using tesmor::json::at;
using tesmor::json::recordInt;
using tesmor::json::recordText;
using tesmor::json::dateTimeOpt;

DashboardStats DashboardStats::fromJson(const Json &stats)
{
    DashboardStats s;
    s.users = recordInt(at(stats, "users"));
    s.logins = recordInt(at(stats, "logins"));
    s.logouts = recordInt(at(stats, "logouts"));
    // Keys count from 1 and slots from 0: "logins_day1" fills slot 0, "logins_day7" slot 6.
    for (int n = 1; n <= 7; ++n)
        s.loginsDay[size_t(n - 1)] = recordInt(at(stats, ("logins_day" + std::to_string(n)).c_str()));
    s.mostUsedModule = recordText(at(stats, "most_used_module"), QStringLiteral("-"));
    s.mostActiveUser = recordText(at(stats, "most_active_user"), QStringLiteral("-"));
    const Json &seg = at(stats, "most_docs_by_type_segmented");
    // Anything but an object leaves the list empty. A type whose own value is no object is still
    // listed, with no users under it.
    if (seg.is_object()) {
        for (auto it = seg.begin(); it != seg.end(); ++it) {
            TypeCounts t;
            t.type = QString::fromStdString(it.key());
            if (it.value().is_object())
                for (auto u = it.value().begin(); u != it.value().end(); ++u)
                    t.users.append({QString::fromStdString(u.key()), recordInt(u.value())});
            s.segmented.append(std::move(t));
        }
    }
    return s;
}

RecentActivity RecentActivity::fromJson(const Json &row)
{
    RecentActivity r;
    r.timestamp = recordText(at(row, "timestamp"));
    r.moment = dateTimeOpt(at(row, "timestamp"));
    r.user = recordText(at(row, "user"), QStringLiteral("Nepoznato"));
    r.type = recordText(at(row, "type"));
    return r;
}

} // namespace admin
