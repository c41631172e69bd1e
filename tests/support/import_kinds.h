#pragma once
// What the import tests of the stand-in server share: plain HTTP requests as
// the clients send them, files of lines and receipts, and the one table of
// the kinds of import (importKinds, Upload) that every test of a rule the
// kinds share draws its rows from, so that a rule written once on the server
// is tried on each kind.
#include "support/demo_answer.h"
#include "support/demo_db.h"
#include "support/demo_server.h"
#include "support/held_request.h"

// QCOMPARE of two Json values weighs every QTest::toString overload, qfloat16
// included: the type must be complete.
#include <QDate>
#include <QFile>
#include <QFloat16>
#include <QTemporaryDir>
#include <QTest>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace import_kinds {

using Json = nlohmann::ordered_json;
using Answer = DemoAnswer;

inline Answer post(httplib::Client &c, const std::string &path, const std::string &body)
{
    return answerOf(c.Post(("/public" + path).c_str(), body, "application/json"));
}

inline Answer get(httplib::Client &c, const std::string &path)
{
    return answerOf(c.Get(("/public" + path).c_str()));
}

inline std::string sha(char c) { return std::string(64, c); }

// ---- the retail and the wholesale import

// `count` lines of `year`, each of quantity 1 and revenue 2.5, from `first` on.
inline Json linesOf(int year, int first, int count)
{
    Json lines = Json::array();
    for (int i = first; i < first + count; ++i) {
        char date[40]; // room for any int the format could print
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, 1 + i % 12, 1 + i % 28);
        lines.push_back(Json{{"date", date},
                             {"docNo", 1 + i / 4},
                             {"docNoLabel", "D-" + std::to_string(1 + i / 4)},
                             {"sku", "T-" + std::to_string(i % 50)},
                             {"productName", "Kabel Ž " + std::to_string(i % 50)},
                             {"customerCode", "K" + std::to_string(i % 7)},
                             {"customerName", "Kupac d.o.o."},
                             {"quantity", 1.0},
                             {"revenue", 2.5},
                             {"baseAmount", 2.0}});
    }
    return lines;
}

inline std::string chunkBody(long long importId, const Json &records)
{
    return Json{{"import_id", importId}, {"filename", "promet.csv"}, {"records", records}}.dump();
}

// One import of a line file through `kind`'s routes: start, the chunks,
// finalize. Answers the import's id, or 0 when a request failed.
inline long long importLines(httplib::Client &c, const std::string &kind, const std::string &digest,
                      const std::vector<Json> &chunks)
{
    const Answer start =
        post(c, "/" + kind + "_import_start.php", Json{{"filename", "promet.csv"}, {"file_sha256", digest}}.dump());
    if (start.status != 200)
        return 0;
    const long long id = start.body["data"]["import_id"].get<long long>();
    for (const Json &records : chunks)
        if (post(c, "/" + kind + "_upsert_lines.php", chunkBody(id, records)).status != 200)
            return 0;
    return get(c, "/" + kind + "_import_finalize.php?import_id=" + std::to_string(id)).status == 200 ? id : 0;
}

// A client of `server` carrying the session `cookie`: the same session, whose
// imports are its own, after the server is started again.
inline std::unique_ptr<httplib::Client> sessionClient(const DemoServer &server, const std::string &cookie)
{
    auto c = std::make_unique<httplib::Client>("127.0.0.1", server.port());
    c->set_read_timeout(20, 0);
    c->set_default_headers({{"Authorization", "Bearer srv-token"}, {"Cookie", cookie}});
    return c;
}

// The finished imports of `digest` as the import list shows them.
inline std::vector<Json> listed(httplib::Client &c, const std::string &kind, const std::string &digest)
{
    std::vector<Json> out;
    const Answer list = get(c, "/" + kind + "_import_list.php?limit=500");
    for (const Json &i : list.body["data"]["items"])
        if (i["doc_sha256"] == digest)
            out.push_back(i);
    return out;
}

inline Json statsOf(httplib::Client &c, const std::string &kind, int year)
{
    const std::string y = std::to_string(year);
    return get(c, "/" + kind + "_stats.php?from=" + y + "-01-01&to=" + y + "-12-31").body["data"]["stats"];
}

// ---- goods receipts

inline Json receiptRowsOf(int year, int first, int count)
{
    Json rows = Json::array();
    for (int i = first; i < first + count; ++i) {
        char date[40]; // room for any int the format could print
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, 1 + i % 12, 1 + i % 28);
        rows.push_back(Json{{"doc_no", 1 + i / 10},
                            {"doc_date", date},
                            {"supplier", "Dobavljač " + std::to_string(i % 3) + " d.o.o."},
                            {"supplier_oib", nullptr},
                            {"supplier_mjesto", "Zagreb"},
                            {"sku", "P-" + std::to_string(i % 40)},
                            {"naziv", "Artikl"},
                            {"jmj", "KOM"},
                            {"kolicina", 2.0},
                            {"nabavna", 1.5},
                            {"mpc", 3.0},
                            {"line_value", nullptr}});
    }
    return rows;
}

