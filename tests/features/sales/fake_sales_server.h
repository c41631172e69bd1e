/*
 * Answers the sales client's HTTP requests from fields that a test sets beforehand or changes
 * between requests. The constructor registers one handler per endpoint; handlers read the shared
 * fields under `m`, apart from the atomic switches, and some build fixed answers without them.
 * Tests change the plain fields through `with()`. A held request waits on a latch without holding
 * `m`, so other requests go on being answered meanwhile. A successful finalize alters the
 * fingerprint that the meta endpoint reports, which links the import half to the analysis half.
 */
#pragma once
#include <atomic>
// A retail-sales server in the test process: the analysis endpoints and the
// import protocol, with switches for the cases the tests need (a failing
// data stamp, a list request held back until released, refused chunks).
#include "support/test_env.h"

#include <mutex>
#include <optional>
#include <set>
#include <string>

struct FakeSalesServer
{
    // Declared before the latches, because their initialisers call `server.latch()` and members
    // are built in order of declaration.
    TestServer server;
    std::mutex m;

    std::string fingerprint = "fp-1";
    bool metaFails = false;
    double totalQuantity = 5;
    std::string listError; // non-empty: the list answers 500 with it
    // A list request with this query waits until `releaseHeld()`.
    std::optional<std::string> holdQuery;
    Latch listGate = server.latch();
    Json exportItems = Json::array();
    // The most lines the server hands out per export page, whatever was
    // asked (the real server's is 50,000), and an export page held back
    // until `releaseHeld()`.
    size_t exportPageCap = 50000;
    std::optional<int> holdExportPage;
    Json importsList = Json::array();
    // Import protocol.
    Json finalizeStats = Json{{"period_from", "2025-02-03"}, {"period_to", "2025-02-09"}, {"line_count", 3}};
    // Its length also supplies the import id, so clearing it between imports makes the ids start
    // at 1 again.
    std::vector<std::string> uploadedFiles; // in order of their start
    std::vector<std::string> uploadedHashes;
    // Atomic because the delete handler reads it without taking `m`; a test can switch it
    // directly.
    std::atomic<bool> deleteRefused{false}; // the deletion of an import answers 403
    // The finalize waits on this latch while `holdFinalize` is set, then
    // answers `finalizeError` (500) when it is not empty.
    std::atomic<bool> holdFinalize{false};
    // Separate from `listGate`: `releaseHeld()` does not open this one, so a test holding the
    // finalize opens it itself.
    Latch finalizeGate = server.latch();
    std::string finalizeError;
    // A refusal the start or the finalize answers: the path's last part
    // ("sales_import_start.php"), the status and the text.
    std::string refusingPath;
    int refusalStatus = 403;
    std::string refusalText;

