// What a request may store on the stand-in server: every text is UTF-8 and
// within its field's limit, or refused by name (a cut is told, never silent);
// every date is one a shop's document can carry and every amount one it can
// hold; e-mail addresses are read without a backtracking pattern. One table
// per rule, and a check that every route that writes is in one of them.
#include "support/demo_answer.h"
#include "support/demo_db.h"
#include "support/demo_server.h"
#include "core/text/field_limits.h"

// QCOMPARE of two Json values weighs every QTest::toString overload, qfloat16
// included: the type must be complete.
#include <QFloat16>
#include <QProcess>
#include <QTest>
#include <nlohmann/json.hpp>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using Json = nlohmann::ordered_json;

namespace {

using Answer = DemoAnswer;

// The server's refusal of an attachment name that is no plain file name.
const std::string kFileNameRefusalText = "Naziv privitka mora biti samo naziv datoteke: bez mapa, navodnika, "
                                         "točke sa zarezom, prijeloma retka i kontrolnih znakova.";

// A row's base body names these users by their ids, filled in per server.
constexpr const char *kOwnId = "@own";
// An item of the offer with id 1, filled in per server.
constexpr const char *kOfferItemId = "@item";

// One field of one route, and the request around it that would otherwise pass.
struct FieldRow
{
    std::string name;
    std::string route; // "METHOD /path"
    const char *user;  // nullptr: the token alone
    Json body;
    std::string pointer; // where the field is in the body
    size_t limit;        // its longest text, in bytes (characters for the support message)
    enum Shape { Text, Email } shape = Text;
    // What a text over the limit gets: refused, or (an import's line) the
    // line skipped or its text cut and counted.
    enum Over { Refused, LineSkipped, RowShortened } over = Refused;
};

Json line(Json extra = Json::object())
{
    Json l{{"date", "2025-03-04"}, {"docNo", 1},        {"docNoLabel", "D-1"}, {"sku", "S-1"},
           {"productName", "Kabel"}, {"customerCode", "K1"}, {"customerName", "Kupac"}, {"quantity", 1.0},
           {"revenue", 2.5}};
    l.update(extra);
    return l;
}

Json receiptRow()
{
    return Json{{"doc_no", 1},    {"doc_date", "2025-03-04"}, {"supplier", "Dobavljač d.o.o."}, {"sku", "S-1"},
                {"naziv", "Kabel"}, {"jmj", "KOM"}, {"kolicina", 1.0}, {"nabavna", 1.0}, {"mpc", 2.0}};
}

Json receiptChunk(Json rows)
{
    return Json{{"file", {{"filename", "primke.csv"}, {"sha256", std::string(64, '0')}, {"source", "manual"}, {"note", nullptr}}},
                {"chunk", {{"is_first", true}, {"is_last", true}}},
                {"rows", std::move(rows)}};
}

const Json kOfferItem{{"sifra", "S"}, {"naziv", "N"}, {"kolicina", 1}};

// Every stored text of every route that writes, with its limit.
// A day's takings that the server stores.
Json takingsBody()
{
    return Json{{"date", "2025-05-05"},
                {"rosvika", {{"maloprodaja", 1.0}, {"veleprodaja", 0.0}}},
                {"melvira", {{"maloprodaja", 0.0}, {"veleprodaja", 0.0}}},
                {"web", {{"maloprodaja", 0.0}, {"veleprodaja", 0.0}}}};
}

std::vector<FieldRow> textRows()
{
    const Json support{{"username", "u"}, {"message", "m"}, {"app_version", "1"}, {"platform", "linux"}};
    const Json schedule{{"name", "Dnevni"},    {"is_active", 1},     {"days_mask", 127}, {"grace_minutes", 3},
                        {"send_for", "today"}, {"times", {"19:00"}}, {"recipients", {"a@b.hr"}}};
    const Json offer{{"kupac", "Kupac"}, {"datum", "2025-05-05"}, {"stavke", {kOfferItem}}};
    const Json replaced{{"id", 1}, {"kupac", "Kupac"}, {"datum", "2025-05-05"}, {"stavke", {kOfferItem}}};
    const Json inquiry{{"order_id", 1}, {"recipients", {"nabava@tesmor.local"}}};
    const Json ret{{"dobavljac_id", 1}, {"datum", "2025-05-05"}, {"stavke", {kOfferItem}}};
    const Json servis{{"created_by_user_id", kOwnId}, {"datum_predaje", "2025-05-05"}};
    const Json pdfMeta{{"id", 1}, {"last_modified_by_user_id", kOwnId}};
    const Json user{{"username", "novi"}, {"password", "p"}, {"role", "user"}, {"ime_prezime", "Novi"}};
    const Json userUpdate{{"id", 3}, {"username", "korisnik"}, {"role", "user"}, {"ime_prezime", "Iva"}};
    const Json userRestore{{"id", 3}, {"role", "user"}, {"ime_prezime", "Iva"}, {"password", "p"}};
    const Json version{{"version", "2.0.0"}};
    const Json versionUpdate{{"id", 1}, {"version", "2.0.0"}};
    const Json rule{{"field_name", "opis"}, {"match_type", "contains"}, {"pattern", "x"}, {"active", true}, {"priority", 1}};
    // A vendor profile that is stored: it has its row pattern.
    const Json profile{{"vendor_key", "k"}, {"item_row_regex", "(?P<name>.+)"}};
    std::vector<FieldRow> rows = {
        {"login name", "POST /auth/login.php", nullptr, Json{{"username", "a"}, {"password", "p"}}, "/username", 200},
        {"login password", "POST /auth/login.php", nullptr, Json{{"username", "a"}, {"password", "p"}}, "/password", 200},
        {"support name", "POST /support/send_support_mail.php", nullptr, support, "/username", 200},
        {"support message", "POST /support/send_support_mail.php", nullptr, support, "/message", 20000},
        {"support version", "POST /support/send_support_mail.php", nullptr, support, "/app_version", 50},
        {"support platform", "POST /support/send_support_mail.php", nullptr, support, "/platform", 50},
        {"company name", "POST /company/profile_save.php", "manager", Json::object(), "/name", 500},
        {"company e-mail", "POST /company/profile_save.php", "manager", Json::object(), "/email", 254, FieldRow::Email},
        {"offer setting", "POST /ponude_settings_save.php", "manager", Json{{"settings", Json::object()}}, "/settings/iban", 500},
        {"saved at", "POST /daily_sales_upsert.php", "korisnik", takingsBody(), "/saved_at_utc", 40},
        {"report recipient", "POST /daily_sales_recipients.php", "manager", Json::object(), "/email", 254, FieldRow::Email},
        {"report recipient out", "DELETE /daily_sales_recipients.php", "manager", Json::object(), "/email", 254, FieldRow::Email},
        {"schedule name", "POST /daily_sales_schedule_update.php", "manager", schedule, "/name", 100},
        {"schedule recipient", "POST /daily_sales_schedule_update.php", "manager", schedule, "/recipients/0", 254, FieldRow::Email},
        {"order recipient", "POST /order_recipients.php", "manager", Json::object(), "/email", 254, FieldRow::Email},
        {"order recipient out", "DELETE /order_recipients.php", "manager", Json::object(), "/email", 254, FieldRow::Email},
        {"order line code", "POST /order_send.php", "korisnik", Json{{"lines", {{{"sku", "S1"}, {"qty", 1}}}}}, "/lines/0/sku", 100},
        {"order line name", "POST /order_send.php", "korisnik", Json{{"lines", {{{"sku", "S1"}, {"qty", 1}}}}}, "/lines/0/naziv", 500},
        {"order line unit", "POST /order_send.php", "korisnik", Json{{"lines", {{{"sku", "S1"}, {"qty", 1}}}}}, "/lines/0/jmj", 40},
        {"order line supplier", "POST /order_send.php", "korisnik", Json{{"lines", {{{"sku", "S1"}, {"qty", 1}}}}}, "/lines/0/supplier_name", 300},
        {"order line receipt date", "POST /order_send.php", "korisnik", Json{{"lines", {{{"sku", "S1"}, {"qty", 1}}}}}, "/lines/0/last_primka_date", 40},
        {"order line sale date", "POST /order_send.php", "korisnik", Json{{"lines", {{{"sku", "S1"}, {"qty", 1}}}}}, "/lines/0/last_sale_date", 40},
        {"order mail recipient", "POST /order_send_email.php", "manager", Json{{"order_id", 1}, {"recipients", {"x"}}}, "/recipients/0", 254, FieldRow::Email},
        {"order note", "POST /order_update.php", "manager", Json{{"id", 1}}, "/note", 2000},
        {"order status", "POST /order_update.php", "manager", Json{{"id", 1}}, "/status", 40},
        {"inquiry supplier", "POST /order_send_supplier_inquiry.php", "manager", inquiry, "/supplier_name", 300},
        {"inquiry subject", "POST /order_send_supplier_inquiry.php", "manager", inquiry, "/subject", 300},
        {"inquiry message", "POST /order_send_supplier_inquiry.php", "manager", inquiry, "/message", 5000},
        {"inquiry standard text", "POST /order_send_supplier_inquiry.php", "manager", inquiry, "/standard_request_text", 2000},
        {"inquiry recipient", "POST /order_send_supplier_inquiry.php", "manager", inquiry, "/recipients/0", 254, FieldRow::Email},
        {"offer customer", "POST /ponuda_create.php", "korisnik", offer, "/kupac", 500},
        {"offer supplier", "POST /ponuda_create.php", "korisnik", offer, "/dobavljac", 500},
        {"offer link", "POST /ponuda_create.php", "korisnik", offer, "/veza_dokument", 500},
        {"offer supplier OIB", "POST /ponuda_create.php", "korisnik", offer, "/dobavljac_oib", 20},
        {"offer supplier place", "POST /ponuda_create.php", "korisnik", offer, "/dobavljac_mjesto", 500},
        {"offer supplier source", "POST /ponuda_create.php", "korisnik", offer, "/dobavljac_source", 20},
        {"offer note", "POST /ponuda_create.php", "korisnik", offer, "/napomena", 5000},
        {"offer item code", "POST /ponuda_create.php", "korisnik", offer, "/stavke/0/sifra", 100},
        {"offer item name", "POST /ponuda_create.php", "korisnik", offer, "/stavke/0/naziv", 500},
        {"offer item note", "POST /ponuda_create.php", "korisnik", offer, "/stavke/0/napomena", 2000},
        {"replaced offer customer", "POST /ponuda_replace.php", "manager", replaced, "/kupac", 500},
        {"replaced offer link", "POST /ponuda_replace.php", "manager", replaced, "/veza_dokument", 500},
        {"replaced offer note", "POST /ponuda_replace.php", "manager", replaced, "/napomena", 5000},
        {"replaced offer item name", "POST /ponuda_replace.php", "manager", replaced, "/stavke/0/naziv", 500},
        {"replaced offer item note", "POST /ponuda_replace.php", "manager", replaced, "/stavke/0/napomena", 2000},
        {"offer change note", "POST /ponude_stavke_update.php", "korisnik", Json{{"ponuda_id", 1}}, "/napomena", 5000},
        {"offer change item note", "POST /ponude_stavke_update.php", "korisnik", Json{{"ponuda_id", 1}, {"stavke", {{{"stavka_id", 1}}}}}, "/stavke/0/napomena", 2000},
        {"vendor profile key", "POST /doc_parse/upsert.php", "manager", profile, "/vendor_key", 4000},
        {"vendor profile pattern", "POST /doc_parse/upsert.php", "manager", profile, "/date_regex", 4000},
        {"vendor profile post-processing", "POST /doc_parse/upsert.php", "manager", profile, "/postprocess_json", 4000},
        {"ensured supplier", "POST /dobavljaci_ensure.php", "korisnik", Json::object(), "/naziv", 500},
        {"purchase e-mail OIB", "POST /primke_supplier_emails.php", "manager", Json{{"email", "a@b.hr"}}, "/oib", 20},
        {"purchase e-mail", "POST /primke_supplier_emails.php", "manager", Json{{"oib", "1"}}, "/email", 254, FieldRow::Email},
        {"purchase e-mail out", "DELETE /primke_supplier_emails.php", "manager", Json{{"oib", "1"}}, "/email", 254, FieldRow::Email},
        {"return note", "POST /povrat_robe_insert.php", "korisnik", ret, "/napomena", 5000},
        {"return item code", "POST /povrat_robe_insert.php", "korisnik", ret, "/stavke/0/sifra", 100},
        {"return item name", "POST /povrat_robe_insert.php", "korisnik", ret, "/stavke/0/naziv", 500},
        {"service damage tag", "POST /servis_forms/create.php", "korisnik", servis, "/ostecenja/0", 100},
        {"service accessory tag", "POST /servis_forms/create.php", "korisnik", servis, "/oprema/0", 100},
        {"service PDF name", "POST /servis_forms/update_pdf_meta.php", "korisnik", pdfMeta, "/pdf_file_name", 500},
        {"service PDF path", "POST /servis_forms/update_pdf_meta.php", "korisnik", pdfMeta, "/pdf_rel_path", 4000},
        {"service PDF time", "POST /servis_forms/update_pdf_meta.php", "korisnik", pdfMeta, "/pdf_generated_at", 40},
        {"receipts file name", "POST /primke_upload_chunk.php", "manager", receiptChunk(Json::array()), "/file/filename", 255},
        {"receipts file note", "POST /primke_upload_chunk.php", "manager", receiptChunk(Json::array()), "/file/note", 500},
        {"receipts file source", "POST /primke_upload_chunk.php", "manager", receiptChunk(Json::array()), "/file/source", 40},
        {"receipt article name", "POST /primke_upload_chunk.php", "manager", receiptChunk({receiptRow()}), "/rows/0/naziv", 500, FieldRow::Text, FieldRow::RowShortened},
        {"receipt supplier", "POST /primke_upload_chunk.php", "manager", receiptChunk({receiptRow()}), "/rows/0/supplier", 200, FieldRow::Text, FieldRow::RowShortened},
        {"retail file name", "POST /sales_import_start.php", "manager", Json{{"file_sha256", std::string(64, '1')}}, "/filename", 255},
        {"wholesale file name", "POST /wholesale_import_start.php", "manager", Json{{"file_sha256", std::string(64, '1')}}, "/filename", 255},
        {"retail line name", "POST /sales_upsert_lines.php", "manager", Json{{"records", {line()}}}, "/records/0/productName", 1000, FieldRow::Text, FieldRow::LineSkipped},
        {"wholesale line customer", "POST /wholesale_upsert_lines.php", "manager", Json{{"records", {line()}}}, "/records/0/customerName", 1000, FieldRow::Text, FieldRow::LineSkipped},
        {"exclusion pattern", "POST /wholesale_exclusion_rules.php", "manager", rule, "/pattern", 200},
        {"exclusion reason", "POST /wholesale_exclusion_rules.php", "manager", rule, "/reason", 500},
        {"version", "POST /versions/create.php", "admin", version, "/version", 40},
        {"version notes", "POST /versions/create.php", "admin", version, "/release_notes", 5000},
        {"version link", "POST /versions/create.php", "admin", version, "/link", 2000},
        {"version digest", "POST /versions/create.php", "admin", version, "/win_sha256", 64},
        {"version change instructions", "POST /versions/update.php", "admin", versionUpdate, "/instructions", 5000},
        {"version change link", "POST /versions/update.php", "admin", versionUpdate, "/apk_link", 2000},
        {"version change digest", "POST /versions/update.php", "admin", versionUpdate, "/apk_sha256", 64},
        {"user name", "POST /users/create.php", "admin", user, "/username", 100},
        {"user full name", "POST /users/create.php", "admin", user, "/ime_prezime", 200},
        {"user role", "POST /users/create.php", "admin", user, "/role", 20},
        {"user password", "POST /users/create.php", "admin", user, "/password", 200},
        {"user change name", "POST /users/update.php", "admin", userUpdate, "/username", 100},
        {"user change full name", "POST /users/update.php", "admin", userUpdate, "/ime_prezime", 200},
        {"user change password", "POST /users/update.php", "admin", userUpdate, "/password", 200},
        {"restored user's full name", "POST /users/restore.php", "admin", userRestore, "/ime_prezime", 200},
        {"restored user's role", "POST /users/restore.php", "admin", userRestore, "/role", 20},
        {"restored user's password", "POST /users/restore.php", "admin", userRestore, "/password", 200},
    };
    // The offers' own lists (customers, suppliers), the article templates and
    // the service form, each member.
    const auto shapeOf = [](const std::string &key) { return key == "email" ? FieldRow::Email : FieldRow::Text; };
    const auto limitOf = [](const std::string &key) { return key == "email" ? size_t(254) : size_t(500); };
    const Json named{{"id", 1}, {"naziv", "N"}};
    for (const char *route : {"POST /kupac_create.php", "POST /primatelji_create.php", "POST /kupac_update.php"})
        for (const std::string key : {"naziv", "adresa", "oib", "mjesto", "telefon", "email"})
            rows.push_back({std::string(route) + " " + key, route, "korisnik", named, "/" + key, limitOf(key), shapeOf(key)});
    for (const char *route : {"POST /dobavljaci_create.php", "POST /dobavljaci_update.php"})
        for (const std::string key : {"naziv", "kontakt", "email", "telefon", "adresa"})
            rows.push_back({std::string(route) + " " + key, route, "korisnik", named, "/" + key, limitOf(key), shapeOf(key)});
    for (const char *route : {"POST /artikl_create.php", "POST /artikl_update.php"})
        for (const auto &[key, limit] : {std::pair{"sifra", 100}, std::pair{"naziv", 500}})
            rows.push_back({std::string(route) + " " + key, route, "korisnik", named, std::string("/") + key, size_t(limit)});
    for (const auto &[key, limit] : {std::pair{"prodajno_mjesto", 200}, std::pair{"ime", 200}, std::pair{"prezime", 200},
                                     std::pair{"email", 254}, std::pair{"msisdn", 50}, std::pair{"proizvodjac", 200},
                                     std::pair{"model", 200}, std::pair{"serijski_broj", 200},
                                     std::pair{"opis_kvara", 20000}, std::pair{"napomena", 20000}})
        rows.push_back({std::string("service ") + key, "POST /servis_forms/create.php", "korisnik", servis,
                        std::string("/") + key, size_t(limit)});
    return rows;
}

// A date, a moment or an amount that no shop document holds, in each route
// that stores one.
struct ValueRow
{
    std::string name;
    std::string route;
    const char *user;
    Json body;
    std::string pointer;
    Json value;
    FieldRow::Over over = FieldRow::Refused; // or the line is skipped
};

std::vector<ValueRow> valueRows()
{
    const Json takings = takingsBody();
    const Json visitors{{"date", "2025-05-05"}, {"jutro", 1}, {"poslijepodne", 2}};
    const Json offer{{"kupac", "Kupac"}, {"datum", "2025-05-05"}, {"stavke", {kOfferItem}}};
    const Json ret{{"dobavljac_id", 1}, {"datum", "2025-05-05"}, {"stavke", {kOfferItem}}};
    const Json servis{{"created_by_user_id", kOwnId}, {"datum_predaje", "2025-05-05"}};
    const Json pdfMeta{{"id", 1}, {"last_modified_by_user_id", kOwnId}};
    const Json order{{"lines", {{{"sku", "S1"}, {"qty", 1}}}}};
    return {
        {"takings of a year 0 leap day", "POST /daily_sales_upsert.php", "korisnik", takings, "/date", "0000-02-29"},
        {"takings of the year 9999", "POST /daily_sales_upsert.php", "korisnik", takings, "/date", "9999-12-31"},
        {"takings of the last century", "POST /daily_sales_upsert.php", "korisnik", takings, "/date", "1999-12-31"},
        {"takings below any till", "POST /daily_sales_upsert.php", "korisnik", takings, "/rosvika/maloprodaja", -999999999999.0},
        {"takings of two billion", "POST /daily_sales_upsert.php", "korisnik", takings, "/web/veleprodaja", 2e9},
        {"saved at that is no time", "POST /daily_sales_upsert.php", "korisnik", takings, "/saved_at_utc", "not a time"},
        {"saved at a thirteenth month", "POST /daily_sales_upsert.php", "korisnik", takings, "/saved_at_utc", "2025-13-01T08:00:00Z"},
        {"visitors of the year 9999", "POST /daily_sales_visitors.php", "korisnik", visitors, "/date", "9999-12-31"},
        {"service brought in year 0", "POST /servis_forms/create.php", "korisnik", servis, "/datum_predaje", "0000-02-29"},
        {"service bought in 9999", "POST /servis_forms/create.php", "korisnik", servis, "/datum_kupnje", "9999-12-31"},
        {"service PDF made at no time", "POST /servis_forms/update_pdf_meta.php", "korisnik", pdfMeta, "/pdf_generated_at", "not a time"},
        {"offer of the year 1", "POST /ponuda_create.php", "korisnik", offer, "/datum", "0001-01-01"},
        {"offer item of two billion pieces", "POST /ponuda_create.php", "korisnik", offer, "/stavke/0/kolicina", 2e9},
        {"replaced offer of two billion pieces", "POST /ponuda_replace.php", "manager",
         Json{{"id", 1}, {"kupac", "Kupac"}, {"datum", "2025-05-05"}, {"stavke", {kOfferItem}}}, "/stavke/0/kolicina", 2e9},
        {"offer change to a trillion", "POST /ponude_stavke_update.php", "korisnik", Json{{"ponuda_id", 1}, {"stavke", {{{"stavka_id", 1}}}}}, "/stavke/0/iznos", 1e12},
        {"article price of a trillion", "POST /artikl_price_add.php", "korisnik", Json{{"artikl_id", 1}}, "/nabavna", 1e12},
        {"return of the year 9999", "POST /povrat_robe_insert.php", "korisnik", ret, "/datum", "9999-12-31"},
        {"return of two billion pieces", "POST /povrat_robe_insert.php", "korisnik", ret, "/stavke/0/kolicina", 2e9},
        {"order line cost of a trillion", "POST /order_send.php", "korisnik", order, "/lines/0/unit_cost", 1e12},
        {"receipt of the last century", "POST /primke_upload_chunk.php", "manager", receiptChunk({receiptRow()}), "/rows/0/doc_date", "1999-12-31", FieldRow::LineSkipped},
        {"receipt of two billion pieces", "POST /primke_upload_chunk.php", "manager", receiptChunk({receiptRow()}), "/rows/0/kolicina", 2e9, FieldRow::LineSkipped},
        {"retail line of the year 9999", "POST /sales_upsert_lines.php", "manager", Json{{"records", {line()}}}, "/records/0/date", "9999-12-31", FieldRow::LineSkipped},
        {"retail line of two billion", "POST /sales_upsert_lines.php", "manager", Json{{"records", {line()}}}, "/records/0/revenue", 2e9, FieldRow::LineSkipped},
        {"wholesale line of the year 0", "POST /wholesale_upsert_lines.php", "manager", Json{{"records", {line()}}}, "/records/0/date", "0000-02-29", FieldRow::LineSkipped},
        {"wholesale line below any note", "POST /wholesale_upsert_lines.php", "manager", Json{{"records", {line()}}}, "/records/0/revenue", -2e9, FieldRow::LineSkipped},
    };
}

// Routes that write and store no text, date or amount of their own: a
// deletion or a flag by id, a logout, a wipe, a picture (the server names
// it), a document read and not kept, an installer (its platform and version
// become a file-name token). The multipart and form routes are checked by
// their own test below.
const std::set<std::string> kWithoutFreeValues = {
    "POST /auth/logout.php",          "POST /company/logo_upload.php",      "POST /daily_sales_clear.php",
    "DELETE /order_delete.php",       "POST /ponude_status.php",            "DELETE /ponude_delete.php",
    "POST /kupac_delete.php",         "DELETE /dobavljaci_delete.php",      "DELETE /artikl_delete.php",
    "POST /povrat_robe_delete.php",   "POST /servis_forms/delete.php",      "POST /primke_year_delete.php",
    "DELETE /sales_import_delete.php", "DELETE /wholesale_import_delete.php",
    "DELETE /sales_import_discard.php", "DELETE /wholesale_import_discard.php", "DELETE /primke_upload_discard.php",
    "DELETE /wholesale_exclusion_rules.php",
    "POST /users/delete.php",         "POST /versions/delete.php",          "POST /versions/upload_installer.php",
    "POST /doc_parse/parse.php",
};
const std::set<std::string> kFormRoutes = {"POST /logs/create.php", "POST /order_send_email_upload.php",
                                           "POST /daily_sales_send_report_upload.php"};

// The lines "METHOD path right" that `tesmor-server --list-routes` prints.
std::vector<std::string> listedRoutes()
{
    QProcess list;
    list.start(QStringLiteral(TESMOR_BINARY_DIR "/tesmor-server"), {QStringLiteral("--list-routes")});
    std::vector<std::string> out;
    if (!list.waitForFinished(20000) || list.exitCode() != 0)
        return out;
    for (const QByteArray &l : list.readAllStandardOutput().split('\n'))
        if (!l.isEmpty())
            out.push_back(l.toStdString());
    return out;
}

Answer send(httplib::Client &c, const std::string &route, const std::string &body)
{
    const std::string method = route.substr(0, route.find(' '));
    const std::string path = "/public" + route.substr(route.find(' ') + 1);
    if (method == "DELETE")
        return answerOf(c.Delete(path.c_str(), body, "application/json"));
    return answerOf(c.Post(path.c_str(), body, "application/json"));
}

// A text one byte over `limit`, in the field's shape (an address is still one).
std::string overLimit(size_t limit, FieldRow::Shape shape)
{
    if (shape == FieldRow::Email)
        return std::string(limit + 1 - std::string("@tesmor.hr").size(), 'a') + "@tesmor.hr";
    return std::string(limit + 1, 'a');
}

// Where the server takes each field of the shared table of limits: the
// route, a request that otherwise passes, and the field's place in it.
struct TypedRow
{
    const tesmor::limits::FieldLimit *limit;
    std::string route;
    const char *user;
    Json body;
    std::string pointer;
};

std::vector<TypedRow> typedRows()
{
    namespace l = tesmor::limits;
    const Json servis{{"created_by_user_id", kOwnId}, {"datum_predaje", "2025-05-05"}};
    const Json support{{"username", "u"}, {"message", "m"}, {"app_version", "1"}, {"platform", "linux"}};
    const Json inquiry{{"order_id", 1}, {"recipients", {"nabava@tesmor.local"}}};
    std::vector<TypedRow> rows;
    for (const auto *f : {&l::servis::prodajnoMjesto, &l::servis::ime, &l::servis::prezime, &l::servis::email,
                          &l::servis::msisdn, &l::servis::proizvodjac, &l::servis::model, &l::servis::serijskiBroj,
                          &l::servis::opisKvara, &l::servis::napomena})
        rows.push_back({f, "POST /servis_forms/create.php", "korisnik", servis, "/" + std::string(f->member)});
    rows.push_back({&l::support::username, "POST /support/send_support_mail.php", nullptr, support, "/username"});
    rows.push_back({&l::support::message, "POST /support/send_support_mail.php", nullptr, support, "/message"});
    for (const auto *f : {&l::inquiry::subject, &l::inquiry::message, &l::inquiry::standardText})
        rows.push_back({f, "POST /order_send_supplier_inquiry.php", "manager", inquiry, "/" + std::string(f->member)});
    rows.push_back({&l::inquiry::recipient, "POST /order_send_supplier_inquiry.php", "manager", inquiry, "/recipients/0"});
    rows.push_back({&l::inquiry::replyTo, "POST /order_send_supplier_inquiry.php", "manager", inquiry, "/reply_to/0"});
    // The catalogue: each route that writes a member, created and updated
    // (an update's other members left out stay as they are).
    namespace c = l::catalogue;
    const Json named{{"id", 1}, {"naziv", "N"}, {"sifra", "S"}};
    for (const char *route : {"POST /kupac_create.php", "POST /primatelji_create.php", "POST /kupac_update.php"})
        for (const auto *f : {&c::naziv, &c::adresa, &c::oib, &c::mjesto, &c::telefon, &c::email})
            rows.push_back({f, route, "korisnik", named, "/" + std::string(f->member)});
    for (const char *route : {"POST /dobavljaci_create.php", "POST /dobavljaci_update.php"})
        for (const auto *f : {&c::naziv, &c::kontakt, &c::email, &c::telefon, &c::adresa})
            rows.push_back({f, route, "korisnik", named, "/" + std::string(f->member)});
    for (const char *route : {"POST /artikl_create.php", "POST /artikl_update.php"})
        for (const auto *f : {&c::sifra, &c::naziv})
            rows.push_back({f, route, "korisnik", named, "/" + std::string(f->member)});
    const Json ret{{"dobavljac_id", 1}, {"datum", "2025-05-05"}, {"stavke", {{{"sifra", "S"}, {"naziv", "N"}, {"kolicina", 1}}}}};
    rows.push_back({&l::povrat::napomena, "POST /povrat_robe_insert.php", "korisnik", ret, "/napomena"});
    rows.push_back({&l::povrat::sifra, "POST /povrat_robe_insert.php", "korisnik", ret, "/stavke/0/sifra"});
    rows.push_back({&l::povrat::naziv, "POST /povrat_robe_insert.php", "korisnik", ret, "/stavke/0/naziv"});
    rows.push_back({&c::naziv, "POST /dobavljaci_ensure.php", "korisnik", Json::object(), "/naziv"});
    rows.push_back({&l::orders::note, "POST /order_update.php", "manager", Json{{"id", 1}}, "/note"});
    rows.push_back({&l::recipients::order, "POST /order_recipients.php", "manager", Json::object(), "/email"});
    // A user, each row its own (names are unique); an update of another
    // user's full name, the one change that leaves every session as it is.
    for (const auto *f : {&l::users::username, &l::users::imePrezime, &l::users::password})
        rows.push_back({f, "POST /users/create.php", "admin",
                        Json{{"username", "granica-" + std::string(f->member)}, {"password", "p"}, {"role", "user"}},
                        "/" + std::string(f->member)});
    rows.push_back({&l::users::imePrezime, "POST /users/update.php", "admin", Json{{"id", 3}}, "/ime_prezime"});
    // The company profile and the offers' payment settings beside it.
    for (const auto *f : l::company::kProfile)
        rows.push_back({f, "POST /company/profile_save.php", "manager", Json::object(), "/" + std::string(f->member)});
    namespace o = l::offerSettings;
    for (const auto *f : {&o::primatelj, &o::iban, &o::model, &o::poziv, &o::opisPlacanja})
        rows.push_back({f, "POST /ponude_settings_save.php", "manager", Json{{"settings", Json::object()}},
                        "/settings/" + std::string(f->member)});
    // An offer as the editor writes it, stored and replaced.
    for (const char *route : {"POST /ponuda_create.php", "POST /ponuda_replace.php"}) {
        const Json offer{{"id", 1}, {"kupac", "Kupac"}, {"datum", "2025-05-05"}, {"stavke", {kOfferItem}}};
        for (const auto *f : {&l::offer::kupac, &l::offer::dobavljac, &l::offer::veza, &l::offer::napomena})
            rows.push_back({f, route, "manager", offer, "/" + std::string(f->member)});
        for (const auto *f : {&l::offer::sifra, &l::offer::naziv, &l::offer::opis})
            rows.push_back({f, route, "manager", offer, "/stavke/0/" + std::string(f->member)});
    }
    // The daily report's schedule.
    const Json schedule{{"name", "Dnevni"},    {"is_active", 1},     {"days_mask", 127}, {"grace_minutes", 3},
                        {"send_for", "today"}, {"times", {"19:00"}}, {"recipients", {"a@b.hr"}}};
    rows.push_back({&l::schedule::name, "POST /daily_sales_schedule_update.php", "manager", schedule, "/name"});
    rows.push_back({&l::schedule::recipient, "POST /daily_sales_schedule_update.php", "manager", schedule, "/recipients/0"});
    // A program version, added and changed.
    for (const char *route : {"POST /versions/create.php", "POST /versions/update.php"})
        for (const auto *f : l::versions::kForm)
            rows.push_back({f, route, "admin", Json{{"id", 1}, {"version", "2.0.0"}}, "/" + std::string(f->member)});
    // An offer's details: its note and an item's description, changed alone.
    rows.push_back({&l::offer::napomena, "POST /ponude_stavke_update.php", "manager", Json{{"ponuda_id", 1}}, "/napomena"});
    rows.push_back({&l::offer::opis, "POST /ponude_stavke_update.php", "manager",
                    Json{{"ponuda_id", 1}, {"stavke", {{{"stavka_id", kOfferItemId}}}}}, "/stavke/0/napomena"});
    // A supplier's purchase e-mails.
    rows.push_back({&c::purchaseEmail, "POST /primke_supplier_emails.php", "manager", Json{{"oib", "1"}}, "/email"});
    // The daily report's recipients card.
    rows.push_back({&l::recipients::report, "POST /daily_sales_recipients.php", "manager", Json::object(), "/email"});
    // A wholesale exclusion rule, added, and changed in that member alone.
    const Json rule{{"field_name", "opis"}, {"match_type", "contains"}, {"pattern", "x"}, {"active", true}, {"priority", 1}};
    for (const auto *f : {&l::wholesaleRules::pattern, &l::wholesaleRules::reason}) {
        rows.push_back({f, "POST /wholesale_exclusion_rules.php", "manager", rule, "/" + std::string(f->member)});
        rows.push_back({f, "POST /wholesale_exclusion_rules.php", "manager", Json{{"id", 1}}, "/" + std::string(f->member)});
    }
    // A supplier document's profile (stored: it has its row pattern).
    const Json profile{{"vendor_key", "granica"}, {"item_row_regex", "(?P<name>.+)"}};
    for (const auto *f : l::vendorProfile::kProfile)
        rows.push_back({f, "POST /doc_parse/upsert.php", "manager", profile, "/" + std::string(f->member)});
    return rows;
}

// The stored texts of writing routes outside the table: what no user types
// on a form (what the program itself fills in: versions, times, file names
// and paths, sources; what the stock's rows carry into an order; texts read
// from a file), each with why.
std::set<std::pair<std::string, std::string>> textsOutsideTheTable()
{
    return {
        // The sign-in's own limits are the users' (refused by the users' table).
        {"POST /auth/login.php", "/username"},
        {"POST /auth/login.php", "/password"},
        // The program's version and platform, which the support mail carries.
        {"POST /support/send_support_mail.php", "/app_version"},
        {"POST /support/send_support_mail.php", "/platform"},
        // The moment the program saved the takings.
        {"POST /daily_sales_upsert.php", "/saved_at_utc"},
        // An address taken off a list is one the list shows.
        {"DELETE /daily_sales_recipients.php", "/email"},
        {"DELETE /order_recipients.php", "/email"},
        {"DELETE /primke_supplier_emails.php", "/email"},
        // An order's lines come from the stock's rows, its status from a list.
        {"POST /order_send.php", "/lines/0/sku"},
        {"POST /order_send.php", "/lines/0/naziv"},
        {"POST /order_send.php", "/lines/0/jmj"},
        {"POST /order_send.php", "/lines/0/supplier_name"},
        {"POST /order_send.php", "/lines/0/last_primka_date"},
        {"POST /order_send.php", "/lines/0/last_sale_date"},
        {"POST /order_update.php", "/status"},
        // An order's mail goes to the addresses of the orders' recipient list
        // (typed there, and held to its row).
        {"POST /order_send_email.php", "/recipients/0"},
        // The supplier's name heads the inquiry from the order's supplier.
        {"POST /order_send_supplier_inquiry.php", "/supplier_name"},
        // An offer's supplier details come from the supplier picked.
        {"POST /ponuda_create.php", "/dobavljac_oib"},
        {"POST /ponuda_create.php", "/dobavljac_mjesto"},
        {"POST /ponuda_create.php", "/dobavljac_source"},
        // A user's role is picked from a list.
        {"POST /users/create.php", "/role"},
        {"POST /users/restore.php", "/role"},
        // A service form's damage and accessory chips are picked from lists;
        // its PDF's name, folder and time are the program's.
        {"POST /servis_forms/create.php", "/ostecenja/0"},
        {"POST /servis_forms/create.php", "/oprema/0"},
        {"POST /servis_forms/update_pdf_meta.php", "/pdf_file_name"},
        {"POST /servis_forms/update_pdf_meta.php", "/pdf_rel_path"},
        {"POST /servis_forms/update_pdf_meta.php", "/pdf_generated_at"},
        // Imported files: their names, notes and sources come with the file.
        {"POST /primke_upload_chunk.php", "/file/filename"},
        {"POST /primke_upload_chunk.php", "/file/note"},
        {"POST /primke_upload_chunk.php", "/file/source"},
        {"POST /sales_import_start.php", "/filename"},
        {"POST /wholesale_import_start.php", "/filename"},
        // A purchase e-mail's OIB is the supplier's, read from its receipts.
        {"POST /primke_supplier_emails.php", "/oib"},
        // Typed, and held to the users' table by the same reading as a new
        // user's (rows above); changing them here would end the sessions
        // the other rows use, and a restore needs a removed user.
        {"POST /users/update.php", "/username"},
        {"POST /users/update.php", "/password"},
        {"POST /users/restore.php", "/ime_prezime"},
        {"POST /users/restore.php", "/password"},
    };
}

// What the server answers to one character (or byte) over each field's
// limit, written out as the user reads it: the label, the adjective agreeing
// with it, the limit grouped and the noun of its count.
std::string writtenRefusal(const tesmor::limits::FieldLimit *f)
{
    namespace l = tesmor::limits;
    namespace c = l::catalogue;
    static const std::map<const l::FieldLimit *, std::string> texts{
        {&l::servis::prodajnoMjesto, "Prodajno mjesto je predugo: najviše 200 znakova."},
        {&l::servis::ime, "Ime je predugo: najviše 200 znakova."},
        {&l::servis::prezime, "Prezime je predugo: najviše 200 znakova."},
        {&l::servis::email, "E-mail je predug: najviše 254 znaka."},
        {&l::servis::msisdn, "Telefon je predug: najviše 50 znakova."},
        {&l::servis::proizvodjac, "Proizvođač je predug: najviše 200 znakova."},
        {&l::servis::model, "Model je predug: najviše 200 znakova."},
        {&l::servis::serijskiBroj, "Serijski broj je predug: najviše 200 znakova."},
        {&l::servis::opisKvara, "Opis kvara je predug: najviše 20.000 znakova."},
        {&l::servis::napomena, "Napomena je preduga: najviše 20.000 znakova."},
        {&l::support::username, "Korisničko ime je predugo: najviše 200 znakova."},
        {&l::support::message, "Opis problema je predug: najviše 20.000 znakova."},
        {&l::inquiry::subject, "Predmet je predug: najviše 300 znakova."},
        {&l::inquiry::message, "Poruka je preduga: najviše 5.000 znakova."},
        {&l::inquiry::standardText, "Tekst zahtjeva je predug: najviše 2.000 znakova."},
        {&l::inquiry::recipient, "Adresa primatelja je preduga: najviše 254 znaka."},
        {&l::inquiry::replyTo, "Reply-To adresa je preduga: najviše 254 znaka."},
        {&c::naziv, "Naziv je predug: najviše 500 znakova."},
        {&c::adresa, "Adresa je preduga: najviše 500 znakova."},
        {&c::oib, "OIB je predug: najviše 500 znakova."},
        {&c::telefon, "Telefon je predug: najviše 500 znakova."},
        {&c::email, "E-mail je predug: najviše 254 znaka."},
        {&c::kontakt, "Kontakt osoba je preduga: najviše 500 znakova."},
        {&c::sifra, "Šifra je preduga: najviše 100 znakova."},
        {&c::mjesto, "Mjesto je predugo: najviše 500 znakova."},
        {&l::users::username, "Korisničko ime je predugo: najviše 100 znakova."},
        {&l::users::imePrezime, "Ime i prezime je predugo: najviše 200 znakova."},
        {&l::users::password, "Lozinka je preduga: najviše 200 znakova."},
        {&l::povrat::napomena, "Napomena je preduga: najviše 5.000 znakova."},
        {&l::povrat::sifra, "Šifra je preduga: najviše 100 znakova."},
        {&l::povrat::naziv, "Naziv artikla je predug: najviše 500 znakova."},
        {&l::orders::note, "Napomena je preduga: najviše 2.000 znakova."},
        {&l::recipients::order, "Adresa primatelja je preduga: najviše 254 znaka."},
        {&l::offer::kupac, "Kupac je predug: najviše 500 znakova."},
        {&l::offer::dobavljac, "Dobavljač je predug: najviše 500 znakova."},
        {&l::offer::veza, "Veza na dokument je preduga: najviše 500 znakova."},
        {&l::offer::napomena, "Napomena dokumenta je preduga: najviše 5.000 znakova."},
        {&l::offer::sifra, "Šifra artikla je preduga: najviše 100 znakova."},
        {&l::offer::naziv, "Naziv artikla je predug: najviše 500 znakova."},
        {&l::offer::opis, "Opis / specifikacija artikla je predug: najviše 2.000 znakova."},
        {&l::company::name, "Naziv tvrtke je predug: najviše 500 znakova."},
        {&l::company::oib, "OIB je predug: najviše 500 znakova."},
        {&l::company::address, "Adresa je preduga: najviše 500 znakova."},
        {&l::company::subtitle, "Extra linija je preduga: najviše 500 znakova."},
        {&l::company::phone, "Telefon je predug: najviše 500 znakova."},
        {&l::company::email, "Email je predug: najviše 254 znaka."},
        {&l::company::web1, "Web 1 je predug: najviše 500 znakova."},
        {&l::company::web2, "Web 2 je predug: najviše 500 znakova."},
        {&l::company::workHours, "Radno vrijeme je predugo: najviše 500 znakova."},
        {&l::company::slogan, "Slogan je predug: najviše 500 znakova."},
        {&l::company::bank1Name, "Banka 1 — naziv je predug: najviše 500 znakova."},
        {&l::company::bank1Iban, "Banka 1 — IBAN je predug: najviše 500 znakova."},
        {&l::company::bank2Name, "Banka 2 — naziv je predug: najviše 500 znakova."},
        {&l::company::bank2Iban, "Banka 2 — IBAN je predug: najviše 500 znakova."},
        {&l::offerSettings::primatelj, "Primatelj je predug: najviše 500 znakova."},
        {&l::offerSettings::iban, "IBAN je predug: najviše 500 znakova."},
        {&l::offerSettings::model, "Model je predug: najviše 500 znakova."},
        {&l::offerSettings::poziv, "Poziv na broj je predug: najviše 500 znakova."},
        {&l::offerSettings::opisPlacanja, "Opis plaćanja je predug: najviše 500 znakova."},
        {&l::versions::version, "Verzija je preduga: najviše 40 znakova."},
        {&l::versions::releaseNotes, "Release notes su preduge: najviše 5.000 znakova."},
        {&l::versions::instructions, "Upute za korisnike su preduge: najviše 5.000 znakova."},
        {&l::versions::link, "Link je predug: najviše 2.000 znakova."},
        {&l::versions::apkLink, "APK link je predug: najviše 2.000 znakova."},
        {&l::versions::winSha256, "SHA256 (Windows installer) je predug: najviše 64 znaka."},
        {&l::versions::apkSha256, "SHA256 (APK) je predug: najviše 64 znaka."},
        {&l::schedule::name, "Naziv je predug: najviše 100 znakova."},
        {&l::schedule::recipient, "Email primatelja je predug: najviše 254 znaka."},
        {&l::recipients::report, "Email primatelja je predug: najviše 254 znaka."},
        {&c::purchaseEmail, "E-mail je predug: najviše 254 znaka."},
        {&l::wholesaleRules::pattern, "Uzorak je predug: najviše 200 znakova."},
        {&l::wholesaleRules::reason, "Razlog je predug: najviše 500 znakova."},
        {&l::vendorProfile::vendorKey, "vendor_key je predug: najviše 4.000 znakova."},
        {&l::vendorProfile::vendorName, "vendor_name je predug: najviše 4.000 znakova."},
        {&l::vendorProfile::detect, "detect_regex je predug: najviše 4.000 znakova."},
        {&l::vendorProfile::docType, "doc_type_regex je predug: najviše 4.000 znakova."},
        {&l::vendorProfile::date, "date_regex je predug: najviše 4.000 znakova."},
        {&l::vendorProfile::itemsHeader, "items_header_regex je predug: najviše 4.000 znakova."},
        {&l::vendorProfile::itemsEnd, "items_end_regex je predug: najviše 4.000 znakova."},
        {&l::vendorProfile::ignoreRecap, "ignore_recap_line_regex je predug: najviše 4.000 znakova."},
        {&l::vendorProfile::uom, "uom_regex je predug: najviše 4.000 znakova."},
        {&l::vendorProfile::itemRow, "item_row_regex je predug: najviše 4.000 znakova."},
        {&l::vendorProfile::number, "number_regex je predug: najviše 4.000 znakova."},
        {&l::vendorProfile::postprocess, "postprocess_json je predug: najviše 4.000 znakova."},
    };
    const auto it = texts.find(f);
    return it == texts.end() ? std::string() : it->second;
}

// A text of `n` as the limit counts: characters of two bytes each ("č"), so
// that a count of bytes shows; an address of ASCII.
std::string typedText(const tesmor::limits::FieldLimit &f, int n)
{
    if (f.unit == tesmor::limits::FieldLimit::Utf8Bytes)
        return std::string(size_t(n) - std::string("@tesmor.hr").size(), 'a') + "@tesmor.hr";
    std::string out;
    for (int i = 0; i < n; ++i)
        out += "č";
    return out;
}

// Texts that go into a mail's head, each with a line break or another
// control character in it: refused with the Croatian text naming it.
struct HeadRow
{
    std::string name;
    std::string route;
    const char *user;
    Json body;
    std::string pointer;
    std::string value;
};

std::vector<HeadRow> headRows()
{
    const Json inquiry{{"order_id", 1}, {"recipients", {"nabava@tesmor.local"}}};
    const Json support{{"username", "u"}, {"message", "m"}, {"app_version", "1"}, {"platform", "linux"}};
    const Json schedule{{"name", "Dnevni"},    {"is_active", 1},     {"days_mask", 127}, {"grace_minutes", 3},
                        {"send_for", "today"}, {"times", {"19:00"}}, {"recipients", {"a@b.hr"}}};
    const std::string bcc = "\r\nBcc: evil@example.com";
    return {
        {"inquiry subject with CR LF", "POST /order_send_supplier_inquiry.php", "manager", inquiry, "/subject", "Upit\r\nBcc: evil@example.com"},
        {"inquiry subject with a line separator", "POST /order_send_supplier_inquiry.php", "manager", inquiry, "/subject", "Upit\u2028Bcc: x"},
        {"inquiry subject with NEL", "POST /order_send_supplier_inquiry.php", "manager", inquiry, "/subject", "Upit\u0085Bcc: x"},
        {"inquiry supplier with LF", "POST /order_send_supplier_inquiry.php", "manager", inquiry, "/supplier_name", "Dobavljač\nBcc: x"},
        {"inquiry Reply-To with CR LF", "POST /order_send_supplier_inquiry.php", "manager", inquiry, "/reply_to/0", "a@b.hr" + bcc},
        {"inquiry Reply-To with DEL", "POST /order_send_supplier_inquiry.php", "manager", inquiry, "/reply_to/0", "a\u007f@b.hr"},
        {"inquiry recipient with a tab", "POST /order_send_supplier_inquiry.php", "manager", inquiry, "/recipients/0", "a@b.hr\tBcc: x"},
        {"order mail recipient with SOH", "POST /order_send_email.php", "manager", Json{{"order_id", 1}}, "/recipients/0", "a@b\x01.hr"},
        {"report recipient with CR", "POST /daily_sales_recipients.php", "manager", Json::object(), "/email", "a@b.hr\rBcc: x"},
        {"report recipient with an escape", "POST /daily_sales_recipients.php", "manager", Json::object(), "/email", "a\u001b@b.hr"},
        {"schedule recipient with LF", "POST /daily_sales_schedule_update.php", "manager", schedule, "/recipients/0", "a@b.hr\nBcc: x"},
        {"order recipient with a C1 control", "POST /order_recipients.php", "manager", Json::object(), "/email", "a\u0090@b.hr"},
        {"purchase e-mail with LF", "POST /primke_supplier_emails.php", "manager", Json{{"oib", "1"}}, "/email", "a@b.hr\nBcc: x"},
        {"support name with CR LF", "POST /support/send_support_mail.php", nullptr, support, "/username", "u" + bcc},
        {"support version with LF", "POST /support/send_support_mail.php", nullptr, support, "/app_version", "1\nX: y"},
        {"support platform with a paragraph separator", "POST /support/send_support_mail.php", nullptr, support, "/platform", "linux\u2029X: y"},
    };
}

} // namespace