// A receipts chunk; `offset`, when given, is its first row's place in the file.
inline std::string receiptChunk(const std::string &digest, bool first, bool last, const Json &rows,
                         std::optional<long long> offset = std::nullopt)
{
    Json chunk{{"is_first", first}, {"is_last", last}};
    if (offset)
        chunk["offset"] = *offset;
    return Json{{"file",
                 {{"filename", "primka.xls"}, {"sha256", digest}, {"source", "manual"}, {"note", nullptr},
                  {"imported_by", nullptr}}},
                {"chunk", chunk},
                {"rows", rows}}
        .dump();
}

inline bool importReceipts(httplib::Client &c, const std::string &digest, const std::vector<Json> &chunks)
{
    for (size_t i = 0; i < chunks.size(); ++i)
        if (const Answer a =
                post(c, "/primke_upload_chunk.php", receiptChunk(digest, i == 0, i + 1 == chunks.size(), chunks[i]));
            a.status != 200) {
            qWarning() << "chunk" << i << "answered" << a.status << a.body.dump().c_str();
            return false;
        }
    return true;
}

// The listed imports of the receipts file `digest`.
inline std::vector<Json> listedReceipts(httplib::Client &c, const std::string &digest)
{
    std::vector<Json> out;
    const Answer list = get(c, "/primke_imports.php?limit=500");
    for (const Json &i : list.body["data"])
        if (i["sha256"] == digest)
            out.push_back(i);
    return out;
}

// A digest no other test uses.
inline std::string freshDigest()
{
    static int n = 0x49000;
    char digest[80]; // room for any int the format could print
    std::snprintf(digest, sizeof digest, "%064x", ++n);
    return digest;
}

// A line chunk that names its first line's place in the file.
inline std::string chunkAt(long long importId, long long offset, const Json &records)
{
    return Json{{"import_id", importId}, {"offset", offset}, {"filename", "promet.csv"}, {"records", records}}.dump();
}

// The stored lines of the finished import of `digest` (its receipts' rows for "primke").
inline long long storedLinesOf(httplib::Client &c, const std::string &kind, const std::string &digest)
{
    if (kind == "primke") {
        const auto imports = listedReceipts(c, digest);
        return imports.empty() ? 0 : imports.front()["stavke_count"].get<long long>();
    }
    const auto imports = listed(c, kind, digest);
    return imports.empty() ? 0 : imports.front()["line_count"].get<long long>();
}

inline bool contains(const Answer &a, const char *text)
{
    return a.body.is_object() && a.body.value("error", Json("")).get<std::string>().find(text) != std::string::npos;
}

