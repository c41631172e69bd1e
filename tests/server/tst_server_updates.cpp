// Every update route of the stand-in server keeps what a request does not
// carry: a record stored with every member filled, then changed in one
// member, reads back with only that member changed. A client whose form
// shows only some members cannot blank the others, and a member sent as null
// is refused or kept (or, where the member may be cleared, stored as null),
// never read as 0 or an empty text.
#include "support/demo_answer.h"
#include "support/demo_db.h"
#include "support/demo_server.h"

// QCOMPARE of two Json values weighs every QTest::toString overload, qfloat16
// included: the type must be complete.
#include <QFloat16>
#include <QTest>
#include <nlohmann/json.hpp>

#include <QProcess>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>

using Json = nlohmann::ordered_json;

namespace {

// Sends the body as JSON and turns the reply into a status and a parsed body. The "/public" prefix
// is added here so that callers write a path just as the server's own route list prints it, which
// the last check of the test relies on.
DemoAnswer post(httplib::Client &c, const std::string &path, const Json &body)
{
    return answerOf(c.Post(("/public" + path).c_str(), body.dump(), "application/json"));
}

} // namespace

// What an update route does with a member sent as null.
enum class NullSent { Kept, Refused };

// Runs one table of update routes through two passes, then holds that table against the server's
// own list of routes. Requests go over HTTP, but the stored state is read straight from the
// database file, so an answer that merely claims success proves nothing. The routes share one
// server and one database, so each pass creates the records it changes. A new route that changes
// stored records makes the test fail until it is added to the table or to the list of exceptions.
class TstServerUpdates : public QObject
{
    Q_OBJECT
    DemoServer m_server;

private slots:
    void initTestCase() { QVERIFY(m_server.start()); }
    void cleanupTestCase() { m_server.stop(); }

