// "/versions/*": published application versions and their installers. The
// installers live in a folder next to the database and are served without a
// token (like any download host); each gets its SHA-256 published.
#include "server.h"

#include <cctype>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

fs::path installerFolder(const ServerConfig &cfg)
{
    return fs::absolute(cfg.dbPath).parent_path() / "installers";
}

// Letters, digits, "." and "-" only: the text may name a file.
std::string safeToken(const std::string &text, size_t max)
{
    std::string out;
    for (char c : text)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-')
            out += c;
    while (!out.empty() && out.front() == '.')
        out.erase(0, 1);
    return out.substr(0, max);
}

Json optionalText(const Json &body, const char *key)
{
    const Json v = body.value(key, Json());
    return v.is_string() && !v.get<std::string>().empty() ? v : Json();
}

// A version's texts within the versions form's limits: false (and the
// refusal, by the field's label and limit) for the first that is not.
bool versionTextsRead(const Json &body, httplib::Response &res)
{
    for (const auto *f : tesmor::limits::versions::kForm)
        if (!member(body, std::string(f->member).c_str()).is_null() && !limitedText(body, *f, res))
            return false;
    return true;
}

std::vector<Json> versionArgs(const Json &body)
{
    return {body.value("version", Json("")), optionalText(body, "release_notes"), optionalText(body, "instructions"),
            optionalText(body, "link"), optionalText(body, "apk_link"), optionalText(body, "win_sha256"),
            optionalText(body, "apk_sha256")};
}

std::optional<long long> versionIdOf(const Json &body)
{
    const Json v = body.value("id", Json());
    if (v.is_number_integer())
        return v.get<long long>();
    return std::nullopt;
}

// The refusal of an installer over the upload limit, in the fields the
// versions screen reads: the error code of a file over the limit and the
// limit itself, for the file and for the whole request.
Json tooLargeAnswer(const ServerConfig &cfg)
{
    const std::string limit = std::to_string(cfg.maxUploadBytes / (1024 * 1024)) + "M";
    return Json{{"ok", false},
                {"error", "Datoteka prelazi upload_max_filesize"},
                {"upload_error_code", 1},
                {"php_upload_max_filesize", limit},
                {"php_post_max_size", limit}};
}

const char *kVersionColumns = "id, version, release_notes, instructions, link, apk_link, win_sha256, apk_sha256, release_date";

} // namespace

