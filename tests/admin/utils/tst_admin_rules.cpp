/*
 * Checks the administration's rules on hand-made values, without a server or a window: rights over
 * users, searches, links, sizes, upload errors, paging, log filters and the dashboard's figures.
 * Most tests come in pairs: the function ending in _data fills a table, and Qt Test runs its
 * partner once per row. There QFETCH reads the inputs and QTEST compares a result with the column
 * it names, so names and types must agree in both. Small helpers build records and flatten results
 * into lists, so that one comparison covers both content and order. The tests share no state.
 */
#include "admin/models/admin_dashboard.h"
#include "admin/utils/admin_rules.h"
#include "core/api/api_exception.h"

#include <QTest>

using namespace admin;

using Counts = QList<QPair<QString, qint64>>;

namespace {

// Mind the order of the arguments: the role comes before the username and the name. Fields not
// named here keep their defaults.
User user(qint64 id, const QString &role, const QString &username = QString(), const QString &name = QString())
{
    User u;
    u.id = id;
    u.role = role;
    u.username = username;
    u.imePrezime = name;
    return u;
}

// Keeps the order of the choices, so a comparison also fails when the right roles come in the
// wrong order.
QStringList values(const QList<RoleChoice> &choices)
{
    QStringList out;
    for (const RoleChoice &c : choices)
        out << c.value;
    return out;
}

// Sets the four texts that the filters and labels look at; the rest of the record keeps its
// defaults.
UserLog log(const QString &name, const QString &action, const QString &type, const QString &details = QString())
{
    UserLog l;
    l.imePrezime = name;
    l.action = action;
    l.actionType = type;
    l.details = details;
    return l;
}

QStringList names(const QList<UserLog> &rows)
{
    QStringList out;
    for (const UserLog &r : rows)
        out << r.imePrezime + QLatin1Char('/') + r.action;
    return out;
}

} // namespace

