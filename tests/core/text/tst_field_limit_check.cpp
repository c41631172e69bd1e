// The client's reading of the shared field limits: lengths as the server
// counts them, the Croatian refusal with its count, and texts made fit for
// a mail's head.
#include "core/text/field_limit_check.h"

#include <QTest>

#include <map>
#include <set>
#include <vector>

namespace limits = tesmor::limits;

class TstFieldLimitCheck : public QObject
{
    Q_OBJECT
private slots:
    // The refusal's number grouped by thousands and its noun in the form
    // Croatian gives that number.
    void refusalsCountInCroatian_data()
    {
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("tail");
        QTest::newRow("1") << 1 << QStringLiteral("najviše 1 znak.");
        QTest::newRow("2") << 2 << QStringLiteral("najviše 2 znaka.");
        QTest::newRow("5") << 5 << QStringLiteral("najviše 5 znakova.");
        QTest::newRow("11") << 11 << QStringLiteral("najviše 11 znakova.");
        QTest::newRow("12") << 12 << QStringLiteral("najviše 12 znakova.");
        QTest::newRow("21") << 21 << QStringLiteral("najviše 21 znak.");
        QTest::newRow("22") << 22 << QStringLiteral("najviše 22 znaka.");
        QTest::newRow("200") << 200 << QStringLiteral("najviše 200 znakova.");
        QTest::newRow("254") << 254 << QStringLiteral("najviše 254 znaka.");
        QTest::newRow("1000") << 1000 << QStringLiteral("najviše 1.000 znakova.");
        QTest::newRow("20000") << 20000 << QStringLiteral("najviše 20.000 znakova.");
        QTest::newRow("1234567") << 1234567 << QStringLiteral("najviše 1.234.567 znakova.");
    }
    void refusalsCountInCroatian()
    {
        QFETCH(int, max);
        QFETCH(QString, tail);
        const limits::FieldLimit f{"x", "Opis kvara", limits::Masculine, max};
        QCOMPARE(QString::fromStdString(limits::tooLongMessage(f)), QStringLiteral("Opis kvara je predug: ") + tail);
        tail[0] = tail[0].toUpper();
        QCOMPARE(limits::limitNote(f), tail);
    }

    // The refusal agrees with its label in gender and number, each form
    // written out; every row of the table whose label is plural is among
    // them (a new one is written out here), and every other row reads "je".
    void refusalsAgreeWithTheirLabel()
    {
        const struct
        {
            limits::Agreement agrees;
            const char *text;
        } forms[] = {
            {limits::Masculine, "Opis kvara je predug: najviše 5 znakova."},
            {limits::Feminine, "Opis kvara je preduga: najviše 5 znakova."},
            {limits::Neuter, "Opis kvara je predugo: najviše 5 znakova."},
            {limits::MasculinePlural, "Opis kvara su predugi: najviše 5 znakova."},
            {limits::FemininePlural, "Opis kvara su preduge: najviše 5 znakova."},
            {limits::NeuterPlural, "Opis kvara su preduga: najviše 5 znakova."},
        };
        for (const auto &form : forms)
            QCOMPARE(limits::tooLongMessage({"x", "Opis kvara", form.agrees, 5}), std::string(form.text));

        const std::map<std::string_view, std::string> plural{
            {"Release notes", "Release notes su preduge: najviše 5.000 znakova."},
            {"Upute za korisnike", "Upute za korisnike su preduge: najviše 5.000 znakova."},
        };
        std::vector<const limits::FieldLimit *> rows(limits::kAll.begin(), limits::kAll.end());
        rows.insert(rows.end(), limits::kNoForm.begin(), limits::kNoForm.end());
        rows.insert(rows.end(), limits::kClientOnly.begin(), limits::kClientOnly.end());
        std::set<std::string_view> pluralSeen;
        for (const limits::FieldLimit *f : rows) {
            const std::string text = limits::tooLongMessage(*f);
            const bool isPlural = f->agrees == limits::MasculinePlural || f->agrees == limits::FemininePlural ||
                                  f->agrees == limits::NeuterPlural;
            if (isPlural) {
                QVERIFY2(plural.count(f->label), ("write the refusal of \"" + std::string(f->label) + "\" out").c_str());
                QCOMPARE(text, plural.at(f->label));
                pluralSeen.insert(f->label);
            } else {
                QVERIFY2(text.rfind(std::string(f->label) + " je pred", 0) == 0, text.c_str());
            }
        }
        QCOMPARE(pluralSeen.size(), plural.size());
    }

