// The HTTP server check run by scripts/test, on a small tree of its own: a
// test server that keeps connections as tesmor-server does, the shared import
// routes, JSON read through the depth-limited readers and searches through
// folded() pass; a plant that breaks a rule (a server's keep-alive, an import
// route of its own, JSON parsed without the depth limit, a regular expression,
// a search or a letter folded for ASCII only) is named.
#include "support/planted_tree.h"

#include <QTemporaryDir>
#include <QTest>

// Builds a small source tree for each row, plants one file in it, runs check-servers there and
// judges the exit code and the output. writeBaseTree lays down a tree that must pass by itself, so
// a failure can be put down to the plant. plantedFiles_data gives the path, the text and the name
// expected in the message, empty for a pass; plantedFiles writes the base first and the plant
// second, then runs the script. Many rows come in near pairs, a refused form beside a similar
// sound one, and together they mark where a rule ends.
class TstCheckServers : public QObject
{
    Q_OBJECT

    static void writeBaseTree(const QString &root)
    {
        // The server is declared in the header and its limit is set in the source file, so the
        // base tree passes only if the check accepts the two in separate files.
        writeFile(root, QStringLiteral("tests/support/test_server.h"),
                  "#pragma once\nclass TestServer\n{\n    httplib::Server m_server;\n};\n");
        writeFile(root, QStringLiteral("tests/support/test_server.cpp"),
                  "TestServer::TestServer() { m_server.set_keep_alive_max_count(TESMOR_KEEP_ALIVE_MAX_REQUESTS); }\n");
        // These are the import routes in their shared form, a suffix joined to a prefix. Rows that
        // write a full path with such a suffix in another file's route() call are the refused
        // counterpart.
        writeFile(root, QStringLiteral("server/import_routes.cpp"),
                  "void install() { route(prefix + \"_import_start.php\"); route(prefix + \"_upsert_lines.php\"); }\n");
        writeFile(root, QStringLiteral("server/routes_sales.cpp"), "void sales() { route(\"/sales_stats.php\"); }\n");
    }

private slots:
    void plantedFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("text");
        // Empty when the check passes; else what its message must name.
        QTest::addColumn<QString>("named");