TESMOR_ROUTES(versions)
{
    ctx.db.exec(R"sql(
        CREATE TABLE IF NOT EXISTS app_versions(
            id INTEGER PRIMARY KEY AUTOINCREMENT, version TEXT NOT NULL, release_notes TEXT,
            instructions TEXT, link TEXT, apk_link TEXT, win_sha256 TEXT, apk_sha256 TEXT,
            release_date TEXT NOT NULL DEFAULT (datetime('now', 'localtime')));
        CREATE TABLE IF NOT EXISTS app_installers(
            name TEXT PRIMARY KEY, platform TEXT NOT NULL, version TEXT NOT NULL DEFAULT '',
            sha256 TEXT NOT NULL, size INTEGER NOT NULL, created_at TEXT NOT NULL DEFAULT (datetime('now')));
    )sql");

    // Every signed-in client checks for the latest version.
    ctx.route("GET", "/versions/latest.php", [&ctx](const httplib::Request &, httplib::Response &res) {
        const auto row = ctx.db.one(std::string("SELECT ") + kVersionColumns + " FROM app_versions ORDER BY id DESC LIMIT 1");
        sendOk(res, row.rowOr(Json()));
    });

    ctx.route("GET", "/versions/list.php", [&ctx](const httplib::Request &, httplib::Response &res) {
        sendOk(res, Json{{"rows", ctx.db.query(std::string("SELECT ") + kVersionColumns + " FROM app_versions ORDER BY id DESC")}});
    });

    ctx.route("POST", "/versions/create.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        const Json body = requestJson(req);
        if (!body.is_object() || !body.value("version", Json()).is_string() || body["version"].get<std::string>().empty()) {
            sendError(res, 400, "Verzija je obavezna");
            return;
        }
        if (!versionTextsRead(body, res))
            return;
        const long long id = ctx.db.insert("INSERT INTO app_versions(version, release_notes, instructions, link, "
                                           "apk_link, win_sha256, apk_sha256) VALUES(?,?,?,?,?,?,?)",
                                           versionArgs(body));
        sendOk(res, Json{{"id", id}});
    });

    ctx.route("POST", "/versions/update.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        const Json body = requestJson(req);
        const auto id = body.is_object() ? versionIdOf(body) : std::nullopt;
        if (!id || !body.value("version", Json()).is_string()) {
            sendError(res, 400, "Neispravan zahtjev: nedostaje broj ili oznaka verzije");
            return;
        }
        if (!versionTextsRead(body, res))
            return;
        // A member the request does not carry stays as it is.
        const auto given = versionArgs(body);
        const char *const columns[] = {"version", "release_notes", "instructions", "link",
                                       "apk_link", "win_sha256", "apk_sha256"};
        std::vector<std::pair<const char *, Json>> values;
        for (size_t i = 0; i < given.size(); ++i)
            values.emplace_back(columns[i], given[i]);
        std::vector<Json> args;
        const std::string set = carriedSet(body, values, args);
        args.push_back(*id);
        if (!ctx.db.run("UPDATE app_versions SET " + set + " WHERE id = ?", args)) {
            sendError(res, 404, "Verzija ne postoji");
            return;
        }
        sendOk(res);
    });

    ctx.route("POST", "/versions/delete.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        const Json body = requestJson(req);
        const auto id = body.is_object() ? versionIdOf(body) : std::nullopt;
        if (!id || !ctx.db.run("DELETE FROM app_versions WHERE id = ?", {*id})) {
            sendError(res, 404, "Verzija ne postoji");
            return;
        }
        sendOk(res);
    });

    // The installer is written to the disk as it arrives (it may be hundreds
    // of megabytes), into the folder it is served from.
    const fs::path folder = installerFolder(ctx.cfg);
    ctx.uploadRoute("/versions/upload_installer.php", "file", folder.string(),
                    [&ctx, folder](const httplib::Request &req, httplib::Response &res, const ReceivedFile *file) {
        if (!file) {
            Json body{{"ok", false}, {"error", "Datoteka nije poslana"}, {"code", "missing_file"}};
            res.status = 400;
            res.set_content(body.dump(), "application/json; charset=utf-8");
            return;
        }
        if (file->size > ctx.cfg.maxUploadBytes) {
            res.status = 413;
            res.set_content(tooLargeAnswer(ctx.cfg).dump(), "application/json; charset=utf-8");
            return;
        }
        if (file->size == 0) {
            Json body{{"ok", false}, {"error", "Datoteka je prazna ili prevelika"}, {"code", "bad_size"}};
            res.status = 413;
            res.set_content(body.dump(), "application/json; charset=utf-8");
            return;
        }
        const std::string platform = safeToken(param(req, "platform", "win"), 10);
        const std::string version = safeToken(param(req, "version"), 40);
        const std::string ext = platform == "apk" ? ".apk" : ".exe";
        const std::string name = "tesmor_" + (platform.empty() ? std::string("win") : platform) + "_" +
                                 (version.empty() ? std::string("build") : version) + "_" + randomHex(4) + ext;
        Db::Transaction tx(ctx.db);
        PlacedFile installer(tx, (folder / name).string());
        ctx.db.run("INSERT INTO app_installers(name, platform, version, sha256, size) VALUES(?,?,?,?,?)",
                   {name, platform, version, file->sha256, (long long)file->size});
        installer.moveFrom(file->path);
        installer.commit();
        const std::string url = ctx.cfg.publicUrl + ctx.cfg.prefix + "/versions/installers/" + name;
        sendOk(res, Json{{"download_url", url}, {"sha256", file->sha256}, {"size", file->size}, {"name", name}});
    }, ctx.cfg.maxUploadBytes + kMultipartOverhead);

    // Public download of a stored installer; only names the server gave out.
    // Streamed from the disk: many clients updating at once must not each
    // hold a whole installer in memory.
    ctx.publicFiles("/versions/installers/", [&ctx](const std::string &name, httplib::Response &res) {
        if (!ctx.db.one("SELECT name FROM app_installers WHERE name = ?", {name}))
            return sendError(res, 404, "Datoteka ne postoji");
        res.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
        if (!sendFile(res, (installerFolder(ctx.cfg) / name).string(), "application/octet-stream"))
            sendError(res, 404, "Datoteka ne postoji");
    });
}

TESMOR_SEED(demo_versions, 30)
{
    db.run("INSERT INTO app_versions(version, release_notes, instructions, release_date) VALUES(?,?,?, "
           "datetime('now', 'localtime', '-40 days'))",
           {"0.9.0", "Prva verzija za testiranje.", nullptr});
    db.run("INSERT INTO app_versions(version, release_notes, instructions, release_date) VALUES(?,?,?, "
           "datetime('now', 'localtime', '-25 days'))",
           {"0.9.5", "Ponude i povrat robe.", nullptr});
    db.run("INSERT INTO app_versions(version, release_notes, instructions, release_date) VALUES(?,?,?, "
           "datetime('now', 'localtime', '-5 days'))",
           {"1.0.0", "Dnevna prodaja, izvozi u XLSX i praćenje promjena uživo.", "Zatvorite aplikaciju prije instalacije."});
}