// Qt Test pairs a test with its table by name: rename rights() and rights_data() must follow, or
// the test runs without its rows.
class TstAdminRules : public QObject
{
    Q_OBJECT
private slots:
    // Crosses every viewer role, with and without an id, with every row role, own and not own: 4 x
    // 2 x 3 x 2 = 48 rows. The expected results are worked out here apart from the tested
    // functions, so a change to the rule has to be made in both places.
    void rights_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("hasId");
        QTest::addColumn<QString>("rowRole");
        QTest::addColumn<bool>("ownRow");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("del");
        QTest::addColumn<QString>("lock");
        const QString own = QStringLiteral("Ne možeš obrisati vlastiti račun");
        const QString none = QStringLiteral("Nemaš ovlasti za uređivanje");
        // The fourth entry has the same value as the third. It differs in the row's tag alone,
        // where r == 3 prints "missing".
        const QString roles[] = {QStringLiteral("admin"), QStringLiteral("manager"), QStringLiteral("user"),
                                 QStringLiteral("user") /* missing reads as user */};
        for (int r = 0; r < 4; ++r)
            for (bool hasId : {true, false})
                for (const QString &rowRole : {QStringLiteral("admin"), QStringLiteral("manager"), QStringLiteral("user")})
                    for (bool ownRow : {true, false}) {
                        const QString role = roles[r];
                        // An administrator edits anyone, a manager anyone but administrators, a
                        // plain user nobody.
                        const bool edit = role == QLatin1String("admin")
                            || (role == QLatin1String("manager") && rowRole != QLatin1String("admin"));
                        // Deleting needs the right to edit and a row that isn't the viewer's own.
                        // A viewer without an id can't be matched to a row, so for an
                        // administrator without an id even the "own" row may be deleted.
                        const bool del = edit && !(hasId && ownRow);
                        // The lock's text follows the first refusal: no right to edit comes before
                        // the own account, and a row that may be deleted has no text. A manager
                        // looking at an administrator's row therefore reads "Nemaš ovlasti za
                        // uređivanje" even when the ids match.
                        QTest::addRow("%s id=%d row=%s own=%d", r == 3 ? "missing" : qPrintable(role), hasId,
                                      qPrintable(rowRole), ownRow)
                            << role << hasId << rowRole << ownRow << edit << del
                            << (!edit ? none : !del ? own : QString());
                    }
    }
    void rights()
    {
        QFETCH(QString, role);
        QFETCH(bool, hasId);
        QFETCH(QString, rowRole);
        QFETCH(bool, ownRow);
        // The viewer is 7 or has no id, and the row is 7 when it is the viewer's own and 8 when it
        // isn't.
        Viewer v{role, hasId ? std::optional<qint64>(7) : std::nullopt};
        const User row = user(ownRow ? 7 : 8, rowRole);
        QTEST(canEditUser(v, row), "edit");
        QTEST(canDeleteUser(v, row), "del");
        QTEST(userLockTooltip(v, row), "lock");
    }

    void roleChoicesPerRole()
    {
        // The order is part of the check: "user" comes first and "admin" last, and "admin" is
        // offered to an administrator alone.
        QCOMPARE(values(roleChoices("admin")), QStringList({"user", "manager", "admin"}));
        QCOMPARE(values(roleChoices("manager")), QStringList({"user", "manager"}));
        QCOMPARE(values(roleChoices("user")), QStringList({"user", "manager"}));
        QCOMPARE(roleChoices("admin").last().label, QStringLiteral("Administrator"));
        // A stored role outside the three stays choosable, so saving keeps it.
        QCOMPARE(values(roleChoices("admin", "auditor")), QStringList({"user", "manager", "admin", "auditor"}));
        // The second argument is the role the row holds now. An unknown one is added at the end,
        // for a manager as well.
        QCOMPARE(values(roleChoices("manager", "auditor")), QStringList({"user", "manager", "auditor"}));
        // Never "admin" for a manager, whatever the row holds.
        QCOMPARE(values(roleChoices("manager", "admin")), QStringList({"user", "manager"}));
    }

    // The expected ids stand in the order of the input, 21, 1, 10, 3, because filtering must not
    // sort.
    void search_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::newRow("empty keeps order") << "  " << QList<qint64>{21, 1, 10, 3};
        // User 1 is "root" with the name "Šef", so "adm" can match nothing but the role "admin".
        // The next row shows that its label "Administrator" is not searched.
        QTest::newRow("adm matches the stored role") << "adm" << QList<qint64>{1};
        QTest::newRow("labels are not searched") << "administrator" << QList<qint64>{};
        // An id matches anywhere in its digits: "1" is in 21, 1 and 10 but not in 3.
        QTest::newRow("digit in ids") << "1" << QList<qint64>{21, 1, 10};
        QTest::newRow("trimmed, any case, name") << "  ANA " << QList<qint64>{10};
        QTest::newRow("username") << "ivo" << QList<qint64>{3};
    }
    void search()
    {
        QFETCH(QString, typed);
        const QList<User> users{user(21, "user", "marko", "Marko M"), user(1, "admin", "root", "Šef"),
                                user(10, "manager", "a", "Ana Horvat"), user(3, "user", "ivo", "")};
        QList<qint64> ids;
        // The typed text passes through userQuery before filtering, so the rows on trimming and
        // case check the two functions together.
        for (const User &u : filterUsers(users, userQuery(typed)))
            ids << u.id;
        QTEST(ids, "ids");
    }

    // The draft's fields are id, username, name, password and role. No id means a new user, for
    // whom a password is required; with an id it is an edit, where an empty one is accepted.
    void drafts()
    {
        QCOMPARE(draftRefusal({std::nullopt, "  ", "x", "pw", "user"}), QStringLiteral("Korisničko ime je obavezno!"));
        // Spaces alone count as no password for a new user.
        QCOMPARE(draftRefusal({std::nullopt, "ana", "x", "  ", "user"}), QStringLiteral("Lozinka je obavezna!"));
        QCOMPARE(draftRefusal({5, "ana", "x", "", "user"}), QString()); // an edit keeps the old password
        // The username is required in an edit too, and a single space doesn't count as one.
        QCOMPARE(draftRefusal({5, " ", "x", "pw", "user"}), QStringLiteral("Korisničko ime je obavezno!"));
        // The audit text never carries the password, and keeps the texts as typed.
        const QString d = userAuditDetails({5, " ana ", "Ana", "tajna123", "manager"});
        QCOMPARE(d, QStringLiteral("ID: 5, Korisničko ime:  ana , Ime i prezime: Ana, Uloga: manager"));
        QVERIFY(!d.contains("tajna"));
        QCOMPARE(createdText(std::nullopt), QStringLiteral("-"));
        QCOMPARE(createdText(QDateTime(QDate(2026, 3, 4), QTime(9, 5))), QStringLiteral("04.03.2026. 09:05"));
    }

    // The hosts to rewrite are passed in as rules, so these made-up names stand for them. For a
    // matching host the link must end up with dl=1, and other links are just trimmed.
    void dropboxLinks_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("shortHost");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("expected");
        const QString d = "files.example", s = "fx.example";
        // Without rules no host matches, so dl=0 stays as it is.
        QTest::newRow("no rules: trimmed only") << "" << "" << " https://files.example/s/a?dl=0 "
                                                << "https://files.example/s/a?dl=0";
        QTest::newRow("dl=0 becomes 1 in place") << d << s << "https://www.files.example/s/a.exe?dl=0&rlkey=x"
                                                 << "https://www.files.example/s/a.exe?dl=1&rlkey=x";
        QTest::newRow("dl added last") << d << s << "https://files.example/s/a?rlkey=x&st=2"
                                       << "https://files.example/s/a?rlkey=x&st=2&dl=1";
        // The host is compared without regard to case and comes back in lower case. With no query
        // yet, dl=1 starts one.
        QTest::newRow("short host") << d << s << "https://FX.example/t/abc" << "https://fx.example/t/abc?dl=1";
        QTest::newRow("other host trimmed") << d << s << "  https://other.example/a?dl=0 "
                                            << "https://other.example/a?dl=0";
        // Text that is no link is not an error: it comes back without its outer spaces.
        QTest::newRow("unparsable trimmed") << d << s << "  nije link  " << "nije link";
        QTest::newRow("empty") << d << s << "   " << "";
    }
    void dropboxLinks()
    {
        QFETCH(QString, domain);
        QFETCH(QString, shortHost);
        QFETCH(QString, link);
        QTEST(_normalizeDropboxLink(link, FileShareRules{domain, shortHost}), "expected");
    }

    // Croatian number format: a dot groups thousands and a comma marks decimals. Bytes have no
    // decimals and the larger units have one, as in 1536 / 1024 = 1,5 KB.
    void humanFileSize_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("1023") << qint64(1023) << "1.023 B";
        QTest::newRow("1024") << qint64(1024) << "1,0 KB";
        QTest::newRow("1536") << qint64(1536) << "1,5 KB";
        QTest::newRow("5 MiB") << qint64(5242880) << "5,0 MB";
        QTest::newRow("1 GiB") << qint64(1073741824) << "1,0 GB";
        // GB is the largest unit, so 2199023255552 / 1073741824 = 2048 is written out in GB.
        QTest::newRow("2 TiB stays in GB") << qint64(2199023255552) << "2.048,0 GB";
    }
    void humanFileSize()
    {
        QFETCH(qint64, bytes);
        QTEST(_humanFileSize(bytes), "text");
    }

    // Each row is a failure as the upload may meet it: "api" carries a server's body with status
    // 413, "timeout" a call without an answer, and "plain" an error from outside the api.
    void uploadErrors_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("body");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("expected");
        // Too large: the size and the limit the file meets, in Croatian,
        // without the server's setting names.
        const QString tooBig = "Datoteka je prevelika za slanje (%1): poslužitelj prima instalacijske datoteke do %2.";
        // The limit "2M" becomes "2 MB" and the empty second limit is passed over.
        QTest::newRow("code 1") << "api"
                                << R"({"upload_error_code":1,"php_upload_max_filesize":"2M","php_post_max_size":""})"
                                << qint64(5242880) << tooBig.arg("5,0 MB", "2 MB");
        // The code is also accepted as text. With size 0 and no limit both figures are left out,
        // and another sentence is used.
        QTest::newRow("code as text, no limit known")
            << "api" << R"({"upload_error_code":"1"})" << qint64(0)
            << "Datoteka je prevelika za slanje: poslužitelj ne prima tako veliku datoteku.";
        // There is no code here: the setting's name inside the error text is enough to tell that
        // the file was too large.
        QTest::newRow("error names the limit")
            << "api" << R"({"error":"exceeds upload_max_filesize","php_post_max_size":"8M"})" << qint64(1536)
            << tooBig.arg("1,5 KB", "8 MB");
        // Both limits apply to an upload, so the smaller one is named: 512K is less than 8m. A
        // lower-case suffix counts too.
        QTest::newRow("the smaller limit") << "api"
                                           << R"({"upload_error_code":1,"php_upload_max_filesize":"8m",)"
                                              R"("php_post_max_size":"512K"})"
                                           << qint64(1048576) << tooBig.arg("1,0 MB", "512 KB");
        // A limit without a suffix is in bytes: 1572864 / 1048576 = 1,5 MB. A limit that can't be
        // read is ignored.
        QTest::newRow("limit in bytes") << "api"
                                        << R"({"upload_error_code":1,"php_upload_max_filesize":"1572864",)"
                                           R"("php_post_max_size":"junk"})"
                                        << qint64(3145728) << tooBig.arg("3,0 MB", "1,5 MB");
        // Recognised in any case, but quoted as the server wrote it, together with the platform
        // and the size that were sent.
        QTest::newRow("invalid platform, any case")
            << "api" << R"({"error":"INVALID Platform"})" << qint64(1024)
            << "Upload nije uspio: INVALID Platform. Poslano: platform=apk, datoteka=1,0 KB. Najcesci uzrok je da "
               "server ne primi multipart polja kad je datoteka prevelika (provjeri upload_max_filesize, "
               "post_max_size i web-server body limit).";
        QTest::newRow("other error") << "api" << R"({"error":" Nema prava "})" << qint64(1) << "Upload nije uspio: Nema prava";
        // Without a usable error text the message falls back on the status, both for JSON that
        // lacks one and for a body that isn't JSON.
        QTest::newRow("json without error") << "api" << R"({"ok":false})" << qint64(1)
                                            << "Upload nije uspio: Poslužitelj je odbio zahtjev (HTTP 413).";
        QTest::newRow("not json") << "api" << "<html>413</html>" << qint64(1)
                                  << "Upload nije uspio: Poslužitelj je odbio zahtjev (HTTP 413).";
        QTest::newRow("time-out") << "timeout" << "" << qint64(1)
                                  << "Upload nije uspio: Poslužitelj nije odgovorio na vrijeme (120 s).";
        QTest::newRow("not an api failure") << "plain" << "" << qint64(1)
                                            << "Greska pri uploadu: Upload završen bez URL/SHA podataka.";
    }
    void uploadErrors()
    {
        QFETCH(QString, kind);
        QFETCH(QString, body);
        QFETCH(qint64, size);
        // Just the "INVALID Platform" row contains this word, and it is the row whose expected
        // text names apk.
        const QString platform = body.contains("Platform") ? "apk" : "win";
        // "kind" decides which exception is built, because the message depends on its type as well
        // as on its content.
        if (kind == QLatin1String("api"))
            QTEST(_uploadInstallerErrorMessage(ApiException("POST /versions/upload_installer.php HTTP error", 413, body),
                                               size, platform),
                  "expected");
        else if (kind == QLatin1String("timeout"))
            QTEST(_uploadInstallerErrorMessage(ApiException("POST multipart timeout", 0, "http://x/versions",
                                                            QStringLiteral("Poslužitelj nije odgovorio na vrijeme (120 s).")),
                                               size, platform),
                  "expected");
        else
            QTEST(_uploadInstallerErrorMessage(TesmorException("Upload završen bez URL/SHA podataka."), size, platform),
                  "expected");
    }

    // The page is offset / 50 + 1 and the number of pages is total / 50 rounded up, with at least
    // one. The pager is visible when there is more than one page.
    void pager_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("rows");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<qint64>("shownTotal");
        QTest::addColumn<qint64>("page");
        QTest::addColumn<qint64>("pages");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("next");
        QTest::addColumn<bool>("previous");
        // If the server gives a total of 0 along with 50 rows, the number of rows is shown as the
        // total.
        QTest::newRow("total 0, 50 rows") << qint64(0) << qint64(50) << qint64(0) << qint64(50) << qint64(1) << qint64(1) << false << false << false;
        QTest::newRow("nothing") << qint64(0) << qint64(0) << qint64(0) << qint64(0) << qint64(1) << qint64(1) << false << false << false;
        QTest::newRow("51 first") << qint64(51) << qint64(50) << qint64(0) << qint64(51) << qint64(1) << qint64(2) << true << true << false;
        QTest::newRow("51 second") << qint64(51) << qint64(1) << qint64(50) << qint64(51) << qint64(2) << qint64(2) << true << false << true;
        // 50 + 50 reaches the total of 100 exactly, so there is no next page.
        QTest::newRow("100 at 50") << qint64(100) << qint64(50) << qint64(50) << qint64(100) << qint64(2) << qint64(2) << true << false << true;
        // 101 needs a third page for its last row, so the middle page has both neighbours.
        QTest::newRow("101 at 50") << qint64(101) << qint64(50) << qint64(50) << qint64(101) << qint64(2) << qint64(3) << true << true << true;
    }
    void pager()
    {
        QFETCH(qint64, total);
        QFETCH(qint64, rows);
        QFETCH(qint64, offset);
        const LogPager p = logPager(total, rows, offset);
        QTEST(p.totalCount, "shownTotal");
        QTEST(p.page, "page");
        QTEST(p.pageCount, "pages");
        QTEST(p.visible, "visible");
        QTEST(p.hasNext, "next");
        QTEST(p.hasPrevious, "previous");
        // Holds for the first page too, where taking 50 from the offset would give -50.
        QVERIFY(p.previousOffset >= 0);
        QCOMPARE(logPager(101, 50, 50).previousOffset, qint64(0));
    }

    // The four inputs narrow the list together, and the rows left keep their order. "Sve" lets
    // everything through, for the action and for the type.
    void filterLogs_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("all") << "Sve" << "" << "" << "" << QStringList{"Ana/LOGIN", "/logout", "Ivo/Spremi", "Ana/x"};
        QTest::newRow("logins in capitals") << "Prijave" << "" << "" << "" << QStringList{"Ana/LOGIN"};
        QTest::newRow("logouts") << "Odjave" << "" << "" << "" << QStringList{"/logout"};
        // The stored type is "Create", so it is lowered before it is compared with the filter's
        // "create".
        QTest::newRow("type compared lower-cased") << "Sve" << "create" << "" << "" << QStringList{"Ivo/Spremi"};
        QTest::newRow("type Sve is all") << "Sve" << "Sve" << "" << "" << QStringList{"Ana/LOGIN", "/logout", "Ivo/Spremi", "Ana/x"};
        QTest::newRow("empty name is Nepoznat korisnik") << "Sve" << "" << "Nepoznat korisnik" << "" << QStringList{"/logout"};
        // A user is matched exactly, unlike the search text, which ignores case in the rows below.
        QTest::newRow("user exact case") << "Sve" << "" << "ana" << "" << QStringList{};
        QTest::newRow("search the name default") << "Sve" << "" << "" << "nepoznat" << QStringList{"/logout"};
        QTest::newRow("search details") << "Sve" << "" << "" << "PONUDA" << QStringList{"Ivo/Spremi"};
        QTest::newRow("all four") << "Prijave" << "" << "Ana" << "log" << QStringList{"Ana/LOGIN"};
    }
    void filterLogs()
    {
        QFETCH(QString, action);
        QFETCH(QString, type);
        QFETCH(QString, user);
        QFETCH(QString, search);
        const QList<UserLog> rows{log("Ana", "LOGIN", "access"), log("", "logout", "other"),
                                  log("Ivo", "Spremi", "Create", "Ponuda 12"), log("Ana", "x", "update")};
        LogFilters f;
        f.action = action;
        // An empty column means that the filter isn't set, so the field keeps its default instead
        // of being given an empty text.
        if (!type.isEmpty())
            f.type = type;
        if (!user.isEmpty())
            f.user = user;
        f.search = search;
        QTEST(names(_filterLogs(rows, f)), "shown");
    }

    void logMetaAndNames()
    {
        // An unknown type gets "Ostalo". Unlike the filter, the label doesn't lower the type
        // first, so "Create" and "create" differ here.
        QCOMPARE(_logMeta("Create", "x").typeLabel, QStringLiteral("Ostalo")); // exact for the label
        QCOMPARE(_logMeta("create", "x").typeLabel, QStringLiteral("Kreiranje"));
        // The action does ignore case: "LOGIN" and "Logout" both get their Croatian label. Other
        // actions are shown as stored, and an empty one as "-".
        QCOMPARE(_logMeta("access", "LOGIN").actionLabel, QStringLiteral("Prijava"));
        QCOMPARE(_logMeta("access", "Logout").actionLabel, QStringLiteral("Odjava"));
        QCOMPARE(_logMeta("x", "").actionLabel, QStringLiteral("-"));
        QCOMPARE(_logMeta("lock", "Zaključano").actionLabel, QStringLiteral("Zaključano"));
        // Character codes: capitals and "Č" sort by code, empty names join as one.
        const QList<UserLog> rows{log("marko", "", ""), log("Čedo", "", ""), log("", "", ""), log("Ana", "", ""),
                                  log("Ana", "", ""), log("Zoran", "", "")};
        // "Ana" appears twice and is listed once. "marko" follows "Zoran" because small letters
        // have higher codes than capitals, and "Č" lies beyond both.
        QCOMPARE(_korisnici(rows), QStringList({"Ana", "Nepoznat korisnik", "Zoran", "marko", "Čedo"}));
        LogFilters f;
        QVERIFY(!f.active());
        f.search = "x";
        QVERIFY(f.active());
    }

    // Turns the screen's filters into what the server is asked: the Croatian choice "Odjave"
    // becomes "logout", while the other values pass unchanged. "3+1" stays as typed, so it is not
    // yet encoded for a link at this point.
    void logQuery()
    {
        LogFilters f;
        f.action = "Odjave";
        f.type = "delete";
        f.user = "Ana";
        f.search = "3+1";
        const UserLogQuery q = logQueryOf(f, 100);
        QCOMPARE(q.action, QStringLiteral("logout"));
        QCOMPARE(q.actionType, QStringLiteral("delete"));
        QCOMPARE(q.user, QStringLiteral("Ana"));
        QCOMPARE(q.q, QStringLiteral("3+1"));
        QCOMPARE(q.offset, qint64(100));
        // Filters left at their defaults send no action at all.
        QCOMPARE(logQueryOf(LogFilters{}, 0).action, QString());
    }

    // A segment's width is its share of 1000, rounded down, and the largest comes first: 2 of 3
    // gives 666 and 1 of 3 gives 333. The tooltip has its own rounding, to one decimal, and a
    // no-break space before the percent sign.
    void weights_data()
    {
        QTest::addColumn<Counts>("counts");
        QTest::addColumn<QList<int>>("flex");
        QTest::addColumn<QStringList>("tips");
        // A count of 0 beside others still gets a width of 1, not 0.
        QTest::newRow("5 and 0") << Counts{{"a", 5}, {"b", 0}} << QList<int>{1000, 1}
                                 << QStringList{"a: 5 (100,0\u00A0%)", "b: 0 (0,0\u00A0%)"};
        QTest::newRow("1 and 2 sorted") << Counts{{"a", 1}, {"b", 2}} << QList<int>{666, 333}
                                        << QStringList{"b: 2 (66,7\u00A0%)", "a: 1 (33,3\u00A0%)"};
        // With a sum of 0 there are no shares to work out, so no segments are made.
        QTest::newRow("all 0: empty track") << Counts{{"a", 0}, {"b", 0}} << QList<int>{}
                                            << QStringList{};
    }
    void weights()
    {
        QFETCH(Counts, counts);
        QList<int> flex;
        QStringList tips;
        for (const BarSegment &s : _buildSegments(counts, {"a", "b"})) {
            flex << s.flex;
            tips << s.tooltip;
        }
        QTEST(flex, "flex");
        QTEST(tips, "tips");
    }

    void paletteAndWeekdays()
    {
        QCOMPARE(paletteColour(0), PaletteColour::secondary);
        QCOMPARE(paletteColour(5), PaletteColour::primaryFaint);
        // Six colours in all, so index 6 starts again at the first.
        QCOMPARE(paletteColour(6), PaletteColour::secondary); // the seventh user takes the first's colour
        const QList<QPair<QString, QList<QPair<QString, qint64>>>> types{
            {"ponuda", {{"Ana", 2}, {"Ivo", 1}}}, {"povrat", {{"Marko", 1}, {"Ana", 3}}}};
        // Users are numbered as they first appear across all types. Ana, seen again under the
        // second type, keeps her place, so she has one colour in every bar.
        QCOMPARE(userColourOrder(types), QStringList({"Ana", "Ivo", "Marko"}));
        const QDate monday(2026, 12, 14);
        QCOMPARE(monday.dayOfWeek(), 1);
        QStringList labels;
        // Position 7 is the given day and position 1 lies six days before it: from Monday the 14th
        // back to Tuesday the 8th, hence "Uto" first.
        for (int x = 1; x <= 7; ++x)
            labels << chartDayLabel(monday, x);
        QCOMPARE(labels, QStringList({"Uto", "Sri", "Čet", "Pet", "Sub", "Ned", "Pon"}));
    }

    // Reads the server's JSON into the dashboard's types and checks what incomplete data turns
    // into.
    void dashboardReading()
    {
        const Json stats = Json::parse(R"({"users":4,"logins":9,"logouts":1,"logins_day1":2,"logins_day7":5,
            "most_used_module":"Ponude","most_active_user":"Ana",
            "most_docs_by_type_segmented":{"ponuda":{"Ana":2,"Ivo":1},"povrat":{}}})");
        const DashboardStats s = DashboardStats::fromJson(stats);
        // logins_day1 goes to index 0 and logins_day7 to index 6; the days between are missing
        // from the input.
        QCOMPARE(s.loginsDay[0], qint64(2));
        QCOMPARE(s.loginsDay[6], qint64(5));
        QCOMPARE(s.segmented.size(), 2);
        QCOMPARE(s.segmented[0].type, QStringLiteral("ponuda"));
        QCOMPARE(s.segmented[0].users.size(), 2);
        // A type without users is kept as an empty entry, not dropped.
        QVERIFY(s.segmented[1].users.isEmpty());
        const RecentActivity r = RecentActivity::fromJson(Json::parse(R"({"timestamp":"2026-01-02 10:00"})"));
        QCOMPARE(r.user, QStringLiteral("Nepoznato"));
        // Shown as every other time of the administration: 02.01.2026. 10:00.
        QCOMPARE(activityTimeText(r.timestamp, r.moment), QStringLiteral("02.01.2026. 10:00"));
        const RecentActivity day = RecentActivity::fromJson(Json::parse(R"({"timestamp":"2026-01-02"})"));
        // A date without a time is shown without one, rather than as midnight.
        QCOMPARE(activityTimeText(day.timestamp, day.moment), QStringLiteral("02.01.2026."));
        const RecentActivity odd = RecentActivity::fromJson(Json::parse(R"({"timestamp":"jučer"})"));
        // A timestamp that can't be read as a date is shown as it was stored.
        QCOMPARE(activityTimeText(odd.timestamp, odd.moment), QStringLiteral("jučer"));
        // This entry has no type, which is read as plain information.
        QCOMPARE(activityLabel(activityKind(r.type)), QStringLiteral("Info"));
        QCOMPARE(activityLabel(activityKind("login")), QStringLiteral("Prijava u aplikaciju"));
    }

    // Stored log texts may name a screen by its class. Known classes are replaced by the title
    // users see, and other texts pass unchanged.
    void readableDetails_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("service form") << "Otvoren ekran ServisFormScreen" << QString::fromUtf8("Otvoren ekran Servisni obrazac");
        QTest::newRow("suppliers") << "Otvoren ekran DobavljaciScreen" << QString::fromUtf8("Otvoren ekran Dobavljači");
        // The note in brackets after the class goes as well, since the title already says it.
        QTest::newRow("label types") << QString::fromUtf8("Otvoren ekran CustomLabelTypeScreen (prilagođene naljepnice)")
                                     << QString::fromUtf8("Otvoren ekran Prilagođene naljepnice");
        QTest::newRow("already a title") << QString::fromUtf8("Otvoren ekran Upravljač korisnicima")
                                         << QString::fromUtf8("Otvoren ekran Upravljač korisnicima");
        QTest::newRow("unknown class kept") << "Otvoren ekran NekiScreen" << "Otvoren ekran NekiScreen";
        QTest::newRow("other details") << "Ponuda 12/2025" << "Ponuda 12/2025";
    }
    void readableDetails()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        // The admin:: is needed: inside this class the plain name finds the test method itself,
        // which takes no argument.
        QCOMPARE(admin::readableDetails(stored), shown);
    }
};

// No widgets are used here, so the guiless main with its core application is enough.
QTEST_GUILESS_MAIN(TstAdminRules)
#include "tst_admin_rules.moc"
