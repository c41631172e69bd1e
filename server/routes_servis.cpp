// "/servis_forms/*.php": service intake forms. Each user sees and changes
// only the forms they created; the user id a request names must be the
// signed-in user's own.
#include "server.h"

#include <chrono>

namespace {

// Shared by the list and the single form, so both return the same members. formOf expects
// ostecenja and oprema among them.
const char *kServisColumns =
    "id, prodajno_mjesto, datum_predaje, ime, prezime, email, msisdn, proizvodjac, model, serijski_broj, jamstvo, "
    "datum_kupnje, opis_kvara, napomena, ostecenja, oprema, jamstveni_list, pdf_rel_path, pdf_file_name, "
    "pdf_generated_at, created_at, updated_at, created_by_user_id, last_modified_by_user_id";

// The text members a route stores, with their longest length. A member of
// another kind or longer is refused before anything is written.
struct TextLimit
{
    const char *key;
    // In bytes, as textOf counts, unlike the character limits of the typed fields.
    size_t maxLen;
};
const TextLimit kCreateTexts[] = {{"datum_predaje", 10}};
const TextLimit kPdfTexts[] = {{"pdf_file_name", 500}, {"pdf_rel_path", 4000}, {"pdf_generated_at", 40}};
// What the user types into the form, held to the limits its fields show.
namespace typed = tesmor::limits::servis;
// A new typed field belongs in this list too. Left out, it would skip the length check, and text()
// would turn an overlong value into an empty one without telling the user.
const tesmor::limits::FieldLimit *const kTypedTexts[] = {
    &typed::prodajnoMjesto, &typed::ime,   &typed::prezime,      &typed::email,     &typed::msisdn,
    &typed::proizvodjac,    &typed::model, &typed::serijskiBroj, &typed::opisKvara, &typed::napomena};

// N is taken from the array, so a list can grow without a count to maintain. Checking stops at the
// first member that does not fit, and the answer names it.
template <size_t N> bool textsFit(const Json &body, const TextLimit (&limits)[N], httplib::Response &res)
{
    for (const TextLimit &l : limits)
        if (!textOf(body, l.key, l.maxLen)) {
            sendBadField(res, l.key);
            return false;
        }
    return true;
}

bool typedTextsFit(const Json &body, httplib::Response &res)
{
    // limitedText gets the response to answer with, so the loop must stop at the first refusal to
    // avoid a second answer.
    for (const auto *f : kTypedTexts)
        if (!limitedText(body, *f, res))
            return false;
    return true;
}

// A member textsFit or typedTextsFit has let through (a character takes at
// most four bytes).
std::string text(const Json &body, const char *key)
{
    // The bound comes from opisKvara alone, so each text read through here has to fit in four
    // times its maxChars. A longer one would come back empty, not as an error.
    return textOf(body, key, 4 * size_t(typed::opisKvara.maxChars)).value_or(std::string());
}

// 0 or 1 from a number, a boolean or "1"/"0".
long long flagOf(const Json &body, const char *key)
{
    // value() throws on anything but an object, hence the test before it.
    const Json v = body.is_object() ? body.value(key, Json()) : Json();
    if (v.is_boolean())
        return v.get<bool>() ? 1 : 0;
    // Nothing is refused here: a missing flag, a 2 or some other text all count as 0.
    return wholeIn(v, 0, 1).value_or(0);
}

// A list of tags (damage, accessories) stored as JSON text; anything but
// texts is left out. More tags or a longer one than a form holds is refused
// (nullopt), never cut.
std::optional<std::string> setOf(const Json &body, const char *key)
{
    // The second limit is in bytes, so a tag of letters such as č holds at most 50 of them.
    constexpr size_t kMaxTags = 50, kMaxTagBytes = 100;
    Json out = Json::array();
    const Json &v = member(body, key);
    if (v.is_array()) {
        for (const Json &e : v) {
            if (!e.is_string())
                continue;
            // Wrapped in a small object so that a bare list element can go through the same textOf
            // check as a named member.
            const auto tag = textOf(Json{{"tag", e}}, "tag", kMaxTagBytes);
            // Tested before the tag is added, so 50 tags pass and the 51st refuses the whole form.
            // Entries that are not texts were skipped above and do not count.
            if (!tag || out.size() == kMaxTags)
                return std::nullopt;
            out.push_back(*tag);
        }
    }
    // A missing member, or one that is not a list, ends up as "[]", which suits the NOT NULL
    // columns.
    return out.dump();
}

// The form as the client reads it: the sets as arrays again.
Json formOf(Db::Row row)
{
    // Stored text that does not parse to a list becomes an empty one, so the client can rely on
    // getting an array for both members.
    for (const char *key : {"ostecenja", "oprema"}) {
        Json parsed = Json::array();
        if (row[key].is_string())
            parsed = jsonOf(row[key].get<std::string>());
        row[key] = parsed.is_array() ? parsed : Json::array();
    }
    return row;
}

// The signed-in user when `named` (a query text or a JSON value) is that
// user's own id; otherwise answers 403 and gives nothing.
template <typename Id>
std::optional<long long> ownUser(ServerContext &ctx, const httplib::Request &req, httplib::Response &res,
                                 const Id &named)
{
    const auto session = ctx.session(req);
    // Works for a query text and a JSON value alike; a missing or malformed id gives nothing and
    // is refused below.
    const auto id = wholeIn(named, 1, 1'000'000'000'000LL);
    if (!session) {
        sendError(res, 403, "Nemate ovlasti");
        return std::nullopt;
    }
    // The id in the request grants nothing by itself: with user 7 signed in, naming 8 is refused.
    // Callers put the returned id into their SQL, so it is always the session's own.
    if (!id || *id != session->userId) {
        // Signed in, but naming no one or someone else: the forms are each
        // user's own.
        sendError(res, 403, "Servisni obrasci drugog korisnika nisu dostupni");
        return std::nullopt;
    }
    return *id;
}

// A write request's JSON body and the signed-in user it names under
// `userKey`; answers the refusal itself and gives nothing otherwise.
std::optional<std::pair<Json, long long>> ownBody(ServerContext &ctx, const httplib::Request &req,
                                                  httplib::Response &res, const char *userKey)
{
    Json body = requestJson(req);
    // Must come before body.value() below, which throws on a list or a plain value. formIdOf and
    // the handlers rely on this check as well.
    if (!body.is_object()) {
        sendError(res, 400, "Neispravan zahtjev: tijelo nije JSON objekt");
        return std::nullopt;
    }
    // A missing user member is passed on as null and refused like a wrong id.
    const auto user = ownUser(ctx, req, res, body.value(userKey, Json()));
    if (!user)
        return std::nullopt;
    return std::make_pair(std::move(body), *user);
}

// Needs an object, which ownBody has already made sure of.
std::optional<long long> formIdOf(const Json &body) { return wholeIn(body.value("id", Json()), 1, 1'000'000'000'000LL); }

// A change of one of the user's own forms: "ok" false (a refusal the client
// reads) when no form of theirs had that id.
void answerOneChanged(httplib::Response &res, std::optional<long long> id, int changed)
{
    // A form of another user also gives 0 changed rows, because the statements filter by owner, so
    // it reads the same as one that does not exist. Callers pass 0 when the id itself was
    // unusable. The refusal goes out with HTTP status 200.
    if (changed != 1 || !id)
        sendError(res, 200, "Obrazac nije pronađen");
    else
        sendOk(res, Json{{"id", *id}});
}

} // namespace

