#pragma once
// A test server of one article's three requests (stats, day series, lines):
// answers the test sets, pages cut from a list of lines, failures on demand,
// and a gate that holds back the lines answer of one chosen sort until the
// test opens it (so an older answer can be made to arrive last without
// timing anything). Only the first request of that sort is held.
#include "features/sales/data/sales_api.h"
#include "support/test_env.h"

#include <mutex>
#include <set>
#include <string>
#include <utility>

struct ProductSalesFixture
{
    TestServer server;
    TestEnv env;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<SalesApi> api;

    std::mutex m;
    Json stats = Json{{"sku", "A-1"}, {"jmj", "KOM"}, {"total_qty", 12}, {"revenue", 120.5},
                      {"cost", 80}, {"profit", 40.5}};
    Json daily = Json::array();
    int totalLines = 0;
    std::set<std::string> failing; // "stats", "daily", "lines"
    std::string heldSort;          // "sortBy/sortDir" whose lines answer waits
    bool heldTaken = false;        // its first request has come (under m)
    Latch gate = server.latch();

    ProductSalesFixture()
    {
        auto ok = [](httplib::Response &res, const Json &data) {
            TestServer::json(res, Json{{"ok", true}, {"data", data}});
        };
        auto fail = [this](const char *what, httplib::Response &res) {
            std::lock_guard l(m);
            if (!failing.count(what))
                return false;
            TestServer::json(res, Json{{"ok", false}, {"error", "Baza nedostupna"}}, 500);
            return true;
        };
        server.get("/public/sales_product_stats.php", [this, ok, fail](const httplib::Request &, httplib::Response &res) {
            if (fail("stats", res))
                return;
            std::lock_guard l(m);
            ok(res, Json{{"stats", stats}});
        });
        server.get("/public/sales_product_daily.php", [this, ok, fail](const httplib::Request &, httplib::Response &res) {
            if (fail("daily", res))
                return;
            std::lock_guard l(m);
            ok(res, daily);
        });
        server.get("/public/sales_product_lines.php", [this, ok, fail](const httplib::Request &req, httplib::Response &res) {
            const std::string sort = req.get_param_value("sortBy") + "/" + req.get_param_value("sortDir");
            int total = 0;
            bool hold = false;
            {
                // The answer is the one of the moment the request came in.
                std::lock_guard l(m);
                total = totalLines;
                hold = sort == heldSort && !std::exchange(heldTaken, true);
            }
            if (hold)
                gate.wait();
            if (fail("lines", res))
                return;
            const int page = std::stoi(req.get_param_value("page"));
            Json items = Json::array();
            for (int i = (page - 1) * 20; i < std::min(total, page * 20); ++i)
                items.push_back(line(i, req.get_param_value("sortBy"), req.get_param_value("sortDir")));
            ok(res, Json{{"items", items}, {"page", page}, {"pageSize", 20}, {"total", total},
                         {"sortBy", req.get_param_value("sortBy")}, {"sortDir", req.get_param_value("sortDir")}});
        });
        client = env.client(server.baseUrl());
        api = std::make_unique<SalesApi>(*client);
    }
    ~ProductSalesFixture() { openGate(); }

    // Line i of the article; its document number carries the sort it was
    // asked for (1000 × i + 1 when ascending), so a test sees which answer won.
    static Json line(int i, const std::string &sortBy, const std::string &sortDir)
    {
        return Json{{"date", "2025-03-07"},
                    {"docNo", (sortDir == "asc" ? 1000 : 2000) * (i + 1) + (sortBy == "revenue" ? 1 : 0)},
                    {"sku", "A-1"},
                    {"quantity", 2},
                    {"revenue", 10},
                    {"costTotal", 6},
                    {"profitAmount", 4}};
    }

    void holdLines(const std::string &sortBy, const std::string &sortDir)
    {
        std::lock_guard l(m);
        heldSort = sortBy + "/" + sortDir;
        heldTaken = false;
        gate.close();
    }
    bool holding() const { return gate.held() > 0; }
    void openGate() { gate.open(); }
    void setFailing(std::set<std::string> what)
    {
        std::lock_guard l(m);
        failing = std::move(what);
    }
    void setDaily(Json d)
    {
        std::lock_guard l(m);
        daily = std::move(d);
    }
    void setStats(Json s)
    {
        std::lock_guard l(m);
        stats = std::move(s);
    }
    void setTotal(int n)
    {
        std::lock_guard l(m);
        totalLines = n;
    }

    // The requests made to one of the three paths, in order.
    std::vector<RecordedRequest> requestsTo(const std::string &path) const
    {
        std::vector<RecordedRequest> out;
        for (const RecordedRequest &r : server.requests())
            if (r.path == "/public/" + path)
                out.push_back(r);
        return out;
    }
    static std::string param(const RecordedRequest &r, const std::string &key)
    {
        const auto it = r.params.find(key);
        return it == r.params.end() ? std::string() : it->second;
    }
    // The query of a request as sent, in order ("sku=A-1&from=...").
    static std::string queryOf(const RecordedRequest &r)
    {
        const auto q = r.target.find('?');
        return q == std::string::npos ? std::string() : r.target.substr(q + 1);
    }
};

// Days 1..n of March 2025 with the given quantities and unit prices.
inline Json productDays(const std::vector<double> &qty, const std::vector<Json> &mpcUnit = {})
{
    Json days = Json::array();
    for (size_t i = 0; i < qty.size(); ++i) {
        Json d{{"date", QStringLiteral("2025-03-%1").arg(i + 1, 2, 10, QLatin1Char('0')).toStdString()},
               {"qty", qty[i]},
               {"revenue", qty[i] * 10},
               {"cost", qty[i] * 6},
               {"profit", qty[i] * 4}};
        if (i < mpcUnit.size())
            d["mpc_unit"] = mpcUnit[i];
        days.push_back(d);
    }
    return days;
}
