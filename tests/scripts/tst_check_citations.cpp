// The citation check run by scripts/test, on a small tree of its own: one
// planted file a row, a citation of an outside document's section in one of
// the forms it hides in, or a number that only looks like one.
#include "support/planted_tree.h"

#include <QTemporaryDir>
#include <QTest>

// Runs the check-citations script on a throwaway tree for each row of a table, and once on the
// checkout. plantedFiles_data() gives a path, a text and whether the check must fail;
// plantedFiles() writes that file beside a harmless one and lets verifyVerdict() compare the
// script's answer. Forms that must be caught stand against lookalikes that must pass, so a pattern
// made looser or stricter shows up as a named row. Since theCheckoutPasses() has the script read
// the checkout too, no citation may stand whole in this source, in a string or in a comment.
class TstCheckCitations : public QObject
{
    Q_OBJECT
private slots:
    void plantedFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("fails");
        // The words are put together here, or the check would find them in
        // its own test.
        const QByteArray part = QByteArray("Pa") + "rt";
        const QByteArray section = QByteArray("Sec") + "tion";
        const QByteArray doc = QByteArray("spe") + "c";
        const QByteArray piece = QByteArray("pie") + "ce-03";

        // The number is split between two literals for the same reason as the words above: joined
        // at run time, it reaches the planted file whole.
        QTest::newRow("a bare number in a line comment, a comma after it")
            << "src/core/offers/ponuda_api.h" << QByteArray("    // The item JSON of 8.") + "103, keys in order\n" << true;
        QTest::newRow("a bare number at a comment's end")
            << "src/a.cpp" << QByteArray("int x = 1; // as 12.") + "214\n" << true;
        // The number's line has no comment opener of its own, so the script has to remember from
        // the line before that a block comment is open.
        QTest::newRow("a bare number on a block comment's second line")
            << "src/b.h" << QByteArray("/* The rows,\n * taken from 3.") + "104. */\nint y;\n" << true;
        QTest::newRow("the word before a number in a comment")
            << "server/routes_x.cpp" << "// See " + part + " 3.104 for the order\n" << true;
        QTest::newRow("the word before a number in a string") << "src/c.cpp"
                                                              << "const char *k = \"" + part + "s 8.103-8.105\";\n"
                                                              << true;
        QTest::newRow("a section in a test's name")
            << "tests/tst_x.cpp" << "void " + section.toLower() + "_4_2();  // " + section + " 4.2\n" << true;
        QTest::newRow("the section sign") << "src/d.cpp" << QByteArray("// \xc2\xa7 4.2 says so\n") << true;
        QTest::newRow("the document named in a comment") << "src/e.cpp" << "// as the " + doc + " says\n" << true;
        QTest::newRow("the document named in a commit-like note")
            << "docs/NOTES.md" << "Per " + doc + ", the list scrolls.\n" << true;
        QTest::newRow("the document's file named") << "scripts/tool.py" << "# read ../" + piece + ".md\n" << true;
        QTest::newRow("a bare number in a script's comment")
            << "scripts/check-x" << QByteArray("x = 1  # rows of 8.") + "103\n" << true;
        QTest::newRow("a bare number in prose") << "docs/X.md" << QByteArray("The rows of 8.") + "103 follow.\n" << true;
        // The text holds nothing to find, so only the file's name can make this row fail. The next
        // row works the same way.
        QTest::newRow("a file named after a section")
            << "src/" + QString::fromLatin1(part.toLower()) + "_8_103.cpp" << QByteArray("int z;\n") << true;
        QTest::newRow("a file named after the document's file")
            << "tests/" + QString::fromLatin1(piece) + ".txt" << QByteArray("x\n") << true;