TESMOR_ROUTES(servis)
{
    // The index starts with the owner and continues with the hand-in date, the way the list
    // filters and sorts. datum_kupnje and the PDF columns may be null: no purchase date given, no
    // PDF recorded yet.
    ctx.db.exec(R"sql(
        CREATE TABLE IF NOT EXISTS servis_forms(
            id INTEGER PRIMARY KEY AUTOINCREMENT,
            prodajno_mjesto TEXT NOT NULL DEFAULT '', datum_predaje TEXT NOT NULL,
            ime TEXT NOT NULL DEFAULT '', prezime TEXT NOT NULL DEFAULT '', email TEXT NOT NULL DEFAULT '',
            msisdn TEXT NOT NULL DEFAULT '', proizvodjac TEXT NOT NULL DEFAULT '', model TEXT NOT NULL DEFAULT '',
            serijski_broj TEXT NOT NULL DEFAULT '', jamstvo INTEGER NOT NULL DEFAULT 0, datum_kupnje TEXT,
            opis_kvara TEXT NOT NULL DEFAULT '', napomena TEXT NOT NULL DEFAULT '',
            ostecenja TEXT NOT NULL DEFAULT '[]', oprema TEXT NOT NULL DEFAULT '[]',
            jamstveni_list INTEGER NOT NULL DEFAULT 0,
            pdf_rel_path TEXT, pdf_file_name TEXT, pdf_generated_at TEXT,
            created_at TEXT NOT NULL, updated_at TEXT NOT NULL,
            created_by_user_id INTEGER NOT NULL, last_modified_by_user_id INTEGER);
        CREATE INDEX IF NOT EXISTS servis_forms_user_date ON servis_forms(created_by_user_id, datum_predaje);
    )sql");

    ctx.route("GET", "/servis_forms/list.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        const auto user = ownUser(ctx, req, res, param(req, "user_id"));
        if (!user)
            return;
        std::string sql = std::string("SELECT ") + kServisColumns + " FROM servis_forms WHERE created_by_user_id = ?";
        std::vector<Json> args{*user};
        // The column, the operators and the parameter names are fixed here; only the date is
        // bound. Both ends are inclusive and either may be missing, which leaves that side open.
        for (const auto &[name, op] : {std::pair{"from", ">="}, std::pair{"to", "<="}}) {
            const std::string d = param(req, name);
            if (d.empty())
                continue;
            // The dates are compared as texts, which follows the calendar only when they have the
            // checked form.
            if (!isDate(d)) {
                sendError(res, 400, "Neispravan datum");
                return;
            }
            sql += std::string(" AND datum_predaje ") + op + " ?";
            args.push_back(d);
        }
        // The customer either way round, the phone, the serial number or the device.
        sql += foldedContains({"ime || ' ' || prezime", "prezime || ' ' || ime", "msisdn", "serijski_broj",
                               "proizvodjac || ' ' || model"},
                              param(req, "q"), args);
        // The id puts the newer of two forms from the same day first and keeps the order fixed
        // when the limit cuts the list.
        sql += " ORDER BY datum_predaje DESC, id DESC LIMIT ?";
        args.push_back(wholeIn(param(req, "limit", "250"), 1, 250).value_or(250));
        Json rows = Json::array();
        for (auto &row : ctx.db.query(sql, args))
            rows.push_back(formOf(std::move(row)));
        sendOk(res, Json{{"rows", std::move(rows)}});
    });

    ctx.route("GET", "/servis_forms/get.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        const auto user = ownUser(ctx, req, res, param(req, "user_id"));
        if (!user)
            return;
        const auto id = wholeIn(param(req, "id"), 1, 1'000'000'000'000LL);
        // An unusable id skips the query and gives an empty result, so it gets the same 404 as a
        // form that does not exist or belongs to someone else.
        const auto row = id ? ctx.db.one(std::string("SELECT ") + kServisColumns +
                                             " FROM servis_forms WHERE id = ? AND created_by_user_id = ?",
                                         {*id, *user})
                            : Db::MaybeRow();
        if (!row) {
            sendError(res, 404, "Obrazac nije pronađen");
            return;
        }
        sendOk(res, row.visit(formOf, [] { return Json(); }));
    });

    ctx.route("POST", "/servis_forms/create.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        const auto own = ownBody(ctx, req, res, "created_by_user_id");
        if (!own)
            return;
        // Refers into `own`, which has to stay alive until the handler ends.
        const Json &body = own->first;
        const std::optional<long long> user = own->second;
        // The length checks come before the first text(), which would otherwise turn an overlong
        // value into an empty one and store that. The || also stops after the first refusal, so
        // one answer is sent.
        if (!typedTextsFit(body, res) || !textsFit(body, kCreateTexts, res))
            return;
        const std::string predaja = text(body, "datum_predaje");
        const Json kupnja = body.value("datum_kupnje", Json());
        // The hand-in date is required, while the purchase date may be null or absent. is_string()
        // is tested first because get<std::string>() throws on other kinds.
        if (!isShopDate(predaja) ||
            !(kupnja.is_null() || (kupnja.is_string() && isShopDate(kupnja.get<std::string>())))) {
            sendError(res, 400, "Neispravan datum");
            return;
        }
        const auto ostecenja = setOf(body, "ostecenja"), oprema = setOf(body, "oprema");
        // When both lists are refused, only the first is named.
        if (!ostecenja || !oprema)
            return sendBadField(res, !ostecenja ? "ostecenja" : "oprema");
        // Taken once, so created_at and updated_at of a new form are equal.
        const std::string now = utcNowText();
        // The values must keep the order of the named columns. The PDF columns are not listed and
        // stay null until update_pdf_meta.php fills them.
        const long long id = ctx.db.insert(
            "INSERT INTO servis_forms(prodajno_mjesto, datum_predaje, ime, prezime, email, msisdn, proizvodjac, model, "
            "serijski_broj, jamstvo, datum_kupnje, opis_kvara, napomena, ostecenja, oprema, jamstveni_list, "
            "created_at, updated_at, created_by_user_id, last_modified_by_user_id) "
            "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
            {text(body, "prodajno_mjesto"), predaja, text(body, "ime"), text(body, "prezime"),
             text(body, "email"), text(body, "msisdn"), text(body, "proizvodjac"),
             text(body, "model"), text(body, "serijski_broj"), flagOf(body, "jamstvo"), kupnja,
             text(body, "opis_kvara"), text(body, "napomena"), *ostecenja, *oprema,
             flagOf(body, "jamstveni_list"), now, now, *user, *user});
        sendOk(res, Json{{"id", id}});
    });

    ctx.route("POST", "/servis_forms/update_pdf_meta.php", [&ctx](const httplib::Request &req,
                                                                  httplib::Response &res) {
        const auto own = ownBody(ctx, req, res, "last_modified_by_user_id");
        if (!own)
            return;
        const Json &body = own->first;
        const std::optional<long long> user = own->second;
        if (!textsFit(body, kPdfTexts, res))
            return;
        // An empty time is let through; only a non-empty one must have the expected form.
        if (const std::string at = text(body, "pdf_generated_at"); !at.empty() && !isShopTime(at))
            return sendBadField(res, "pdf_generated_at");
        const auto id = formIdOf(body);
        // A member the request does not carry stays as it is.
        std::vector<Json> args;
        // Gives the assignments for the members present in the body and adds their values to
        // `args`, so the values appended later must follow the order of the finished statement.
        std::string set = carriedSet(body,
                                     {{"pdf_file_name", text(body, "pdf_file_name")},
                                      {"pdf_rel_path", text(body, "pdf_rel_path")},
                                      {"pdf_generated_at", text(body, "pdf_generated_at")}},
                                     args);
        // The comma is needed only when some member was carried; with none, the update still
        // records the time and the user.
        set += std::string(set.empty() ? "" : ", ") + "updated_at = ?, last_modified_by_user_id = ?";
        args.insert(args.end(), {utcNowText(), *user});
        // The WHERE values come last, after those of the SET part. Without a usable id they are
        // not added, and the statement is not run at all.
        if (id)
            args.insert(args.end(), {*id, *user});
        const int changed =
            id ? ctx.db.run("UPDATE servis_forms SET " + set + " WHERE id = ? AND created_by_user_id = ?", args) : 0;
        answerOneChanged(res, id, changed);
    });

    ctx.route("POST", "/servis_forms/delete.php", [&ctx](const httplib::Request &req, httplib::Response &res) {
        const auto own = ownBody(ctx, req, res, "deleted_by_user_id");
        if (!own)
            return;
        const auto id = formIdOf(own->first);
        const long long user = own->second;
        // The owner is part of the condition, so naming another user's form deletes nothing and is
        // answered as not found.
        answerOneChanged(
            res, id,
            id ? ctx.db.run("DELETE FROM servis_forms WHERE id = ? AND created_by_user_id = ?", {*id, user}) : 0);
    });
}