// The session cookie of `user`, signed in once.
inline std::string cookieOf(DemoServer &server, const char *user)
{
    auto c = server.http();
    const std::string body = std::string(R"({"username":")") + user + R"(","password":"demo-pass"})";
    const auto res = c->Post("/public/auth/login.php", body, "application/json");
    const std::string cookie = res ? res->get_header_value("Set-Cookie") : std::string();
    return cookie.substr(0, cookie.find(';'));
}

// A client of `server` (as it runs now) that sends `cookie`.
inline std::unique_ptr<httplib::Client> withCookie(DemoServer &server, const std::string &cookie)
{
    auto c = server.http();
    c->set_default_headers({{"Authorization", "Bearer srv-token"}, {"Cookie", cookie}});
    return c;
}

// A month no other test uses ("2090-01", "2090-02", ...).
inline std::string freshMonth()
{
    static int n = 0;
    char month[40]; // room for any int the format could print
    std::snprintf(month, sizeof month, "%04d-%02d", 2090 + n / 12, 1 + n % 12);
    ++n;
    return month;
}

// `docs` documents of `kind` in `month` from number `first` on, two lines
// each of quantity `qty` (and amounts to match: none when 0).
inline Json documentsOf(const std::string &kind, const std::string &month, int first, int docs, double qty = 1.0)
{
    Json lines = Json::array();
    for (int d = first; d < first + docs; ++d) {
        const std::string date = month + "-" + (d % 28 < 9 ? "0" : "") + std::to_string(1 + d % 28);
        for (int l = 0; l < 2; ++l) {
            if (kind == "primke")
                lines.push_back(Json{{"doc_no", 500 + d}, {"doc_date", date}, {"supplier", "Dobavljač Z d.o.o."},
                                     {"sku", "Z-" + std::to_string(l)}, {"naziv", "Artikl"}, {"kolicina", qty},
                                     {"nabavna", 2.0}, {"mpc", 3.0}, {"line_value", qty * 2.0}});
            else
                lines.push_back(Json{{"date", date}, {"docNo", 500 + d}, {"docNoLabel", "R-" + std::to_string(500 + d)},
                                     {"sku", "Z-" + std::to_string(l)}, {"productName", "Artikl"},
                                     {"customerCode", "K1"}, {"customerName", "Kupac"}, {"quantity", qty},
                                     {"revenue", qty * 2.0}, {"baseAmount", qty * 1.6}, {"vatAmount", qty * 0.4}});
        }
    }
    return lines;
}

// One file, named `name`, imported by `c` in one chunk: the answer of its
// last request (the finalize, or the receipts' only chunk).
inline Answer importFile(httplib::Client &c, const std::string &kind, const std::string &digest, const std::string &name,
                  const Json &lines)
{
    if (kind == "primke")
        return post(c, "/primke_upload_chunk.php",
                    Json{{"file", {{"filename", name}, {"sha256", digest}, {"source", "manual"}, {"note", nullptr}}},
                         {"chunk", {{"is_first", true}, {"is_last", true}, {"offset", 0}}},
                         {"rows", lines}}
                        .dump());
    const Answer start = post(c, "/" + kind + "_import_start.php", Json{{"filename", name}, {"file_sha256", digest}}.dump());
    if (start.status != 200)
        return start;
    const long long id = start.body["data"]["import_id"].get<long long>();
    if (const Answer chunk = post(c, "/" + kind + "_upsert_lines.php", chunkAt(id, 0, lines)); chunk.status != 200)
        return chunk;
    return get(c, "/" + kind + "_import_finalize.php?import_id=" + std::to_string(id));
}

// What a month shows of `kind`: its documents, quantity and revenue (the
// receipts' value), as "documents|quantity|revenue".
inline std::string figuresOf(DemoServer &server, httplib::Client &c, const std::string &kind, const std::string &month)
{
    if (kind == "primke") {
        DemoDb db(server.dbPath().toStdString());
        // Seen as the server sees it: neither deleted nor of a file still
        // moving in, nor replaced by a complete file.
        const std::string live = " FROM primke_lines WHERE deleted_at IS NULL AND doc_date LIKE '" + month +
                                 "-%' AND file_id IN (SELECT id FROM primke_files WHERE complete = 1) AND (replaced_by "
                                 "IS NULL OR replaced_by NOT IN (SELECT id FROM primke_files WHERE complete = 1))";
        return std::to_string(db.number("SELECT COUNT(DISTINCT doc_no || '|' || doc_date)" + live)) + "|" +
               std::to_string(db.number("SELECT CAST(COALESCE(SUM(kolicina), 0) AS INTEGER)" + live)) + "|" +
               std::to_string(db.number("SELECT CAST(COALESCE(SUM(line_value), 0) AS INTEGER)" + live));
    }
    const Json s =
        get(c, "/" + kind + "_stats.php?from=" + month + "-01&to=" + month + "-28").body["data"]["stats"];
    return std::to_string(s["transactionCount"].get<long long>()) + "|" +
           std::to_string((long long)s["totalQuantity"].get<double>()) + "|" +
           std::to_string((long long)s["totalRevenue"].get<double>());
}

inline std::string errorOf(const Answer &a)
{
    return a.body.is_object() ? a.body.value("error", Json("")).get<std::string>() : std::string();
}

// The day the finished import of `digest` was made, as a refusal names it ("dd.MM.yyyy.").
inline std::string importedOn(httplib::Client &c, const std::string &kind, const std::string &digest)
{
    const auto imports = kind == "primke" ? listedReceipts(c, digest) : listed(c, kind, digest);
    if (imports.empty())
        return "?";
    const std::string at = imports.front()[kind == "primke" ? "imported_at" : "uploaded_at_utc"].get<std::string>();
    return QDate::fromString(QString::fromStdString(at.substr(0, 10)), Qt::ISODate)
        .toString(QStringLiteral("dd.MM.yyyy."))
        .toStdString();
}

// A finalize that the server holds at its point `name` (--test-pauses in
// `pauses`), sent as a GET of `path`, or any request that finalizes (the
// receipts' last chunk).
class HeldFinalize : public HeldRequest<Answer>
{
public:
    HeldFinalize(const QTemporaryDir &pauses, const std::string &name, httplib::Client &c, const std::string &path)
        : HeldRequest(pauses, name, [&c, path] { return get(c, path); })
    {
    }
    using HeldRequest::HeldRequest;
};

// ---- every kind of import, one table

// The three kinds of import. A test of a rule the kinds share takes its rows
// from here, so that a rule written once on the server is tried on each.
inline const std::vector<std::string> &importKinds()
{
    static const std::vector<std::string> kinds{"sales", "wholesale", "primke"};
    return kinds;
}

// The column "kind", a row of each kind.
inline void addKindRows()
{
    QTest::addColumn<QString>("kind");
    for (const std::string &k : importKinds())
        QTest::newRow(k.c_str()) << QString::fromStdString(k);
}

// The finished imports of `digest` as `kind`'s import list shows them.
inline std::vector<Json> listedOf(httplib::Client &c, const std::string &kind, const std::string &digest)
{
    return kind == "primke" ? listedReceipts(c, digest) : listed(c, kind, digest);
}

// One file's upload through `kind`'s routes as its client sends it: a
// retail or wholesale upload is begun by its start and first chunk and
// finished by its finalize; a receipts upload is begun by its first chunk
// and finished by its last (here one of no rows).
class Upload
{
public:
    explicit Upload(std::string kind, std::string name = "datoteka.csv", std::string digest = freshDigest(),
                    Json shortDocuments = Json())
        : m_kind(std::move(kind)), m_name(std::move(name)), m_digest(std::move(digest)),
          m_short(std::move(shortDocuments))
    {
    }
    // The lines the client's reader left out of the file, told with its start.
    Upload &leftOut(long long lines)
    {
        m_leftOut = lines;
        return *this;
    }
    // The answer of its last request.
    Answer begin(httplib::Client &c, const Json &lines)
    {
        if (m_kind == "primke") {
            const Answer a = post(c, "/primke_upload_chunk.php", receiptsBody(lines, true, false, 0));
            if (a.status == 200)
                m_id = a.body["file_id"].get<long long>();
            m_sent += (long long)lines.size();
            return a;
        }
        Json start{{"filename", m_name}, {"file_sha256", m_digest}};
        if (!m_short.is_null())
            start["short_documents"] = m_short;
        if (m_leftOut)
            start["left_out_lines"] = m_leftOut;
        const Answer started = post(c, "/" + m_kind + "_import_start.php", start.dump());
        if (started.status != 200)
            return started;
        m_id = started.body["data"]["import_id"].get<long long>();
        return add(c, lines);
    }
    Answer add(httplib::Client &c, const Json &lines)
    {
        const long long at = m_sent;
        m_sent += (long long)lines.size();
        if (m_kind == "primke")
            return post(c, "/primke_upload_chunk.php", receiptsBody(lines, false, false, at));
        return post(c, "/" + m_kind + "_upsert_lines.php", chunkAt(m_id, at, lines));
    }
    Answer finish(httplib::Client &c) const
    {
        if (m_kind == "primke")
            return post(c, "/primke_upload_chunk.php", receiptsBody(Json::array(), false, true, m_sent));
        return get(c, "/" + m_kind + "_import_finalize.php?import_id=" + std::to_string(m_id));
    }
    // Taken back as unfinished.
    Answer discard(httplib::Client &c) const
    {
        if (m_kind == "primke")
            return answerOf(c.Delete("/public/primke_upload_discard.php", Json{{"file_id", m_id}}.dump(),
                                     "application/json"));
        return answerOf(c.Delete("/public/" + m_kind + "_import_discard.php", Json{{"import_id", m_id}}.dump(),
                                 "application/json"));
    }
    long long id() const { return m_id; }
    const std::string &digest() const { return m_digest; }
    // Where the server holds its finalize for a test: "marking", "finalize"
    // (before its switch) or "joins" (a finalize asked while it runs).
    std::string point(const std::string &name) const
    {
        const std::string id = std::to_string(m_id);
        return name == "joins" ? m_kind + "_" + id + "_joins" : m_kind + "_" + name + "_" + id;
    }

private:
    std::string receiptsBody(const Json &rows, bool first, bool last, long long offset) const
    {
        Json file{{"filename", m_name}, {"sha256", m_digest}, {"source", "manual"}, {"note", nullptr}};
        if (!m_short.is_null())
            file["short_documents"] = m_short;
        if (m_leftOut)
            file["left_out_lines"] = m_leftOut;
        return Json{{"file", file}, {"chunk", {{"is_first", first}, {"is_last", last}, {"offset", offset}}}, {"rows", rows}}
            .dump();
    }
    std::string m_kind, m_name, m_digest;
    Json m_short;
    long long m_id = 0, m_sent = 0, m_leftOut = 0;
};

// The route that lists `kind`'s unfinished imports.
inline std::string unfinishedRoute(const std::string &kind)
{
    return kind == "primke" ? "/primke_uploads_unfinished.php" : "/" + kind + "_import_unfinished.php";
}

// Lines in a file of the point `name` under `pauses`: how many requests reached it.
inline int reachedCount(const QTemporaryDir &pauses, const std::string &name)
{
    QFile f(pauses.filePath(QString::fromStdString(name) + QStringLiteral(".reached")));
    return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
}

} // namespace import_kinds