    // The first pass sends a change of one member and expects the record to differ in that member
    // alone. The second sends the same change with the other members as null. The third part
    // checks that no changing route is left out. A failed check returns from the whole function,
    // so the rows after it are not tried in that run.
    void anUpdateKeepsWhatItDoesNotCarry()
    {
        auto admin = m_server.http("admin");
        auto korisnik = m_server.http("korisnik");
        // The table below keeps plain pointers to these two clients, so both must exist before it
        // is built and must outlive it.
        QVERIFY(admin && korisnik);
        DemoDb db(m_server.dbPath().toStdString());
        // The service form requests carry the id of the user who makes or changes the form.
        const long long korisnikId = db.number("SELECT id FROM users WHERE username = 'korisnik'");
        // The counter is shared by all rows and both passes. The first pass makes "Promjena1",
        // version "9.1.2" and "Povratak3", the second "Promjena4", "9.1.5" and "Povratak6".
        int made = 0; // each record its own name where names are unique
        // Any answer other than a 200 with a whole-number id becomes -1, which the passes report
        // as a failed create under the row's name.
        const auto newId = [](const DemoAnswer &a) -> long long {
            return a.status == 200 && a.body["data"].is_object() && a.body["data"]["id"].is_number_integer()
                       ? a.body["data"]["id"].get<long long>()
                       : -1;
        };

        // One row of the table: how to make a record, how to change it and how to read it back.
        // The functions capture local variables of the test by reference, so a row must not
        // outlive the test function.
        struct Route
        {
            const char *name;
            // The client that sends the change. The create function picks its own client, which in
            // each row is the same one.
            httplib::Client *as;
            // Stores the record with every member filled; answers its id.
            std::function<long long()> create;
            // Written without "/public" and compared letter for letter with the path the server
            // lists.
            const char *path;
            // The update's body: the id and the one member it changes.
            std::function<Json(long long id)> change;
            // Every stored member of the record as one JSON object ("?" is the id).
            const char *read;
            // The member the change writes, as the read names it, and its new value.
            const char *member;
            // Kept as Json so that the kind of value counts too: the number 7 equals 7.0 but not
            // the text "7".
            Json value;
            // Where the request's members are: the body, or its first item ("stavke").
            const char *membersIn = nullptr;
            // What the route does with the other members sent as null: keeps
            // each as stored, or refuses the request (400) and changes nothing.
            NullSent nullSent = NullSent::Kept;
        };
        const std::vector<Route> routes{
            {"customer (also the offers' recipient)", korisnik.get(),
             [&] {
                 // Each member gets a value of its own, so one that is blanked or swapped with
                 // another shows in the comparison.
                 return newId(post(*korisnik, "/kupac_create.php",
                                   Json{{"naziv", "Elektro Kupac d.o.o."}, {"adresa", "Ilica 1"}, {"oib", "12345678903"},
                                        {"mjesto", "Zagreb"}, {"telefon", "01 2345 678"}, {"email", "kupac@example.com"}}));
             },
             "/kupac_update.php", [](long long id) { return Json{{"id", id}, {"adresa", "Vukovarska 2"}}; },
             "SELECT json_object('naziv', naziv, 'adresa', adresa, 'oib', oib, 'mjesto', mjesto, 'telefon', telefon, "
             "'email', email) FROM ponude_kupci WHERE id = ?",
             "adresa", "Vukovarska 2"},
            {"supplier", korisnik.get(),
             [&] {
                 return newId(post(*korisnik, "/dobavljaci_create.php",
                                   Json{{"naziv", "Kabeli d.d."}, {"kontakt", "Ivo"}, {"email", "nabava@kabeli.hr"},
                                        {"telefon", "021 555 111"}, {"adresa", "Split 3"}}));
             },
             "/dobavljaci_update.php", [](long long id) { return Json{{"id", id}, {"telefon", "021 555 222"}}; },
             "SELECT json_object('naziv', naziv, 'kontakt', kontakt, 'email', email, 'telefon', telefon, "
             "'adresa', adresa) FROM ponude_dobavljaci WHERE id = ?",
             "telefon", "021 555 222"},
            {"article template", korisnik.get(),
             [&] { return newId(post(*korisnik, "/artikl_create.php", Json{{"sifra", "UT-1"}, {"naziv", "Utičnica"}})); },
             "/artikl_update.php", [](long long id) { return Json{{"id", id}, {"naziv", "Utičnica šuko"}}; },
             "SELECT json_object('sifra', sifra, 'naziv', naziv) FROM ponude_artikli WHERE id = ?", "naziv",
             "Utičnica šuko"},
            {"user", admin.get(),
             [&] {
                 // No e-mail is sent, yet the read below includes it, along with the password hash
                 // and the active flag. A change of role that also touched the password would show
                 // there.
                 return newId(post(*admin, "/users/create.php",
                                   Json{{"username", "Promjena" + std::to_string(++made)}, {"ime_prezime", "Pero Promjena"},
                                        {"password", "lozinka-1"}, {"role", "user"}}));
             },
             "/users/update.php", [](long long id) { return Json{{"id", id}, {"role", "manager"}}; },
             "SELECT json_object('username', username, 'ime_prezime', ime_prezime, 'email', email, 'role', role, "
             "'password_hash', password_hash, 'active', active) FROM users WHERE id = ?",
             "role", "manager"},
            {"published version", admin.get(),
             [&] {
                 // The two checksums are 64 characters long, as a SHA-256 in hex is, and use
                 // different letters so that a mix-up between them would show.
                 return newId(post(*admin, "/versions/create.php",
                                   Json{{"version", "9.1." + std::to_string(++made)}, {"release_notes", "Novo"}, {"instructions", "Pokreni"},
                                        {"link", "http://127.0.0.1/v.exe"}, {"apk_link", "http://127.0.0.1/v.apk"},
                                        {"win_sha256", std::string(64, 'a')}, {"apk_sha256", std::string(64, 'b')}}));
             },
             // The version's label is always carried: the route names what it changes by it.
             "/versions/update.php",
             [&](long long id) {
                 // The label is read back from the database because the counter that made it may
                 // have moved on. Sending the stored label leaves it unchanged, and since it is
                 // carried, the second pass does not replace it with null.
                 return Json{{"id", id},
                             {"version", db.text("SELECT version FROM app_versions WHERE id = ?", {std::to_string(id)})},
                             {"release_notes", "Ispravci"}};
             },
             "SELECT json_object('version', version, 'release_notes', release_notes, 'instructions', instructions, "
             "'link', link, 'apk_link', apk_link, 'win_sha256', win_sha256, 'apk_sha256', apk_sha256) "
             "FROM app_versions WHERE id = ?",
             "release_notes", "Ispravci"},
            {"offer item (and the offer's validity and note)", korisnik.get(),
             [&] {
                 // The amounts fit the quantity of 2: 2 times 14.25 is 28.5. After the change to 7
                 // the expected amount is still 28.5, not 99.75, so the route must store what it
                 // is sent and not work out the totals again.
                 const Json item{{"sifra", "K-9"}, {"naziv", "Kabel"}, {"kolicina", 2.0}, {"nabavna", 10.0},
                                 {"rabat", 5.0},   {"marza", 20.0},    {"kupcev_rabat", 3.0}, {"pdv", 25.0},
                                 {"ruc", 2.5},     {"neto", 9.5},      {"vpc", 11.4},    {"mpc", 14.25},
                                 {"iznos", 28.5},  {"ukupno", 28.5},   {"ruc_ukupno", 5.0}, {"napomena", "crni"}};
                 const DemoAnswer a = post(*korisnik, "/ponuda_create.php",
                                           Json{{"kupac", "Kupac"}, {"datum", "2031-08-01"}, {"dani_valjanja", 45},
                                                {"napomena", "Hitno"}, {"stavke", Json::array({item})}});
                 // The answer gives the id of the offer, but the record under test is its item.
                 // The offer has just one, so its row is found by the offer's id.
                 return a.status == 200 ? db.number("SELECT id FROM ponude_stavke WHERE ponuda_id = ?",
                                                    {std::to_string(a.body["data"]["id"].get<long long>())})
                                        : -1;
             },
             "/ponude_stavke_update.php",
             [&](long long id) {
                 // The change is handed only the item's id, while the request must also name the
                 // offer the item belongs to.
                 const long long offer = db.number("SELECT ponuda_id FROM ponude_stavke WHERE id = ?", {std::to_string(id)});
                 return Json{{"ponuda_id", offer}, {"stavke", Json::array({Json{{"stavka_id", id}, {"kolicina", 7.0}}})}};
             },
             "SELECT json_object('kolicina', kolicina, 'nabavna', nabavna, 'rabat', rabat, 'marza', marza, "
             "'kupcev_rabat', kupcev_rabat, 'pdv', pdv, 'ruc', ruc, 'neto', neto, 'vpc', vpc, 'mpc', mpc, "
             "'iznos', iznos, 'ukupno', ukupno, 'ruc_ukupno', ruc_ukupno, 'napomena', napomena, 'sifra', sifra, "
             "'naziv', naziv, 'dani_valjanja', (SELECT dani_valjanja FROM ponude p WHERE p.id = s.ponuda_id), "
             "'offer_napomena', (SELECT napomena FROM ponude p WHERE p.id = s.ponuda_id)) "
             "FROM ponude_stavke s WHERE id = ?",
             "kolicina", 7.0, "stavke"},
            {"service form's document", korisnik.get(),
             [&] {
                 // The record takes two requests: the first stores the form, and the second fills
                 // in the document members through the very route that is tested afterwards.
                 const long long id = newId(post(
                     *korisnik, "/servis_forms/create.php",
                     Json{{"created_by_user_id", korisnikId}, {"datum_predaje", "2031-08-02"}, {"ime", "Ana"},
                          {"prezime", "Kovač"}, {"opis_kvara", "Ne pali"}}));
                 const DemoAnswer meta =
                     post(*korisnik, "/servis_forms/update_pdf_meta.php",
                          Json{{"id", id}, {"last_modified_by_user_id", korisnikId}, {"pdf_file_name", "servis_1.pdf"},
                               {"pdf_rel_path", "servis/servis_1.pdf"}, {"pdf_generated_at", "2031-08-02 10:00:00"}});
                 // Both the status and the "ok" member must report success, otherwise the row
                 // counts as not created.
                 return meta.status == 200 && meta.body["ok"] == Json(true) ? id : -1;
             },
             "/servis_forms/update_pdf_meta.php",
             [&](long long id) {
                 // The user's id goes along with the change but is not among the members read
                 // back, so the test does not compare it.
                 return Json{{"id", id}, {"last_modified_by_user_id", korisnikId}, {"pdf_file_name", "servis_1-2.pdf"}};
             },
             "SELECT json_object('pdf_file_name', pdf_file_name, 'pdf_rel_path', pdf_rel_path, 'pdf_generated_at', "
             "pdf_generated_at, 'ime', ime, 'prezime', prezime, 'opis_kvara', opis_kvara, 'datum_predaje', "
             "datum_predaje) FROM servis_forms WHERE id = ?",
             "pdf_file_name", "servis_1-2.pdf"},
            {"purchase order", admin.get(),
             [&] {
                 // This route answers with "order_id" instead of "id", so newId cannot read it.
                 const DemoAnswer sent =
                     post(*admin, "/order_send.php", Json{{"lines", Json::array({Json{{"sku", "X1"}, {"qty", 2}}})}});
                 // The lambda's return type is deduced, so every return must give a long long. A
                 // plain -1 here would be an int and would not compile beside the other return.
                 if (sent.status != 200)
                     return -1LL;
                 const long long id = sent.body["data"]["order_id"].get<long long>();
                 // The note is added by a separate update, so that the later change of status has
                 // a filled note to keep. The read also joins the quantities of the order's lines,
                 // which shows whether the lines survived.
                 return post(*admin, "/order_update.php", Json{{"id", id}, {"note", "Prije podne"}}).status == 200 ? id : -1;
             },
             "/order_update.php", [](long long id) { return Json{{"id", id}, {"status", "received"}}; },
             "SELECT json_object('status', status, 'note', note, 'lines', (SELECT group_concat(qty) FROM "
             "purchase_order_lines l WHERE l.order_id = o.id)) FROM purchase_orders o WHERE id = ?",
             "status", "received"},
            {"wholesale exclusion rule", admin.get(),
             [&] {
                 // Creating and changing share one path. A body without an id makes a new rule,
                 // and one with an id changes that rule. The new id comes nested under "item", so
                 // it is read here directly.
                 const DemoAnswer a = post(*admin, "/wholesale_exclusion_rules.php",
                                           Json{{"active", true}, {"field_name", "product_name"}, {"match_type", "contains"},
                                                {"pattern", "usluga"}, {"reason", "Usluge"}, {"priority", 5}});
                 return a.status == 200 ? a.body["data"]["item"]["id"].get<long long>() : -1;
             },
             "/wholesale_exclusion_rules.php", [](long long id) { return Json{{"id", id}, {"priority", 7}}; },
             "SELECT json_object('active', active, 'field_name', field_name, 'match_type', match_type, 'pattern', "
             "pattern, 'reason', reason, 'priority', priority) FROM wholesale_exclusion_rules WHERE id = ?",
             "priority", 7, nullptr, NullSent::Refused},
            {"deleted user brought back", admin.get(),
             [&] {
                 // The user is created and then deleted, so the restore has something to bring
                 // back. The row must still be in the table after the deletion, because the passes
                 // read it before the restore. The active flag is left out of this read, so the
                 // row says nothing about it.
                 const long long id = newId(post(*admin, "/users/create.php",
                                                 Json{{"username", "Povratak" + std::to_string(++made)},
                                                      {"ime_prezime", "Vera Povratak"}, {"password", "lozinka-1"},
                                                      {"role", "user"}}));
                 return post(*admin, "/users/delete.php", Json{{"id", id}}).status == 200 ? id : -1;
             },
             // The role is always carried: the restore names the role it gives.
             "/users/restore.php", [](long long id) { return Json{{"id", id}, {"role", "manager"}}; },
             "SELECT json_object('username', username, 'ime_prezime', ime_prezime, 'email', email, 'role', role, "
             "'password_hash', password_hash) FROM users WHERE id = ?",
             "role", "manager"},
            {"company profile", admin.get(),
             [&] {
                 // There is a single profile, with id 1, so both passes work on the same record.
                 // Saving it here again puts the phone back to "01 111 222" before the second pass
                 // changes it. The change needs no id, and the read takes the stored JSON as it
                 // is.
                 const DemoAnswer saved = post(*admin, "/company/profile_save.php",
                                               Json{{"name", "Tesmor d.o.o."}, {"address", "Ilica 5"},
                                                    {"phone", "01 111 222"}, {"bank1_iban", "HR1723600001101234565"}});
                 return saved.status == 200 ? 1LL : -1LL;
             },
             "/company/profile_save.php", [](long long) { return Json{{"phone", "01 333 444"}}; },
             "SELECT data FROM company_profile WHERE id = ?", "phone", "01 333 444"},
        };
        for (const Route &r : routes) {
            const long long id = r.create();
            QVERIFY2(id > 0, r.name);
            const std::string before = db.text(r.read, {std::to_string(id)});
            QVERIFY2(!before.empty(), r.name);
            // The expected record starts as a copy of the stored one. An ordered_json compares its
            // members in order, so the expected and the later record must come from the same read.
            Json expected = Json::parse(before);
            // If the member already held the new value, a route that wrote nothing would pass.
            QVERIFY2(expected[r.member] != r.value, r.name);
            const DemoAnswer a = post(*r.as, r.path, r.change(id));
            QVERIFY2(a.status == 200 && a.body["ok"] == Json(true), (std::string(r.name) + ": " + a.body.dump()).c_str());
            // Replacing the value of an existing member keeps its place, so the order still
            // matches.
            expected[r.member] = r.value;
            const Json after = Json::parse(db.text(r.read, {std::to_string(id)}));
            QVERIFY2(after == expected, (std::string(r.name) + ": " + after.dump() + " instead of " + expected.dump()).c_str());
        }

        // The same change with every other member sent as null, on a record
        // of its own: as the row says, refused in Croatian with nothing
        // changed, or stored with each of those members exactly as it was
        // (never 0, "" or null in place of what was stored).
        for (const Route &r : routes) {
            const long long id = r.create();
            QVERIFY2(id > 0, r.name);
            const Json before = Json::parse(db.text(r.read, {std::to_string(id)}));
            // Starts from the same change as in the first pass, so the id and whatever else the
            // route requires are still carried.
            Json body = r.change(id);
            // This has to be a reference, since the nulls must land in the body that is sent. For
            // the offer item they go into the first entry of "stavke", for the other rows into the
            // body itself.
            Json &members = r.membersIn ? body[r.membersIn][0] : body;
            // The names come from the read, and those the change already carries are skipped. For
            // the customer, "adresa" keeps its new address while naziv, oib, mjesto, telefon and
            // email are added as null.
            for (const auto &[key, value] : before.items())
                if (!members.contains(key))
                    members[key] = nullptr;
            const DemoAnswer a = post(*r.as, r.path, body);
            const Json after = Json::parse(db.text(r.read, {std::to_string(id)}));
            // Holds the answer and both states of the record, so a failure can be understood
            // without running the test again.
            const std::string what = std::string(r.name) + ": " + a.body.dump() + " " + after.dump() + " from " + before.dump();
            // A refusal must leave the whole record alone, including the member that was sent with
            // a proper value.
            if (r.nullSent == NullSent::Refused) {
                QVERIFY2(a.status == 400 && a.body["error"].is_string(), what.c_str());
                QVERIFY2(after == before, what.c_str());
                continue;
            }
            QVERIFY2(a.status == 200, what.c_str());
            // The changed member is left out because its new value was checked in the first pass.
            // A member that was null before must still be null.
            for (const auto &[key, value] : before.items())
                if (key != r.member)
                    QVERIFY2(after[key] == value, (key + " of " + what).c_str());
        }

        // Every route that changes a stored record is in the table above, or
        // here with why it takes no partial change.
        const std::map<std::string, const char *> whole{
            {"POST /ponude_settings_save.php", "each setting is a record of its own; only those named are written"},
            {"POST /daily_sales_schedule_update.php", "the schedule is saved whole; a request without a member is refused"},
            {"POST /daily_sales_upsert.php", "a day's takings are saved whole from the form that shows every amount; "
                                             "a record without visitor counts keeps the stored ones"},
            {"POST /daily_sales_visitors.php", "a day's two visitor counts, both required: a request without one is refused"},
            {"POST /doc_parse/upsert.php", "a vendor profile is saved whole from its editor"},
            {"POST /ponude_status.php", "it carries the one member it changes, which it requires"},
            {"POST /company/logo_upload.php", "a new logo file replaces the stored one whole"},
            {"GET /rollup_force.php", "it figures the stock anew from what is stored; it carries no member of a record"},
            {"POST /ponuda_replace.php", "the offer editor sends the whole offer it holds, every item included"},
        };
        // The server's own table says which routes change a stored record,
        // whatever their names.
        QProcess list;
        // Starts the server program a second time, only to print its routes. The server under test
        // keeps running beside it.
        list.start(QStringLiteral(TESMOR_BINARY_DIR "/tesmor-server"), {QStringLiteral("--list-writes")});
        // A program that does not start or does not end within 20 seconds fails here, before its
        // output is read.
        QVERIFY(list.waitForFinished(20000) && list.exitCode() == 0);
        int updates = 0;
        for (const QByteArray &line : list.readAllStandardOutput().split('\n')) {
            // A line counts only if it has exactly three parts, the last being "changes". The
            // empty piece after the final line break has one part and is skipped.
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() != 3 || parts[2] != "changes")
                continue;
            // Method and path are joined with a blank to match the keys of the map above, such as
            // "POST /ponude_status.php".
            const std::string route = (parts[0] + ' ' + parts[1]).toStdString();
            ++updates;
            // The passes send nothing but POST, so a route with another method cannot be covered
            // by the table and has to be in the map.
            const bool inTable = parts[0] == "POST" && std::any_of(routes.begin(), routes.end(), [&](const Route &r) {
                                     return parts[1].toStdString() == r.path;
                                 });
            // The two sides differ only when the route is in exactly one of the lists. The count
            // is turned into a bool so that it can be compared with the other side.
            QVERIFY2(inTable != bool(whole.count(route)), (route + ": in neither list, or in both").c_str());
        }
        // The loop finds routes that are missing here, and this count finds the reverse: an entry
        // whose route the server no longer lists as changing, or two rows for one path. With 11
        // rows and 9 exceptions the server must list 20.
        QCOMPARE(updates, int(routes.size() + whole.size()));
    }
};

// The requests are plain blocking calls, and no window is shown, so the test runs without a GUI
// application.
QTEST_GUILESS_MAIN(TstServerUpdates)
#include "tst_server_updates.moc"