// A few forms for each demo user over the last weeks, some under warranty;
// their PDF paths name files that are not on this computer.
TESMOR_SEED(servis, 70)
{
    (void)cfg;
    using namespace std::chrono;
    const sys_days today{localToday()};
    struct Demo
    {
        // `damage` and `kit` are already JSON text, the form setOf would store, because the seed
        // writes them to the table directly.
        const char *ime, *prezime, *msisdn, *maker, *model, *serial, *fault, *damage, *kit;
        // Decides both the stored flag and whether the form gets a purchase date.
        int jamstvo;
        int daysAgo;
        bool pdf;
    };
    const Demo demos[] = {
        {"Petra", "Horvat", "091 234 5678", "Alati Jug", "Bušilica B12", "SN-4411", "Ne pali se.", R"(["KABEL"])",
         R"(["PUNJAČ","BATERIJA"])", 1, 2, true},
        {"Ivan", "Kovač", "098 765 4321", "Radionica Zapad", "Pila P7", "AR-77812", "Lanac preskače.", "[]", R"(["KOFER"])", 0,
         6, false},
        {"Marija", "Babić", "095 111 2222", "Alati Jug", "Brusilica K4", "", "Čudan zvuk pri radu.",
         R"(["KUĆIŠTE","TIPKE"])", "[]", 1, 13, true},
        {"Šime", "Žužić", "092 333 4444", "Alati Sjever", "Odvijač V2", "VX-9", "Baterija se brzo prazni.", "[]",
         R"(["BATERIJA"])", 0, 27, false},
    };
    // Needs the users to be in the table already; with none there, no form is created. Each user
    // gets the same four forms, since the list shows only a user's own.
    const auto users = db.query("SELECT id FROM users ORDER BY id");
    for (const auto &u : users) {
        const long long uid = u["id"].get<long long>();
        for (const Demo &d : demos) {
            const std::string date = dateText(year_month_day{today - days{d.daysAgo}});
            const std::string stamp = date + " 10:00:00";
            // Bought 200 days before the hand-in: a form from 2 days ago has a purchase date 202
            // days back. Without the warranty flag the date is null.
            const Json kupnja = d.jamstvo ? Json(dateText(year_month_day{today - days{d.daysAgo + 200}})) : Json();
            const Json path = d.pdf ? Json(std::string("/nepostojeca/mapa/servis_") + d.ime + d.prezime + ".pdf")
                                    : Json();
            // The PDF path, name and time are set together or are all null, following `pdf`. The
            // form's own hand-in stamp also serves as the time created, changed and generated.
            db.run("INSERT INTO servis_forms(prodajno_mjesto, datum_predaje, ime, prezime, email, msisdn, "
                   "proizvodjac, model, serijski_broj, jamstvo, datum_kupnje, opis_kvara, napomena, ostecenja, oprema, "
                   "jamstveni_list, pdf_rel_path, pdf_file_name, pdf_generated_at, created_at, updated_at, "
                   "created_by_user_id, last_modified_by_user_id) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                   {"Poslovnica Centar", date, d.ime, d.prezime, "", d.msisdn, d.maker, d.model, d.serial, d.jamstvo,
                    kupnja, d.fault, "", d.damage, d.kit, 0, path,
                    d.pdf ? Json(std::string("servis_") + d.ime + d.prezime + ".pdf") : Json(),
                    d.pdf ? Json(stamp) : Json(), stamp, stamp, uid, uid});
        }
    }
}
