// "/company/*": the company profile printed on documents, and its logo. Logos
// are stored next to the database and served without a token, like images on
// any web host.
#include "demo_logo.h"
#include "server.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
// The same number bounds the logo itself in the upload handler and, with the multipart overhead
// added, the request body of that route. Raise both through this constant, and the size in the
// upload's error text by hand.
constexpr size_t kMaxLogoBytes = 2u * 1024 * 1024;

// The list of what a profile save may store: each key is checked and then merged by it, and a sent
// key that is not here is dropped without an error. A new profile field has to be added here to be
// kept.
const char *kKeys[] = {"name", "subtitle", "address", "oib", "phone", "email", "web1", "web2",
                       "bank1_name", "bank1_iban", "bank2_name", "bank2_iban", "work_hours", "slogan",
                       "logo_url", "h_title_size", "h_subtitle_size", "h_line_size", "h_slogan_size",
                       "h_title_weight", "h_slogan_weight", "h_logo_size"};

// Made absolute before the parent is taken, so a bare "shop.db" gives a "logos" folder in the
// working directory rather than one under an empty parent.
fs::path logoFolder(const ServerConfig &cfg) { return fs::absolute(cfg.dbPath).parent_path() / "logos"; }

// The image type from the first bytes; empty when it is no image we serve.
std::string imageType(const std::string &data, std::string *ext)
{
    // Compares exactly n bytes, with the size checked first, so shorter data simply does not
    // match.
    auto starts = [&](const char *magic, size_t n) { return data.size() >= n && data.compare(0, n, magic, n) == 0; };
    if (starts("\x89PNG\r\n\x1a\n", 8)) {
        *ext = ".png";
        return "image/png";
    }
    if (starts("\xFF\xD8\xFF", 3)) {
        *ext = ".jpg";
        return "image/jpeg";
    }
    if (starts("GIF87a", 6) || starts("GIF89a", 6)) {
        *ext = ".gif";
        return "image/gif";
    }
    // RIFF also opens other formats such as WAV, and bytes 4 to 7 hold a size that varies, so the
    // form name at offset 8 decides. That takes 4 + 4 + 4 = 12 bytes.
    if (data.size() >= 12 && starts("RIFF", 4) && data.compare(8, 4, "WEBP") == 0) {
        *ext = ".webp";
        return "image/webp";
    }
    // *ext is left as it was here, so a caller has to test the returned type before using it.
    return {};
}

// The result is an object in every case, empty when there is no row or the stored JSON is
// something else, so callers can set keys on it directly.
Json storedProfile(Db &db)
{
    const auto row = db.one("SELECT data FROM company_profile WHERE id = 1");
    if (!row)
        return Json::object();
    Json profile = jsonOf(row.value("data", std::string()).get<std::string>());
    return profile.is_object() ? profile : Json::object();
}

} // namespace