    // A paste past a single line's limit keeps the start of what was pasted
    // (the characters before the cursor go, never one half of a pair) and
    // says how many were left out, of which field, in agreeing words.
    void pastePastTheLimit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<int>("keptCursor");
        QTest::addColumn<QString>("said"); // empty: nothing left out
        const QString emoji = QString::fromUtf8("💡");
        QTest::newRow("fits") << "abcde" << 5 << "abcde" << 5 << "";
        QTest::newRow("pasted at the end") << "abcdefgh" << 8 << "abcde" << 5
                                           << QString::fromUtf8("3 znaka nisu unesena u polje „Šifra“: najviše 5 znakova.");
        QTest::newRow("pasted in the middle") << "aXYZWbc" << 5 << "aXYbc" << 3
                                              << QString::fromUtf8("2 znaka nisu unesena u polje „Šifra“: najviše 5 znakova.");
        QTest::newRow("one over") << "abcdef" << 6 << "abcde" << 5
                                  << QString::fromUtf8("1 znak nije unesen u polje „Šifra“: najviše 5 znakova.");
        QTest::newRow("pairs stay whole") << "ab" + emoji + emoji + emoji + emoji << 10 << "ab" + emoji + emoji + emoji << 8
                                          << QString::fromUtf8("1 znak nije unesen u polje „Šifra“: najviše 5 znakova.");
        QTest::newRow("set whole, cursor first") << "abcdefghijklmnopq" << 0 << "abcde" << 0
                                                 << QString::fromUtf8("12 znakova nije uneseno u polje „Šifra“: "
                                                                      "najviše 5 znakova.");
    }
    void pastePastTheLimit()
    {
        QFETCH(QString, text);
        QFETCH(int, cursor);
        QFETCH(QString, kept);
        QFETCH(int, keptCursor);
        QFETCH(QString, said);
        const limits::FieldLimit code{"sifra", "Šifra", limits::Feminine, 5};
        const qsizetype leftOut = limits::cutToLimit(code, text, cursor);
        QCOMPARE(text, kept);
        QCOMPARE(cursor, keptCursor);
        QCOMPARE(leftOut > 0 ? limits::leftOutText(code, leftOut) : QString(), said);
        QCOMPARE(limits::leftOutText(limits::catalogue::naziv, 21),
                 QString::fromUtf8("21 znak nije unesen u polje „Naziv“: najviše 500 znakova."));
    }

    // Characters as the user counts them (a pair of surrogates is one, "č"
    // is one), an address by its bytes; the blanks around a text do not
    // count, as the server trims them.
    void lengthsCountAsTheServerDoes()
    {
        const limits::FieldLimit chars{"x", "Napomena", limits::Feminine, 3};
        const limits::FieldLimit bytes{"x", "Reply-To adresa", limits::Feminine, 3, limits::FieldLimit::Utf8Bytes};
        const QString emoji = QString::fromUtf8("\xF0\x9F\x94\xA7"); // two UTF-16 units
        QCOMPARE(limits::lengthOf(chars, emoji + emoji + emoji), 3);
        QVERIFY(!limits::tooLong(chars, emoji + emoji + emoji));
        QVERIFY(!limits::tooLong(chars, QStringLiteral("  čćž \n")));
        QCOMPARE(*limits::tooLong(chars, QStringLiteral("čćžš")), QStringLiteral("Napomena je preduga: najviše 3 znaka."));
        QCOMPARE(limits::lengthOf(bytes, QStringLiteral("čž")), 4);
        QVERIFY(limits::tooLong(bytes, QStringLiteral("čž")));
        QVERIFY(!limits::tooLong(bytes, QStringLiteral("abc")));
        QCOMPARE(limits::counterText(limits::servis::opisKvara, QString(1234, u'a')),
                 QStringLiteral("1.234 / 20.000 znakova"));
        // The server counts the same text alike.
        QCOMPARE(limits::utf8Characters(QStringLiteral("č%1").arg(emoji).toUtf8().toStdString()), size_t(2));
    }

    // Texts for a mail's head: every line break and control character a
    // blank, a file name without its folders, nothing for "." and "..".
    void mailHeadTextsAreOneLine_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("CR LF") << QStringLiteral("a\r\nBcc: evil@example.com") << QStringLiteral("a Bcc: evil@example.com")
                               << QStringLiteral("a Bcc: evil@example.com");
        QTest::newRow("line separator") << QStringLiteral("Upit\u2028X") << QStringLiteral("Upit X") << QStringLiteral("Upit X");
        QTest::newRow("NEL and DEL") << QStringLiteral("a\u0085b\u007Fc") << QStringLiteral("a b c") << QStringLiteral("a b c");
        QTest::newRow("tab and trailing LF") << QStringLiteral("\tnarudžba 1.xlsx\n") << QStringLiteral("narudžba 1.xlsx")
                                             << QStringLiteral("narudžba 1.xlsx");
        QTest::newRow("path") << QStringLiteral("/tmp/x/narudzba.xlsx") << QStringLiteral("/tmp/x/narudzba.xlsx")
                              << QStringLiteral("narudzba.xlsx");
        QTest::newRow("Windows path") << QStringLiteral("C:\\x\\n.xlsx") << QStringLiteral("C:\\x\\n.xlsx")
                                      << QStringLiteral("n.xlsx");
        QTest::newRow("quote and semicolon") << QStringLiteral("a\";b.csv") << QStringLiteral("a\";b.csv")
                                             << QStringLiteral("a',b.csv");
        QTest::newRow("dot dot") << QStringLiteral("..") << QStringLiteral("..") << QString();
        QTest::newRow("folder's dot") << QStringLiteral("a/.") << QStringLiteral("a/.") << QString();
    }
    void mailHeadTextsAreOneLine()
    {
        QFETCH(QString, in);
        QFETCH(QString, line);
        QFETCH(QString, fileName);
        QCOMPARE(limits::headerLine(in), line);
        QCOMPARE(limits::plainFileName(in), fileName);
    }
};

QTEST_GUILESS_MAIN(TstFieldLimitCheck)
#include "tst_field_limit_check.moc"