class TstServerFields : public QObject
{
    Q_OBJECT
    DemoServer m_server;
    std::map<std::string, std::unique_ptr<httplib::Client>> m_clients;
    std::map<std::string, long long> m_ids;

    httplib::Client &client(const char *user)
    {
        const std::string key = user ? user : "";
        auto &c = m_clients[key];
        if (!c)
            c = m_server.http(user);
        return *c;
    }
    // The body with the acting user's own id where it names one.
    Json withIds(Json body, const char *user)
    {
        for (auto &[key, value] : body.items())
            if (value == kOwnId)
                value = m_ids[user];
        if (body.contains("stavke") && body["stavke"].is_array())
            for (Json &item : body["stavke"])
                if (item.is_object() && item.value("stavka_id", Json()) == kOfferItemId) {
                    // Read when sent: a replaced offer's items are new rows.
                    DemoDb db(m_server.dbPath().toStdString());
                    item["stavka_id"] = db.number("SELECT id FROM ponude_stavke WHERE ponuda_id = 1 ORDER BY id LIMIT 1");
                }
        return body;
    }
    // An import's chunk needs a started import.
    Json withImport(Json body, const std::string &route, const char *user)
    {
        if (route.find("_upsert_lines.php") == std::string::npos)
            return body;
        static int n = 0;
        char digest[80];
        std::snprintf(digest, sizeof digest, "%064x", 0xF1E1D + ++n);
        const std::string kind = route.substr(route.find('/') + 1, route.find("_upsert") - route.find('/') - 1);
        const Answer start = send(client(user), "POST /" + kind + "_import_start.php",
                                  Json{{"filename", "f.csv"}, {"file_sha256", digest}}.dump());
        body["import_id"] = start.body["data"]["import_id"];
        return body;
    }
    // A receipts chunk of a file of its own.
    static Json withOwnFile(Json body)
    {
        if (body.contains("file")) {
            static int n = 0;
            char digest[80];
            std::snprintf(digest, sizeof digest, "%064x", 0xF11E + ++n);
            body["file"]["sha256"] = digest;
        }
        return body;
    }