        QTest::newRow("the word in lower case in a string")
            << "src/k.cpp" << "const char *why = \"as " + part.toLower() + " 8.104 says\";\n" << true;
        // The word runs straight into the number and an underscore takes the dot's place, so a
        // pattern that wants a space or a word boundary between them would miss it.
        QTest::newRow("an identifier carrying a section number")
            << "tests/tst_y.cpp" << "void " + part.toLower() + "8_104Rows();\n" << true;
        QTest::newRow("an identifier carrying a section number, the word inside")
            << "src/l.cpp" << "bool test" + section + "3_115Order = true;\n" << true;
        // The same number passes further down where the word "lines" follows it. What decides is
        // the word after the number, not the number.
        QTest::newRow("a bare number before a word that counts nothing")
            << "src/m.cpp" << QByteArray("// as 12.") + "150 says\n" << true;
        QTest::newRow("the word joined to its number by a dash")
            << "src/o.cpp" << "// rows as in " + part + "-3.104\n" << true;
        QTest::newRow("the word's abbreviation")
            << "src/p.cpp" << "// see " + section.left(3) + ". 3.104\n" << true;
        QTest::newRow("the Croatian word for a part")
            << "src/q.cpp" << QByteArray("// redoslijed kao u dij") + "elu 3.104\n" << true;

        // Two of these have the three decimals that are caught in the rows above; with 0 before
        // the dot they must pass.
        QTest::newRow("a decimal from 0 and its rounding")
            << "src/r.cpp" << QByteArray("// 0.125 gives 0,13 and 0.250 gives 0,25\n") << false;
        QTest::newRow("grouped figures with what they count")
            << "src/n.cpp" << QByteArray("// 12.150 lines in 1.250 ms; 2.150 rows, 1.200 MB\n") << false;
        // The euro sign and the quotation marks are written as UTF-8 bytes. The literal is broken
        // before the 2 because a hex escape takes in all the hex digits that follow it, so 9e and
        // 2 would be read as one value.
        QTest::newRow("a Croatian number quoted in a comment")
            << "src/f.h" << QByteArray("// \"1.234,50 \xe2\x82\xac\" is money; \xe2\x80\x9e" "2.150\xe2\x80\x9c too\n")
            << false;
        QTest::newRow("a number in code, not in a comment")
            << "src/g.cpp" << QByteArray("const double scale = 1.035 + 8.103 * x; // scaled\n") << false;
        // The two slashes of the address must not count as the start of a comment, or the number
        // after them would be reported.
        QTest::newRow("a comment marker inside a string") << "src/h.cpp"
                                                          << QByteArray("const char *u = \"http://x/8.103\";\n")
                                                          << false;
        // Near misses in shape: too few decimals, too many, a second dot, or a comma in place of
        // the dot.
        QTest::newRow("other numbers in comments")
            << "src/i.cpp" << QByteArray("// Qt 6.4, 0.5 s, 1.2.3, 12.5 %, 1,234 and 1.0035\n") << false;
        QTest::newRow("a version's number")
            << "src/s.cpp" << QByteArray("// the server of version 1.105 sends no total; v1.120 and verzija 2.104 do\n")
            << false;
        QTest::newRow("words that only begin alike")
            << "src/j.cpp" << QByteArray("// a special part of the section list; specialise it\n") << false;
    }
    void plantedFiles()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, text);
        QFETCH(bool, fails);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        writeFile(dir.path(), QStringLiteral("src/ok.cpp"), "// nothing cited\n");
        writeFile(dir.path(), file, text);

        // An empty name tells verifyVerdict() that the check must pass, so the row's flag becomes
        // either the planted path or nothing.
        verifyVerdict(QStringLiteral("check-citations"), dir.path(), fails ? file : QString(),
                      QStringLiteral("problem(s)"));
    }
    // The checkout itself passes: what the check finds there is mended, not
    // listed.
    void theCheckoutPasses() { verifyVerdict(QStringLiteral("check-citations"), sourceRoot(), QString()); }
};

QTEST_GUILESS_MAIN(TstCheckCitations)
#include "tst_check_citations.moc"