        // The control row: if it fails, the base tree itself breaks a rule and the verdicts of the
        // other rows say nothing about their plants.
        QTest::newRow("nothing planted") << QStringLiteral("bench/bench_x.cpp") << QStringLiteral("int x;\n")
                                         << QString();
        QTest::newRow("a bench's own server, kept as tesmor-server's")
            << QStringLiteral("bench/bench_upload.cpp")
            << QStringLiteral("httplib::Server http;\nvoid f() { http.set_keep_alive_max_count("
                              "TESMOR_KEEP_ALIVE_MAX_REQUESTS); }\n")
            << QString();
        // What is wrong is a call that is not there, so the row expects just the path and no line.
        QTest::newRow("a bench's own server with the library's limit")
            << QStringLiteral("bench/bench_upload.cpp") << QStringLiteral("httplib::Server http;\n")
            << QStringLiteral("bench/bench_upload.cpp");
        // Calling the setter is not enough: the argument has to be the shared constant, and a
        // plain 5 is refused.
        QTest::newRow("a test's server with another limit")
            << QStringLiteral("tests/features/tst_x.cpp")
            << QStringLiteral("void f() { httplib::Server server; server.set_keep_alive_max_count(5); }\n")
            << QStringLiteral("tests/features/tst_x.cpp");
        QTest::newRow("an import route of its own")
            << QStringLiteral("server/routes_offers.cpp")
            << QStringLiteral("void f() { route(\"/offers_upsert_lines.php\"); }\n")
            << QStringLiteral("server/routes_offers.cpp:1");
        // The same import suffixes stand here as plain strings in a table, with no route() around
        // them, and pass.
        QTest::newRow("the table of rights names the import routes")
            << QStringLiteral("server/rights.cpp")
            << QStringLiteral("const char *rows[] = {\"POST /sales_import_start.php\", \"GET /sales_import_finalize.php\"};\n")
            << QString();
        QTest::newRow("a body parsed by a route")
            << QStringLiteral("server/routes_orders.cpp")
            << QStringLiteral("void f() {\n    const Json body = Json::parse(req.body);\n}\n")
            << QStringLiteral("server/routes_orders.cpp:2");
        // The third argument only turns exceptions off. The parser still builds the whole nested
        // value, so this spelling is refused like the plain one, and so is the type's full name.
        QTest::newRow("a form field parsed without throwing")
            << QStringLiteral("server/routes_daily.cpp")
            << QStringLiteral("Json list = nlohmann::ordered_json::parse(field, nullptr, false);\n")
            << QStringLiteral("server/routes_daily.cpp:1");
        QTest::newRow("the depth-limited reader itself")
            << QStringLiteral("server/server.cpp")
            << QStringLiteral("Json jsonOf(std::string_view text) { return Json::parse(text); }\n") << QString();
        // A SAX parse hands events to a reader instead of building a tree, which is why it may
        // stand here. The path is one writeBaseTree has already filled, and the plant takes that
        // file's place.
        QTest::newRow("a chunk read by a SAX reader")
            << QStringLiteral("server/import_routes.cpp")
            << QStringLiteral("void f() { Json::sax_parse(body, &reader); }\n") << QString();
        QTest::newRow("the finalize written again")
            << QStringLiteral("server/routes_sales.cpp")
            << QStringLiteral("void sales() {\n    route(\"/sales_import_finalize.php\");\n}\n")
            << QStringLiteral("server/routes_sales.cpp:2");
        QTest::newRow("a regular expression over a request's text")
            << QStringLiteral("server/routes_orders.cpp")
            << QStringLiteral("bool ok(const std::string &s)\n{\n    static const std::regex re(\"^a+$\");\n"
                              "    return std::regex_match(s, re);\n}\n")
            << QStringLiteral("server/routes_orders.cpp:3");
        // server/server.cpp may call Json::parse in its reader, but that exception does not reach
        // to regular expressions. The wide form counts as well.
        QTest::newRow("the shared readers' own file too")
            << QStringLiteral("server/server.cpp") << QStringLiteral("std::wregex re;\n")
            << QStringLiteral("server/server.cpp:1");
        // The backslashes are escaped twice, once for this file and once for the planted one,
        // whose literal reads ESCAPE '\\' in its source.
        QTest::newRow("a search that folds ASCII only")
            << QStringLiteral("server/routes_logs.cpp")
            << QStringLiteral("void f() {\n    where += \" AND action LIKE ? ESCAPE '\\\\'\";\n}\n")
            << QStringLiteral("server/routes_logs.cpp:2");
        // Folding both sides does not help, since lower() changes ASCII letters only: a stored Š
        // stays Š and never equals the š that was typed.
        QTest::newRow("lower() in a search")
            << QStringLiteral("server/routes_stock.cpp")
            << QStringLiteral("const char *sql = \"instr(lower(name), lower(?)) > 0\";\n")
            << QStringLiteral("server/routes_stock.cpp:1");
        QTest::newRow("a name compared without ASCII case")
            << QStringLiteral("server/routes_primke.cpp")
            << QStringLiteral("const char *sql = \"SELECT id FROM suppliers WHERE name = ? COLLATE NOCASE\";\n")
            << QStringLiteral("server/routes_primke.cpp:1");
        QTest::newRow("a pattern that keeps letter case")
            << QStringLiteral("server/routes_stock.cpp")
            << QStringLiteral("const char *sql = \"SELECT id FROM artikli WHERE naziv GLOB ?\";\n")
            << QStringLiteral("server/routes_stock.cpp:1");
        QTest::newRow("instr() on a text as stored")
            << QStringLiteral("server/routes_servis.cpp")
            << QStringLiteral("void f() {\n    sql += \" AND instr(opis_kvara, ?) > 0\";\n}\n")
            << QStringLiteral("server/routes_servis.cpp:2");
        // The line with instr( holds only a variable; folded(name) stands on the line before. The
        // check has to look back past the call's own line, or sound code would be refused.
        QTest::newRow("instr() on a folded text made the line before")
            << QStringLiteral("server/routes_wholesale.cpp")
            << QStringLiteral("void f() {\n    const std::string text = \"folded(name)\";\n"
                              "    return \"instr(\" + text + \", ?1) > 0\";\n}\n")
            << QString();
        // Here tolower is passed as a function and not called, so no parenthesis follows it. A
        // pattern looking for a call would not see it.
        QTest::newRow("a text folded byte by byte")
            << QStringLiteral("server/routes_users.cpp")
            << QStringLiteral("std::string key(std::string s)\n{\n    std::transform(s.begin(), s.end(), s.begin(), ::tolower);\n"
                              "    return s;\n}\n")
            << QStringLiteral("server/routes_users.cpp:3");
        QTest::newRow("an upper-case name by the C library")
            << QStringLiteral("server/routes_auth.cpp")
            << QStringLiteral("void f(std::string &n)\n{\n    for (char &c : n)\n        c = char(std::toupper(c));\n}\n")
            << QStringLiteral("server/routes_auth.cpp:4");
        // This row and the next share one file and one body and differ in the function's name:
        // equalsIgnoringCase passes, sameUser is refused. The tokens of an HTTP head are ASCII by
        // the protocol, while a user's name need not be.
        QTest::newRow("the HTTP head's tokens compared without case")
            << QStringLiteral("server/main.cpp")
            << QStringLiteral("bool equalsIgnoringCase(std::string_view a, std::string_view b)\n{\n"
                              "    return std::tolower(a[0]) == std::tolower(b[0]);\n}\n")
            << QString();
        QTest::newRow("the C library elsewhere in the HTTP layer")
            << QStringLiteral("server/main.cpp")
            << QStringLiteral("bool sameUser(std::string_view a, std::string_view b)\n{\n"
                              "    return std::tolower(a[0]) == std::tolower(b[0]);\n}\n")
            << QStringLiteral("server/main.cpp:3");
        // The first planted line names lower(), LIKE and the collation in a comment, so the row
        // also proves that comments are left out of the search.
        QTest::newRow("folded searches and a sort without case pass")
            << QStringLiteral("server/routes_ponude.cpp")
            << QStringLiteral("// lower(), LIKE and COLLATE NOCASE fold ASCII only\nvoid f() {\n"
                              "    sql += foldedContains({\"naziv\"}, q, args);\n"
                              "    sql += \" ORDER BY folded(naziv)\";\n}\n")
            << QString();
        // The collation folds ASCII only wherever it stands.
        QTest::newRow("the column first, then its collation")
            << QStringLiteral("server/routes_primke.cpp")
            << QStringLiteral("const char *sql = \"SELECT id FROM suppliers WHERE name COLLATE NOCASE = ?\";\n")
            << QStringLiteral("server/routes_primke.cpp:1");
        // The planted literal holds a backslash and a t, not a real tab, so the check must read
        // the escape as the blank it stands for, besides ignoring letter case and runs of spaces.
        QTest::newRow("a sort by the collation, in lower case and spaced")
            << QStringLiteral("server/routes_ponude.cpp")
            << QStringLiteral("void f() {\n    sql += \" ORDER BY naziv   collate\\tNoCase\";\n}\n")
            << QStringLiteral("server/routes_ponude.cpp:2");
        // The compiler joins neighbouring literals into one string, so the words meet only after
        // joining. The expected line is 2, where COLLATE stands, and not 3, where its name
        // follows.
        QTest::newRow("the collation split over two pieces of a string")
            << QStringLiteral("server/routes_users.cpp")
            << QStringLiteral("void f() {\n    sql += \" WHERE username COLLATE \"\n           \"NOCASE = ?\";\n}\n")
            << QStringLiteral("server/routes_users.cpp:2");
        // A collation declared on a column applies to later comparisons with it, even where the
        // query does not mention it, so the schema has to be held to the same rule.
        QTest::newRow("a column declared with the collation")
            << QStringLiteral("server/schema.cpp")
            << QStringLiteral("const char *ddl = \"CREATE TABLE t (name TEXT COLLATE NOCASE UNIQUE)\";\n")
            << QStringLiteral("server/schema.cpp:1");
        // Ways around the rules, and sound code beside them.
        QTest::newRow("the collation's name quoted")
            << QStringLiteral("server/routes_users.cpp")
            << QStringLiteral("const char *sql = \"SELECT id FROM users WHERE username = ? COLLATE \\\"NOCASE\\\"\";\n")
            << QStringLiteral("server/routes_users.cpp:1");
        // SQLite takes an identifier in square brackets or in double quotes as the same name, so
        // [nocase] is the plain collation again.
        QTest::newRow("the collation's name in brackets, in a piece of its own")
            << QStringLiteral("server/routes_users.cpp")
            << QStringLiteral("void f() {\n    sql += \" ORDER BY name COLLATE [nocase]\";\n}\n")
            << QStringLiteral("server/routes_users.cpp:2");
        // No database call is in sight; the placeholder beside the lower-case like is what marks
        // this text as SQL. In the next row the text is an argument of db.all().
        QTest::newRow("like in lower case beside a placeholder")
            << QStringLiteral("server/routes_stock.cpp")
            << QStringLiteral("const std::string clause = \" and naziv like ?\";\n")
            << QStringLiteral("server/routes_stock.cpp:1");
        QTest::newRow("like in a text handed to the database")
            << QStringLiteral("server/routes_stock.cpp")
            << QStringLiteral("void f() {\n    db.all(\"select id from artikli where naziv like '%' || ?1\", {q});\n}\n")
            << QStringLiteral("server/routes_stock.cpp:2");
        // The sentence holds both like and lower(x), yet it is a message given to sendError() and
        // not a query. Matching the words in any string would refuse it.
        QTest::newRow("like and lower in a refusal's sentence")
            << QStringLiteral("server/routes_stock.cpp")
            << QStringLiteral("void f() {\n    return sendError(res, 400, \"Traži se po nazivu, like ili lower(x) "
                              "nisu podržani\");\n}\n")
            << QString();
        QTest::newRow("a regular expression named without std::")
            << QStringLiteral("server/routes_orders.cpp")
            << QStringLiteral("using namespace std;\nbool ok(const string &s) { return regex_match(s, regex(\"a+\")); }\n")
            << QStringLiteral("server/routes_orders.cpp:2");
        // std::regex is an alias of basic_regex<char>, so writing the template out gives the same
        // engine under a name without the usual word.
        QTest::newRow("a regular expression spelled as its template")
            << QStringLiteral("server/routes_orders.cpp")
            << QStringLiteral("static const std::basic_regex<char> re(\"a+\");\n")
            << QStringLiteral("server/routes_orders.cpp:1");
        // Here regex stands only inside string literals. This rule reads the code around the
        // strings, whereas the SQL rules have to read the strings themselves.
        QTest::newRow("a pattern's name in a text is no regular expression")
            << QStringLiteral("server/routes_doc_parse.cpp")
            << QStringLiteral("const std::string key = \"item_row_regex\";\nconst char *why = \"regex nije ispravan\";\n")
            << QString();
        // CBOR nests as JSON text does, and from_cbor builds the same kind of tree from the body,
        // so leaving parse() out does not get round the limit.
        QTest::newRow("a body read from another encoding")
            << QStringLiteral("server/routes_orders.cpp")
            << QStringLiteral("void f() {\n    const Json body = Json::from_cbor(req.body);\n}\n")
            << QStringLiteral("server/routes_orders.cpp:2");
        // The suffix is a literal operator of the JSON library that parses the string, so it
        // counts as a parse although no function is named.
        QTest::newRow("a JSON literal of the library")
            << QStringLiteral("server/routes_orders.cpp")
            << QStringLiteral("void f() {\n    auto v = \"{\\\"a\\\": 1}\"_json;\n}\n")
            << QStringLiteral("server/routes_orders.cpp:2");
        // Letters folded by hand, ASCII only.
        QTest::newRow("the case bit set")
            << QStringLiteral("server/routes_users.cpp")
            << QStringLiteral("void key(std::string &s)\n{\n    for (char &c : s)\n        c = char(c | 0x20);\n}\n")
            << QStringLiteral("server/routes_users.cpp:4");
        // Upper and lower case differ by one bit in ASCII: 'a' is 0x61, and clearing 0x20 leaves
        // 0x41, 'A'. The row before sets that bit, which goes the other way.
        QTest::newRow("the case bit cleared")
            << QStringLiteral("server/routes_users.cpp")
            << QStringLiteral("void key(std::string &s)\n{\n    for (char &c : s)\n        c &= ~0x20;\n}\n")
            << QStringLiteral("server/routes_users.cpp:4");
        // Adding 32 means folding only because of the bounds one line earlier: 'A' is 65 and
        // becomes 97, 'a'. The line to be named is the fifth, with the addition, not the fourth
        // with the test.
        QTest::newRow("32 added under a letter's bounds on the line before")
            << QStringLiteral("server/routes_auth.cpp")
            << QStringLiteral("void key(std::string &s)\n{\n    for (char &c : s)\n        if (c >= 'A' && c <= 'Z')\n"
                              "            c += 32;\n}\n")
            << QStringLiteral("server/routes_auth.cpp:5");
        // The shift is written with letters and no number: for 'C' it gives 67 - 65 + 97 = 99,
        // which is 'c'.
        QTest::newRow("a letter moved to the other alphabet")
            << QStringLiteral("server/routes_auth.cpp")
            << QStringLiteral("char small(char c) { return isupper(c) ? char(c - 'A' + 'a') : c; }\n")
            << QStringLiteral("server/routes_auth.cpp:1");
        // Three near misses: 0x20 in a comparison, an OR with 0xC0 that makes a lead byte (0xE9 >>
        // 6 is 3, giving 0xC3), and + 32 on a width with no letter bounds near it.
        QTest::newRow("a control character below 0x20, UTF-8 lead bits and a width + 32 are no folding")
            << QStringLiteral("server/routes_logs.cpp")
            << QStringLiteral("bool f(unsigned char c, int width)\n{\n    if (c < 0x20)\n        return false;\n"
                              "    out += char(0xC0 | (c >> 6));\n    return width + 32 > 40;\n}\n")
            << QString();
        QTest::newRow("the one folder of a text folds by hand")
            << QStringLiteral("server/server.cpp")
            << QStringLiteral("std::string foldedText(std::string_view text)\n{\n    std::string out;\n"
                              "    for (const unsigned char b : text)\n        out += char(b >= 'A' && b <= 'Z' ? b + 32 : b);\n"
                              "    return out;\n}\n")
            << QString();
        // The body is the same as in the row before and so is the file; only the function's name
        // has changed. The exception therefore belongs to foldedText and not to all of
        // server/server.cpp.
        QTest::newRow("a hand folder beside the one folder")
            << QStringLiteral("server/server.cpp")
            << QStringLiteral("std::string lowered(std::string_view text)\n{\n    std::string out;\n"
                              "    for (const unsigned char b : text)\n        out += char(b >= 'A' && b <= 'Z' ? b + 32 : b);\n"
                              "    return out;\n}\n")
            << QStringLiteral("server/server.cpp:5");
    }
    void plantedFiles()
    {
        QFETCH(QString, file);
        QFETCH(QString, text);
        QFETCH(QString, named);
        // Qt Test calls this slot once a row, so each row gets a fresh folder, removed when the
        // object goes out of scope, and no plant reaches the next row.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The order matters: some rows plant a file at a path of the base tree, such as
        // server/routes_sales.cpp, and their text has to be the one that remains.
        writeBaseTree(dir.path());
        writeFile(dir.path(), file, text.toUtf8());

        const ScriptRun run = runCheck(QStringLiteral("check-servers"), dir.path());
        if (named.isEmpty()) {
            QVERIFY2(run.exitCode == 0, qPrintable(run.output));
            return;
        }
        // Exactly 1 is asked for, not just any failure, so a script that ends with another code is
        // not taken for one that found the plant.
        QVERIFY2(run.exitCode == 1, qPrintable(run.output));
        QVERIFY2(run.output.contains(named + QLatin1Char(':')), qPrintable(run.output));
    }

};

QTEST_GUILESS_MAIN(TstCheckServers)
#include "tst_check_servers.moc"