    // The row's request with `value` at its field.
    Answer sendWith(const std::string &route, const char *user, const Json &base, const std::string &pointer,
                    const Json &value)
    {
        Json body = withOwnFile(withImport(withIds(base, user), route, user));
        body[Json::json_pointer(pointer)] = value;
        return send(client(user), route, body.dump());
    }
    // A refusal in the envelope, or the import's one line skipped (the line
    // imports answer in "data", the receipts at the top) or its text cut.
    static void expectAnswer(const Answer &a, FieldRow::Over over)
    {
        if (over == FieldRow::Refused) {
            QVERIFY2(a.status == 400 && a.body.value("ok", Json()) == Json(false) && a.body["error"].is_string(),
                     a.body.dump().c_str());
            return;
        }
        QVERIFY2(a.status == 200, a.body.dump().c_str());
        const Json &counts = a.body.contains("data") ? a.body["data"] : a.body;
        QCOMPARE(counts[over == FieldRow::RowShortened ? "shortened" : "skipped"], Json(1));
        if (counts.contains("inserted"))
            QCOMPARE(counts["inserted"], Json(0));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.start());
        DemoDb db(m_server.dbPath().toStdString());
        for (const char *u : {"admin", "manager", "korisnik"})
            m_ids[u] = db.number("SELECT id FROM users WHERE username = ?", {u});
    }
    void cleanupTestCase()
    {
        m_clients.clear();
        m_server.stop();
    }

    // A text over its field's limit is refused and names what is wrong; an
    // import's line is skipped or its text cut, and the answer counts it.
    void textsOverTheirLimit_data()
    {
        QTest::addColumn<int>("row");
        const auto rows = textRows();
        for (size_t i = 0; i < rows.size(); ++i)
            QTest::newRow(rows[i].name.c_str()) << int(i);
    }
    void textsOverTheirLimit()
    {
        QFETCH(int, row);
        const FieldRow r = textRows()[size_t(row)];
        expectAnswer(sendWith(r.route, r.user, r.body, r.pointer, overLimit(r.limit, r.shape)), r.over);
    }

    // The fields of the table of limits the client's forms read: each takes
    // its limit counted as the user counts it (a character of two bytes is
    // one) and refuses one more by its label and the limit, in Croatian,
    // never by the member's name. Every field of the table has its row.
    void typedTextsAreRefusedByTheirLabel_data()
    {
        QTest::addColumn<int>("row");
        const auto rows = typedRows();
        for (size_t i = 0; i < rows.size(); ++i)
            QTest::newRow((rows[i].route + " " + std::string(rows[i].limit->member)).c_str()) << int(i);
    }
    void typedTextsAreRefusedByTheirLabel()
    {
        QFETCH(int, row);
        const TypedRow r = typedRows()[size_t(row)];
        const auto &f = *r.limit;
        const Answer fits = sendWith(r.route, r.user, r.body, r.pointer, typedText(f, f.maxChars));
        QVERIFY2(fits.status == 200, fits.body.dump().c_str());
        const Answer over = sendWith(r.route, r.user, r.body, r.pointer, typedText(f, f.maxChars + 1));
        QCOMPARE(over.status, 400);
        const std::string expected = writtenRefusal(r.limit);
        QVERIFY2(!expected.empty(), ("write the refusal of \"" + std::string(f.label) + "\" out in writtenRefusal").c_str());
        QCOMPARE(over.body.value("error", Json()), Json(expected));
    }
    void everyTableFieldHasItsRoute()
    {
        std::set<const tesmor::limits::FieldLimit *> covered;
        for (const TypedRow &r : typedRows())
            covered.insert(r.limit);
        for (const auto *f : tesmor::limits::kAll)
            QVERIFY2(covered.count(f), std::string(f->label).c_str());
        for (const auto *f : tesmor::limits::kNoForm)
            QVERIFY2(covered.count(f), std::string(f->label).c_str());
    }

    // Every stored text of every writing route (the rows above, which the
    // route table holds complete) that a user types is a field of the shared
    // table, refused by its label and limit; the rest are named in
    // textsOutsideTheTable() with why. A new route or member with a typed text and no
    // row in the table fails here.
    void everyTypedTextIsInTheTable()
    {
        std::set<std::pair<std::string, std::string>> typed;
        for (const TypedRow &r : typedRows())
            typed.insert({r.route, r.pointer});
        const std::set<std::pair<std::string, std::string>> notTyped = textsOutsideTheTable();
        std::set<std::pair<std::string, std::string>> seen;
        std::string missing;
        for (const FieldRow &r : textRows()) {
            if (r.over != FieldRow::Refused)
                continue; // an imported line, read from a file
            const std::pair<std::string, std::string> key{r.route, r.pointer};
            seen.insert(key);
            if (!typed.count(key) && !notTyped.count(key))
                missing += "\n  " + r.route + " " + r.pointer;
        }
        QVERIFY2(missing.empty(),
                 ("give these a row in field_limits.h, or say in textsOutsideTheTable() why:" + missing).c_str());
        // A line there for a text no longer stored is stale.
        for (const auto &key : notTyped)
            QVERIFY2(seen.count(key), (key.first + " " + key.second).c_str());
    }

    // A text that goes into a mail's head refuses line breaks and other
    // control characters, and nothing is sent or stored.
    void mailHeadsRefuseControlCharacters_data()
    {
        QTest::addColumn<int>("row");
        const auto rows = headRows();
        for (size_t i = 0; i < rows.size(); ++i)
            QTest::newRow(rows[i].name.c_str()) << int(i);
    }
    void mailHeadsRefuseControlCharacters()
    {
        QFETCH(int, row);
        const HeadRow r = headRows()[size_t(row)];
        DemoDb db(m_server.dbPath().toStdString());
        const long long mails = db.number("SELECT COUNT(*) FROM order_outbox");
        const Answer a = sendWith(r.route, r.user, r.body, r.pointer, r.value);
        QVERIFY2(a.status == 400 && a.body["error"].is_string(), a.body.dump().c_str());
        QCOMPARE(db.number("SELECT COUNT(*) FROM order_outbox"), mails);
        // The same request with a plain text there passes.
        const bool address = r.pointer.find("mail") != std::string::npos || r.pointer.find("recipients") != std::string::npos ||
                             r.pointer.find("reply_to") != std::string::npos;
        const std::string plain = address ? "nabava@tesmor.local" : "Upit";
        const Answer passes = sendWith(r.route, r.user, r.body, r.pointer, plain);
        QVERIFY2(passes.status == 200, (plain + " " + passes.body.dump()).c_str());
    }

    // An order mail's attachment is named by a plain file name: no folder,
    // no "." or "..", no line break (the name heads the attachment in the mail).
    void attachmentNamesArePlainFileNames()
    {
        const auto mail = [&](const std::string &attachmentName, const std::string &fileName) {
            httplib::MultipartFormDataItems items{{"order_id", "1", "", ""},
                                                  {"recipients_json", R"(["nabava@tesmor.local"])", "", ""},
                                                  {"attachment", "a;b\n", fileName, "text/csv"}};
            if (!attachmentName.empty())
                items.push_back({"attachment_name", attachmentName, "", ""});
            return answerOf(client("manager").Post("/public/order_send_email_upload.php", items));
        };
        DemoDb db(m_server.dbPath().toStdString());
        const long long mails = db.number("SELECT COUNT(*) FROM order_outbox");
        for (const auto &[attachmentName, fileName] :
             {std::pair{std::string("a\r\nBcc: evil@example.com"), std::string("n.csv")},
              std::pair{std::string(".."), std::string("n.csv")},
              std::pair{std::string("."), std::string("n.csv")},
              std::pair{std::string("../n.csv"), std::string("n.csv")},
              std::pair{std::string("mapa\\n.csv"), std::string("n.csv")},
              std::pair{std::string("n\t.csv"), std::string("n.csv")},
              std::pair{std::string("n\xE2\x80\xA8.csv"), std::string("n.csv")},
              std::pair{std::string("n\".csv"), std::string("n.csv")},
              std::pair{std::string("n.csv; filename=x.exe"), std::string("n.csv")},
              std::pair{std::string(), std::string("..")},
              std::pair{std::string(), std::string("n\r\nBcc: x.csv")}}) {
            const Answer a = mail(attachmentName, fileName);
            // (A file part named ".." or with a line break is not taken as a file
            // by the form reader at all: "Nedostaje privitak".)
            QVERIFY2(a.status == 400 && (attachmentName.empty() || a.body["error"] == Json(kFileNameRefusalText)),
                     (attachmentName + "|" + fileName + " " + a.body.dump()).c_str());
        }
        QCOMPARE(db.number("SELECT COUNT(*) FROM order_outbox"), mails);
        const Answer named = mail("narudžba 1.csv", "n.csv");
        QVERIFY2(named.status == 200 && named.body["data"]["attachment_name"] == Json("narudžba 1.csv"),
                 named.body.dump().c_str());
    }

    // A date no shop document carries, a moment that is none, an amount no
    // document holds: refused, or the import's line skipped and counted.
    void valuesOutOfRange_data()
    {
        QTest::addColumn<int>("row");
        const auto rows = valueRows();
        for (size_t i = 0; i < rows.size(); ++i)
            QTest::newRow(rows[i].name.c_str()) << int(i);
    }
    void valuesOutOfRange()
    {
        QFETCH(int, row);
        const ValueRow r = valueRows()[size_t(row)];
        expectAnswer(sendWith(r.route, r.user, r.body, r.pointer, r.value), r.over);
    }

    // The same routes take the same fields within their limits and ranges:
    // the tables' bodies are requests that pass, so a refusal above is the
    // field's.
    void theTablesBodiesPass()
    {
        for (const char *route : {"POST /ponuda_create.php", "POST /servis_forms/create.php", "POST /order_send.php",
                                  "POST /povrat_robe_insert.php"}) {
            for (const ValueRow &r : valueRows()) {
                if (r.route != route)
                    continue;
                const Answer a = send(client(r.user), r.route, withIds(r.body, r.user).dump());
                QVERIFY2(a.status == 200, (std::string(route) + " " + a.body.dump()).c_str());
                break;
            }
        }
        Json takings = takingsBody();
        takings["saved_at_utc"] = "2025-05-05T18:05:09.123Z";
        takings["date"] = "2100-01-01";
        QCOMPARE(send(client("korisnik"), "POST /daily_sales_upsert.php", takings.dump()).status, 200);
        takings["date"] = "2000-01-01";
        takings["saved_at_utc"] = "2000-01-01 08:00:00+02:00";
        QCOMPARE(send(client("korisnik"), "POST /daily_sales_upsert.php", takings.dump()).status, 200);
    }

    // Form and multipart fields and query texts: what is not UTF-8 is
    // refused by name; an audit text is cut at a character's start and the
    // answer says which texts were cut.
    void formTextsAreCheckedAtTheBoundary()
    {
        httplib::Client &c = client("korisnik");
        std::string details = "x"; // 2,001 bytes: the 2,000th is inside the last "ž"
        for (int i = 0; i < 1000; ++i)
            details += "ž";
        const Answer cut = answerOf(c.Post("/public/logs/create.php", httplib::Params{{"module", "Ponude"},
                                                                                     {"action_type", "create"},
                                                                                     {"details", details},
                                                                                     {"action", "Nova ponuda"}}));
        QVERIFY2(cut.status == 200, cut.body.dump().c_str());
        QCOMPARE(cut.body["data"]["cut"], Json::array({"details"}));
        DemoDb db(m_server.dbPath().toStdString());
        const std::string stored =
            db.text("SELECT details FROM activity_logs WHERE id = ?", {std::to_string(cut.body["data"]["id"].get<long long>())});
        QCOMPARE(stored.size(), size_t(1999));
        QCOMPARE(QString::fromUtf8(stored.data(), qsizetype(stored.size())).toUtf8().toStdString(), stored);

        // Not UTF-8: a form field, a query text.
        const Answer badForm = answerOf(c.Post("/public/logs/create.php",
                                               httplib::Params{{"module", "Ponude\xFF"}, {"action_type", "create"}}));
        QVERIFY2(badForm.status == 400 && badForm.body["error"].get<std::string>().find("module") != std::string::npos,
                 badForm.body.dump().c_str());
        const Answer badQuery = answerOf(c.Get("/public/kupci_list.php?q=%C5"));
        QVERIFY2(badQuery.status == 400 && badQuery.body["error"].get<std::string>().find("\"q\"") != std::string::npos,
                 badQuery.body.dump().c_str());

        // The order mail's attachment name: at most 255 bytes of UTF-8, and so
        // is the file's own name when it stands in for it.
        const auto mail = [&](const std::string &attachmentName, const std::string &fileName) {
            httplib::MultipartFormDataItems items{{"order_id", "1", "", ""},
                                                  {"recipients_json", R"(["nabava@tesmor.local"])", "", ""},
                                                  {"attachment", "a;b\n", fileName, "text/csv"}};
            if (!attachmentName.empty())
                items.push_back({"attachment_name", attachmentName, "", ""});
            return answerOf(client("manager").Post("/public/order_send_email_upload.php", items));
        };
        for (const auto &[attachmentName, fileName, field] :
             {std::tuple{std::string(3000004, 'n'), std::string("n.csv"), "attachment_name"},
              std::tuple{std::string("narud\xFE\xFF.csv"), std::string("n.csv"), "attachment_name"},
              std::tuple{std::string(), std::string("narud\xC3.csv"), "attachment"}}) {
            const Answer a = mail(attachmentName, fileName);
            QVERIFY2(a.status == 400 && a.body["error"].get<std::string>().find(field) != std::string::npos,
                     a.body.dump().c_str());
        }
        const Answer named = mail("narudžba_1.csv", "x/y.csv");
        QVERIFY2(named.status == 200, named.body.dump().c_str());
        QCOMPARE(db.text("SELECT attachment_name FROM order_outbox ORDER BY id DESC LIMIT 1"), std::string("narudžba_1.csv"));

        // The day's report: its date a shop date, its name UTF-8.
        const auto report = [&](const std::string &date, const std::string &attachmentName) {
            httplib::MultipartFormDataItems items{{"date", date, "", ""},
                                                  {"recipients_json", R"(["voditelj@tesmor.local"])", "", ""},
                                                  {"attachment", "PK..xl/workbook.xml..", "r.xlsx", "application/zip"},
                                                  {"attachment_name", attachmentName, "", ""}};
            return answerOf(c.Post("/public/daily_sales_send_report_upload.php", items));
        };
        QCOMPARE(report("9999-12-31", "dnevna_prodaja_9999-12-31.xlsx").status, 400);
        const Answer badName = report("2025-05-05", "dnevna_prodaja_\xFF.xlsx");
        QVERIFY2(badName.status == 400 && badName.body["error"].get<std::string>().find("attachment_name") != std::string::npos,
                 badName.body.dump().c_str());
        QCOMPARE(report("2025-05-05", "dnevna_prodaja_2025-05-05.xlsx").status, 200);
    }

    // E-mail addresses are read in one pass: 100,000 characters neither end
    // the server nor are stored, and no route stores an address past 254.
    void longAddressesAreRefused()
    {
        const std::string huge = std::string(100000, 'a') + "@tesmor.hr", long10k = std::string(10000, 'a') + "@tesmor.hr";
        Json schedule{{"name", "Dnevni"},    {"is_active", 1},     {"days_mask", 127}, {"grace_minutes", 3},
                      {"send_for", "today"}, {"times", {"19:00"}}, {"recipients", {huge}}};
        for (const std::string &address : {huge, long10k}) {
            schedule["recipients"] = Json::array({address});
            const Answer a = send(client("manager"), "POST /daily_sales_schedule_update.php", schedule.dump());
            QVERIFY2(a.status == 400, a.body.dump().c_str());
        }
        for (const char *route : {"POST /daily_sales_recipients.php", "POST /order_recipients.php"})
            QCOMPARE(send(client("manager"), route, Json{{"email", huge}}.dump()).status, 400);
        // The server is still there, and stored none of them.
        schedule["recipients"] = Json::array({"voditelj@tesmor.local"});
        QCOMPARE(send(client("manager"), "POST /daily_sales_schedule_update.php", schedule.dump()).status, 200);
        DemoDb db(m_server.dbPath().toStdString());
        QCOMPARE(db.number("SELECT COUNT(*) FROM daily_sales_recipients WHERE length(email) > 254"), 0LL);
        QCOMPARE(db.number("SELECT COUNT(*) FROM order_recipients WHERE length(email) > 254"), 0LL);
        QVERIFY(db.number("SELECT MAX(length(recipients_json)) FROM daily_sales_schedule") < 300);
    }

    // The audit trail's numbers are whole numbers or nothing: "3abc" claims
    // nobody and pages as if it were not sent.
    void auditNumbersAreWholeNumbers()
    {
        httplib::Client &c = client("korisnik");
        const Answer a = answerOf(c.Post("/public/logs/create.php", httplib::Params{{"module", "Ponude"},
                                                                                   {"action_type", "create"},
                                                                                   {"user_id", "3abc"}}));
        QVERIFY2(a.status == 200, a.body.dump().c_str());
        DemoDb db(m_server.dbPath().toStdString());
        const auto claimed = db.column("SELECT claimed_user_id FROM activity_logs WHERE id = ?",
                                       {std::to_string(a.body["data"]["id"].get<long long>())});
        QVERIFY(claimed.size() == 1 && !claimed.front());
        const Answer page = answerOf(client("admin").Get("/public/logs/list.php?limit=3abc&offset=2x"));
        QCOMPARE(page.body["data"]["limit"], Json(50));
        QCOMPARE(page.body["data"]["offset"], Json(0));
    }

    // Every route that writes is in one of the tables above, or among those
    // that store nothing of their own: a new route must say where it stands.
    void everyWritingRouteIsCovered()
    {
        std::set<std::string> covered = kWithoutFreeValues;
        covered.insert(kFormRoutes.begin(), kFormRoutes.end());
        for (const FieldRow &r : textRows())
            covered.insert(r.route);
        for (const ValueRow &r : valueRows())
            covered.insert(r.route);
        const auto routes = listedRoutes();
        QVERIFY(routes.size() > 100);
        for (const std::string &line : routes) {
            const std::string route = line.substr(0, line.rfind(' '));
            if (route.rfind("GET ", 0) == 0)
                continue;
            QVERIFY2(covered.count(route), route.c_str());
        }
    }
};

QTEST_GUILESS_MAIN(TstServerFields)
#include "tst_server_fields.moc"