    FakeSalesServer()
    {
        server.get("/public/sales_meta.php", [this](const httplib::Request &, httplib::Response &res) {
            std::lock_guard l(m);
            if (metaFails)
                return TestServer::json(res, Json{{"error", "meta down"}}, 500);
            TestServer::json(res, Json{{"ok", true}, {"data", {{"fingerprint", fingerprint}, {"total_lines", 10}}}});
        });
        // The requested dates are echoed as the range of the statistics, so a test can see which
        // period an answer belongs to.
        server.get("/public/sales_stats.php", [this](const httplib::Request &req, httplib::Response &res) {
            std::lock_guard l(m);
            TestServer::json(res, Json{{"ok", true},
                                       {"data",
                                        {{"stats",
                                          {{"totalQuantity", totalQuantity},
                                           {"dayCount", 3},
                                           {"dateFrom", req.get_param_value("from")},
                                           {"dateTo", req.get_param_value("to")}}}}}});
        });
        server.get("/public/sales_daily.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}, {"data", Json::array({{{"date", "2025-01-02"}, {"quantity", 4}}})}});
        });
        // The metric becomes part of the first name, showing which request was answered. The
        // second row has no `value` and the first no `jmj`, so the reader meets both fields
        // absent.
        server.get("/public/sales_top.php", [](const httplib::Request &req, httplib::Response &res) {
            const std::string metric = req.get_param_value("metric");
            TestServer::json(res, Json{{"ok", true},
                                       {"data", Json::array({{{"sku", "T1"}, {"name", "Top " + metric}, {"value", 9}},
                                                             {{"sku", "T2"}, {"name", "Drugi"}, {"jmj", "M"}}})}});
        });
        server.get("/public/sales_list.php", [this](const httplib::Request &req, httplib::Response &res) {
            const std::string q = req.get_param_value("q");
            const bool exporting = req.get_param_value("export") == "1";
            // `std::stoi` throws on an empty text, so a request to this endpoint must carry a page
            // number, exports included.
            const int page = std::stoi(req.get_param_value("page"));
            bool hold = false;
            {
                std::lock_guard l(m);
                // An export is matched by page alone and a normal list by query alone. An unset
                // `holdExportPage` equals no page, so nothing is held by default.
                hold = exporting ? holdExportPage == page : holdQuery && q == *holdQuery;
            }
            // The wait comes after the lock is released; waiting under `m` would block the other
            // handlers and `with()`, and the test could not change anything while the request is
            // held.
            if (hold)
                listGate.wait();
            {
                // The state is read again after the wait, so an error or export items set while
                // the request was held do affect its answer.
                std::unique_lock l(m);
                if (!listError.empty())
                    return TestServer::json(res, Json{{"error", listError}}, 500);
                if (exporting) {
                    const size_t asked = std::stoul(req.get_param_value("pageSize"));
                    // The offset uses the capped size, not the one asked for. With 5 items, a cap
                    // of 2 and 3 asked, page 2 holds items 2 and 3, page 3 holds item 4, and page
                    // 4 is empty, while `total` stays 5.
                    const size_t size = std::min(asked, exportPageCap);
                    Json items = Json::array();
                    for (size_t i = size_t(page - 1) * size; i < exportItems.size() && items.size() < size; ++i)
                        items.push_back(exportItems[i]);
                    return TestServer::json(
                        res, Json{{"ok", true}, {"data", {{"items", items}, {"total", exportItems.size()}}}});
                }
            }
            // The product name carries the query, so a test can tell a late answer from a current
            // one. The total of 25 with a single row suggests further pages without building them.
            Json item{{"date", "2025-01-02"}, {"sku", "S1"}, {"productName", "q:" + q}, {"jmj", "KOM"}, {"quantity", 2}};
            TestServer::json(res, Json{{"ok", true},
                                       {"data",
                                        {{"items", Json::array({item})},
                                         {"page", std::stoi(req.get_param_value("page"))},
                                         {"total", 25}}}});
        });
        server.get("/public/sales_import_list.php", [this](const httplib::Request &, httplib::Response &res) {
            std::lock_guard l(m);
            TestServer::json(res, Json{{"ok", true}, {"data", {{"items", importsList}}}});
        });
        server.post("/public/sales_import_start.php", [this](const httplib::Request &req, httplib::Response &res) {
            const Json body = TestServer::bodyJson(req);
            std::lock_guard l(m);
            // Refused before anything is recorded, so `uploadedFiles` and `uploadedHashes` hold
            // accepted starts only and stay the same length.
            if (refusingPath == "sales_import_start.php")
                return TestServer::json(res, Json{{"ok", false}, {"error", refusalText}}, refusalStatus);
            uploadedFiles.push_back(body.value("filename", ""));
            uploadedHashes.push_back(body.value("file_sha256", ""));
            TestServer::json(res, Json{{"ok", true}, {"data", {{"import_id", int(uploadedFiles.size())}}}});
        });
        // Reports as many inserted lines as the chunk contains and stores nothing; the line count
        // in the finalize answer comes from `finalizeStats` instead.
        server.post("/public/sales_upsert_lines.php", [](const httplib::Request &req, httplib::Response &res) {
            const Json body = TestServer::bodyJson(req);
            TestServer::json(res, Json{{"ok", true}, {"data", {{"inserted", body["records"].size()}}}});
        });
        server.get("/public/sales_import_finalize.php", [this](const httplib::Request &, httplib::Response &res) {
            // Waits before locking, for the same reason as the list. An error set during the wait
            // still applies, and `finalizeError` takes precedence over a refusal.
            if (holdFinalize)
                finalizeGate.wait();
            std::lock_guard l(m);
            if (!finalizeError.empty())
                return TestServer::json(res, Json{{"ok", false}, {"error", finalizeError}}, 500);
            if (refusingPath == "sales_import_finalize.php")
                return TestServer::json(res, Json{{"ok", false}, {"error", refusalText}}, refusalStatus);
            fingerprint += "+"; // every import changes the data stamp
            TestServer::json(res, Json{{"ok", true}, {"data", {{"stats", finalizeStats}}}});
        });
        // A successful deletion leaves `importsList` as it is; a test that expects the row to
        // vanish must change the list itself.
        server.del("/public/sales_import_delete.php", [this](const httplib::Request &, httplib::Response &res) {
            if (deleteRefused)
                return TestServer::json(res, Json{{"ok", false}, {"error", "Nemate ovlasti za ovu radnju"}}, 403);
            TestServer::json(res, Json{{"ok", true}});
        });
    }

    void releaseHeld() { listGate.open(); }
    // `f` must not call `with()` again or wait for an answer whose handler needs `m`: the mutex is
    // not recursive, and either would deadlock.
    template <typename F> void with(F f)
    {
        std::lock_guard l(m);
        f();
    }
    // Requests to `path` ("/public/sales_list.php"), in order.
    std::vector<RecordedRequest> requestsTo(const std::string &path) const
    {
        std::vector<RecordedRequest> out;
        for (const RecordedRequest &r : server.requests())
            if (r.path == path)
                out.push_back(r);
        return out;
    }
    // Gives the order of calls across endpoints, for checking a sequence such as start, upsert,
    // finalize.
    std::vector<std::string> paths() const
    {
        std::vector<std::string> out;
        for (const RecordedRequest &r : server.requests())
            out.push_back(r.path);
        return out;
    }
    // The body runs before the members are destroyed, so a list request still waiting is let go
    // while the latch and the server exist.
    ~FakeSalesServer() { releaseHeld(); }
};