TESMOR_ROUTES(company)
{
    // The check on id allows a single profile row, which is what lets both writers below upsert on
    // id 1.
    ctx.db.exec(R"sql(
        CREATE TABLE IF NOT EXISTS company_profile(id INTEGER PRIMARY KEY CHECK (id = 1), data TEXT NOT NULL,
            updated_at TEXT NOT NULL DEFAULT (datetime('now')));
        CREATE TABLE IF NOT EXISTS company_logos(name TEXT PRIMARY KEY, content_type TEXT NOT NULL,
            created_at TEXT NOT NULL DEFAULT (datetime('now')));
    )sql");

    // The login screen shows the logo before anyone signs in.
    ctx.route("GET", "/company/profile_get.php", [&ctx](const httplib::Request &, httplib::Response &res) {
        sendOk(res, Json{{"profile", storedProfile(ctx.db)}});
    });

    // Checks the whole body before it reads or writes the stored profile, so one bad field leaves
    // all the others unsaved too.
    ctx.route("POST", "/company/profile_save.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        const Json body = requestJson(req);
        if (!body.is_object()) {
            sendError(res, 400, "Neispravan profil");
            return;
        }
        // The profile screen's typed texts by their label and limit.
        for (const auto *f : tesmor::limits::company::kProfile)
            if (member(body, std::string(f->member).c_str()).is_string() && !limitedText(body, *f, res))
                return;
        // Texts the profile screen can show and numbers of its sliders' size;
        // a list, an object or a huge value is refused, not stored.
        for (const char *key : kKeys) {
            // An absent key reads as null here and passes the check below; the merge then leaves
            // its stored value alone.
            const Json v = body.value(key, Json());
            // The typed texts were held to their limits above (counted in
            // characters, up to four bytes each); the rest to 500 bytes.
            const auto typed = std::find_if(tesmor::limits::company::kProfile.begin(),
                                            tesmor::limits::company::kProfile.end(),
                                            [key](const auto *f) { return f->member == key; });
            const size_t limit = typed != tesmor::limits::company::kProfile.end() ? 4 * size_t((*typed)->maxChars) : 500;
            const bool text = v.is_string() && textOf(body, key, limit).has_value();
            const bool number = v.is_number() && realOf(body, key, 0, -1e6, 1e6).has_value();
            if (!(v.is_null() || v.is_boolean() || text || number))
                return sendBadField(res, key);
        }
        Json profile = storedProfile(ctx.db);
        // Only the known keys; one absent or sent as null (an absent logo_url
        // among them) keeps the stored value: the screen clears a text by
        // sending it empty.
        for (const char *key : kKeys)
            if (carries(body, key))
                profile[key] = body[key];
        // The first save takes updated_at from the column's default; later ones go through the
        // conflict branch, which has to set it itself.
        ctx.db.run("INSERT INTO company_profile(id, data) VALUES(1, ?) "
                   "ON CONFLICT(id) DO UPDATE SET data = excluded.data, updated_at = datetime('now')",
                   {profile.dump()});
        sendOk(res, Json{{"profile", profile}});
    });

    ctx.route("POST", "/company/logo_upload.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        if (!req.has_file("file")) {
            sendError(res, 400, "Datoteka nije poslana");
            return;
        }
        const auto file = req.get_file_value("file");
        std::string ext;
        // Judged by the content alone: the file name and type the client claims are not used.
        const std::string type = imageType(file.content, &ext);
        if (file.content.empty() || file.content.size() > kMaxLogoBytes || type.empty()) {
            sendError(res, 400, "Logo mora biti slika (PNG, JPEG, GIF ili WebP) do 2 MB");
            return;
        }
        // None of the uploader's file name gets into the path. The random part gives each upload
        // its own URL, so a browser's cached copy of the previous logo is not shown for the new
        // one.
        const std::string name = "logo_" + randomHex(8) + ext;
        fs::create_directories(logoFolder(ctx.cfg));
        // The logo's row, the profile's new URL and the file belong together. The file is written
        // after both rows and before the only commit, which goes through the PlacedFile holding
        // this transaction, so an exception on the way never reaches the commit.
        Db::Transaction tx(ctx.db);
        PlacedFile logo(tx, (logoFolder(ctx.cfg) / name).string());
        ctx.db.run("INSERT INTO company_logos(name, content_type) VALUES(?, ?)", {name, type});
        // The path has to match the one given to publicFiles below. The full URL is stored, so a
        // later change of publicUrl or prefix does not alter a logo already saved.
        const std::string url = ctx.cfg.publicUrl + ctx.cfg.prefix + "/company/logo/" + name;
        Json profile = storedProfile(ctx.db);
        profile["logo_url"] = url;
        ctx.db.run("INSERT INTO company_profile(id, data) VALUES(1, ?) "
                   "ON CONFLICT(id) DO UPDATE SET data = excluded.data, updated_at = datetime('now')",
                   {profile.dump()});
        logo.write(file.content);
        logo.commit();
        sendOk(res, Json{{"logo_url", url}});
    }, kMaxLogoBytes + kMultipartOverhead);

    // The table decides what is served: a name without a row gets 404 before any path is built
    // from it, even if such a file lies in the folder. The content type is the one found at
    // upload.
    ctx.publicFiles("/company/logo/", [&ctx](const std::string &name, httplib::Response &res) {
        const auto row = ctx.db.one("SELECT content_type FROM company_logos WHERE name = ?", {name});
        if (!row || !sendFile(res, (logoFolder(ctx.cfg) / name).string(), row.value("content_type", std::string()).get<std::string>()))
            sendError(res, 404, "Datoteka ne postoji");
    });
}

namespace {
// The demo logo as if it had been uploaded.
std::string seedDemoLogo(Db &db, const ServerConfig &cfg)
{
    // A fixed name, so seeding again overwrites the file and replaces its row instead of adding
    // another.
    const std::string name = "logo_demo.png";
    fs::create_directories(logoFolder(cfg));
    std::ofstream out(logoFolder(cfg) / name, std::ios::binary);
    out.write(reinterpret_cast<const char *>(kDemoLogoPng), sizeof kDemoLogoPng);
    // A file that could not be opened or written gets no row, and the empty result becomes the
    // profile's logo_url.
    if (!out)
        return {};
    db.run("INSERT OR REPLACE INTO company_logos(name, content_type) VALUES(?, 'image/png')", {name});
    return cfg.publicUrl + cfg.prefix + "/company/logo/" + name;
}
} // namespace

// Needs the tables created in the company routes above. Building the profile also writes the
// logo's file and row, before the profile itself is inserted.
TESMOR_SEED(demo_company, 5)
{
    const Json profile{{"name", "Tesmor d.o.o."},
                       {"subtitle", "Elektromaterijal i rasvjeta"},
                       {"address", "Ulica grada Vukovara 12, 10000 Zagreb"},
                       {"oib", "12345678903"},
                       {"phone", "+385 1 2345 678"},
                       {"email", "info@tesmor.local"},
                       {"web1", "www.tesmor.local"},
                       {"web2", nullptr},
                       {"bank1_name", "Prva banka d.d."},
                       {"bank1_iban", "HR1210010051863000160"},
                       {"bank2_name", nullptr},
                       {"bank2_iban", nullptr},
                       {"work_hours", "Pon–Pet 7–19, Sub 7–13"},
                       {"slogan", "Sve za struju na jednom mjestu"},
                       {"logo_url", seedDemoLogo(db, cfg)},
                       {"h_title_size", 13},
                       {"h_subtitle_size", 9},
                       {"h_line_size", 8},
                       {"h_slogan_size", 9},
                       {"h_title_weight", 600},
                       {"h_slogan_weight", 600},
                       {"h_logo_size", 84}};
    // A plain insert, unlike the upserts above: it fails on the primary key if a profile is
    // already stored, rather than overwriting it.
    db.run("INSERT INTO company_profile(id, data) VALUES(1, ?)", {profile.dump()});
}
