/*
 * Checks how a supplier's offer, given as plain text, becomes a vendor profile of patterns, and
 * how those patterns and the parsed document then turn into cells, notes and a draft offer. The
 * central path runs from prefillFromRaw, which fills a VendorProfile and a sample row, through
 * autoScanItemRow, which makes the item row pattern of that sample, to runProfileTest, which runs
 * the profile on a text. The scan needs the sample and the unit and number patterns first, so the
 * tests that chain these steps keep that order. Matching draws on a RegexBudget that each test
 * function creates for itself and hands to the calls in turn. The remaining tests cover the JSON
 * payloads, number formats and messages around that path.
 */
#include "core/text/bounded_regex.h"
#include "ponude/utils/doc_parse_rules.h"
#include "utils/text_utils.h"

#include <QFloat16>
#include <QTest>
#include <cmath>
#include <limits>
#include <tuple>

using namespace ponude::docparse;
namespace tj = tesmor::json;

namespace {
// prefillFromRaw must write exactly this text as uom_regex; the column and scan tests build their
// patterns from it too. The closing \b keeps a unit from ending inside a longer word: in "M20"
// neither M (before 2) nor M2 (before 0) stands at a word's end, so the size stays in the item's
// name. Small "pak" is not listed, yet autoScan expects it to be read, so this list alone doesn't
// settle the case of units.
const QString kUnits = QStringLiteral("(?:KOM|KG|L|M|M2|M3|PAK|SET|SAT|USL|kom|kg|l|m)\\b");

// Fills the texts of a profile and nothing else, so idJson and enabled keep their defaults until
// the caller sets them, as payloads does. Keys are read as Latin-1 and must stay plain ASCII
// names; values are UTF-8 and may hold Croatian letters.
VendorProfile profileOf(std::initializer_list<std::pair<const char *, const char *>> texts)
{
    VendorProfile p;
    for (const auto &[k, v] : texts)
        p.texts.insert(QString::fromLatin1(k), QString::fromUtf8(v));
    return p;
}
} // namespace

// Qt Test calls each private slot as a test and takes the slot of the same name ending in _data as
// its table of rows. The class has no fields and no init slot, so each row starts with fresh
// locals and no test depends on another having run.
class TstDocParseRules : public QObject
{
    Q_OBJECT
private slots:
    // The patterns are compared as text here, character by character, so a change to a default or
    // to the escaping in prefillFromRaw shows up in these rows even if the new pattern matches the
    // same documents. What the patterns find is checked further down.
    void prefill_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("detect");
        QTest::addColumn<QString>("docType");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("sample");
        // A text of blanks leaves the name, key, detect and number patterns empty, while the date
        // and header patterns still get their general form. The end and unit patterns are filled
        // as well, since prefill checks them for this row too.
        QTest::newRow("no lines") << " \n\t\n" << "" << "" << "" << "" << "([0-3]\\d\\.[01]\\d\\.\\d{4})"
                                  << "(?i)^Stavke\\s*$" << "";
        // The line with the legal form wins over the line before it, and the name ends with that
        // form, ahead of the address. Brackets and points are escaped for the detect pattern,
        // while the key turns each run of such characters into one underscore and Ž into z. The
        // heading "R. br." becomes the header pattern, and the row below it the sample.
        QTest::newRow("legal form in capitals, not first")
            << QString::fromUtf8("Ponuda broj: 7\nŽARKO (TEST) D.O.O., Ulica 1\nR. br.\n1 Kabel 3 KOM 1,00")
            << "zarko_test_d_o_o" << QString::fromUtf8("ŽARKO (TEST) D.O.O.")
            << QString::fromUtf8("ŽARKO \\(TEST\\) D\\.O\\.O\\.") << "(?i)Ponuda\\s+broj:\\s*(\\d+)"
            << "(?i)Datum\\s+ponude:\\s*([0-3]\\d\\.[01]\\d\\.\\d{4})" << "(?i)^R\\.\\s*br\\.?$"
            << "1 Kabel 3 KOM 1,00";
        // With no legal form the first line is taken, and a comma at its very start doesn't cut
        // the name down to nothing. The number and date share a line here, so the date pattern
        // steps over the number: in "Ponuda 12 01.02.2026" one pattern captures 12 and the other
        // 01.02.2026.
        QTest::newRow("first line, leading comma, Ponuda alone")
            << ",Obrt Mali\nPonuda 12 01.02.2026\nTablica L2 5" << "obrt_mali" << ",Obrt Mali" << ",Obrt Mali"
            << "(?i)Ponuda\\s+(?:br\\.?\\s*)?(\\d+)"
            << "(?i)Ponuda\\s+(?:br\\.?\\s*)?\\d+\\s*([0-3]\\d\\.[01]\\d\\.\\d{4})" << "(?i)^Stavke\\s*$"
            << "Tablica L2 5";
        // A head without a letter or digit leaves nothing to build a key of, so the key falls back
        // to "vendor". There is no "Ponuda" in the text, so the number pattern stays empty instead
        // of getting a default.
        QTest::newRow("punctuation head") << "***, d.o.o." << "vendor" << "***, d.o.o." << "\\*\\*\\*" << ""
                                          << "([0-3]\\d\\.[01]\\d\\.\\d{4})" << "(?i)^Stavke\\s*$" << "";
        // The document's own heading row is turned into the header pattern: its words are joined
        // by \s+ and the whole is anchored at both ends, so other spacing still matches but a line
        // with further words doesn't.
        QTest::newRow("headings in capitals, the document's own header row")
            << QString::fromUtf8("Luxen d.o.o.\nPONUDA br. 4471 05.03.2026\nRb Šifra Naziv JMJ Količina Cijena Rabat Iznos\n"
                                 "1 7001 Kabel 3 KOM 1,00")
            << "luxen_d_o_o" << "Luxen d.o.o." << "Luxen d\\.o\\.o\\." << "(?i)Ponuda\\s+(?:br\\.?\\s*)?(\\d+)"
            << "(?i)Ponuda\\s+(?:br\\.?\\s*)?\\d+\\s*([0-3]\\d\\.[01]\\d\\.\\d{4})"
            << QString::fromUtf8("(?i)^\\s*Rb\\s+Šifra\\s+Naziv\\s+JMJ\\s+Količina\\s+Cijena\\s+Rabat\\s+Iznos\\s*$")
            << "1 7001 Kabel 3 KOM 1,00";
    }
    void prefill()
    {
        QFETCH(QString, raw);
        VendorProfile p;
        QString sample;
        prefillFromRaw(raw, p, sample);
        QTEST(p.text(QStringLiteral("vendor_key")), "key");
        QTEST(p.text(QStringLiteral("vendor_name")), "name");
        QTEST(p.text(QStringLiteral("detect_regex")), "detect");
        QTEST(p.text(QStringLiteral("doc_type_regex")), "docType");
        QTEST(p.text(QStringLiteral("date_regex")), "date");
        QTEST(p.text(QStringLiteral("items_header_regex")), "header");
        QTEST(sample, "sample");
        // No row of the table has a totals line, so this is the general end pattern. A document
        // that prints its totals gets a different one, as the next-offer test shows.
        QCOMPARE(p.text(QStringLiteral("items_end_regex")), QString::fromUtf8("^(PDV:|Ukupno\\s*€?:)"));
        QCOMPARE(p.text(QStringLiteral("uom_regex")), kUnits);
        // The prefill leaves the item row pattern empty. It comes from autoScanItemRow, which
        // needs the sample and the unit and number patterns set here.
        QVERIFY(p.text(QStringLiteral("item_row_regex")).isEmpty());
    }

    // The shop is never taken for the supplier: its own name (the company
    // profile's, in any case, legal form aside) and a customer's line are
    // passed over, whichever comes first in the document.
    void prefillNeverTakesTheShop_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        const QString supplier = QStringLiteral("Elektro Sjever d.o.o., Radnička 48, 10000 Zagreb");
        const QString name = QStringLiteral("Elektro Sjever d.o.o.");
        QTest::newRow("the customer's line first") << QStringLiteral("Kupac: TESMOR d.o.o., Ilica 1\n") + supplier
                                                   << "Tesmor d.o.o." << name << "elektro_sjever_d_o_o";
        // Without an own name to compare, the label "KUPAC:" alone has to rule the line out, in
        // capitals as well. The line carries a legal form and comes first, so it would otherwise
        // be the best candidate.
        QTest::newRow("a customer's line, no own name known")
            << QStringLiteral("KUPAC: Neki obrt d.o.o.\n") + supplier << "" << name << "elektro_sjever_d_o_o";
        // The reverse case: no customer label, so the comparison with the own name has to do it,
        // in another case and with further text behind the legal form.
        QTest::newRow("the shop's name on a line of its own")
            << QStringLiteral("TESMOR D.O.O. - narudžba 44\n") + supplier << "Tesmor d.o.o." << name
            << "elektro_sjever_d_o_o";
        // The profile's name is longer than the one printed, so comparing the full names would
        // miss it; the shared first word has to be enough.
        QTest::newRow("the profile's longer name, its brand in the document")
            << QStringLiteral("Za: Tesmor d.o.o.\n") + supplier << "Tesmor demo trgovina d.o.o." << name
            << "elektro_sjever_d_o_o";
        // The brand counts as a whole word only. "Tesmoria" starts with "Tesmor" but is another
        // company, and a plain substring test would leave this document without a supplier.
        QTest::newRow("a supplier whose name holds the brand as a part of a word")
            << QStringLiteral("Tesmoria d.o.o., Split") << "Tesmor d.o.o." << "Tesmoria d.o.o."
            << "tesmoria_d_o_o";
        // When each line is passed over, the name and the key both stay empty. The key doesn't
        // fall back to "vendor", which is kept for a name that was found but has no usable
        // characters.
        QTest::newRow("only the shop's lines: nothing taken")
            << QStringLiteral("Kupac: Tesmor d.o.o.\nTesmor d.o.o.") << "Tesmor d.o.o." << "" << "";
    }
    void prefillNeverTakesTheShop()
    {
        QFETCH(QString, raw);
        QFETCH(QString, own);
        VendorProfile p;
        QString sample;
        prefillFromRaw(raw, p, sample, own);
        QTEST(p.text(QStringLiteral("vendor_name")), "name");
        QTEST(p.text(QStringLiteral("vendor_key")), "key");
        // The blank after "esmor " matters: it catches the shop's name in any case when a word
        // follows, yet lets the supplier "Tesmoria" through. The missing first letter is harmless,
        // as the comparison looks for a part of the pattern.
        QVERIFY(!p.text(QStringLiteral("detect_regex")).contains(QLatin1String("esmor "), Qt::CaseInsensitive));
    }

    // The wizard's proposals for a supplier's own layout: the company's name
    // (not its address and OIB), a number pattern that reads the document's
    // own title line, and an item row as the sample, never the header (which
    // may hold a figure, "PDV 25%") nor the customer's line.
    void prefillProposesFromTheDocument_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("docNo");
        QTest::addColumn<QString>("sample");
        // Shared by two of the rows, both as part of the document and as the expected sample, so
        // the sample has to be the line unchanged, with its row number and code.
        const QString row = QStringLiteral("1 70001 Kabel NYM-J 5x16 KOM 2 25 150,00 300,00 0 0,00 300,00");
        // Two things could mislead the prefill here. The title has "/ Offer Nr." between "Ponuda"
        // and a number made of digits, letters and dashes, and the customer's line ends in "10 KOM
        // 2 25", a unit with figures around it just as in an item row.
        QTest::newRow("Ponuda / Offer Nr.")
            << QString::fromUtf8("Voltmarket Istok d.o.o., Industrijska 12, 31000 Osijek, OIB: 11122233344\n"
                                 "Ponuda / Offer Nr. 2026-PO-00871\nDatum / Date: 14.03.2026\n"
                                 "Kupac / Customer: TESMOR d.o.o., Zagreb 10 KOM 2 25\n"
                                 "Rb Šifra Naziv JMJ Količina PDV Cijena Iznos Rabat% Rabat Ukupno\n") + row
            << "Voltmarket Istok d.o.o." << "2026-PO-00871" << row;
        // The name ends at "d.d." this time, the number holds a slash, and the heading row
        // contains a figure. The amounts are grouped with blanks, so the sample also tests the
        // number pattern that prefillFromRaw proposes.
        QTest::newRow("PONUDA broj, no colon")
            << QString::fromUtf8("Elektro Centar Jug d.d., Put Brodarice 6, 21000 Split, OIB 55566677788\n"
                                 "PONUDA broj P-2026/1193\nKupac: TESMOR d.o.o.\n"
                                 "RB ŠIFRA NAZIV JM KOL PDV 25% CIJENA IZNOS RABAT UKUPNO\n")
                   + QString::fromUtf8("1 100 Kabel M 5 25 1 234,56 6 172,80 0 0,00 6 172,80")
            << "Elektro Centar Jug d.d." << "P-2026/1193" << "1 100 Kabel M 5 25 1 234,56 6 172,80 0 0,00 6 172,80";
        // Without a legal form the name ends at the first comma, which keeps the address and OIB
        // out of it.
        QTest::newRow("no legal form: the name before the comma; the usual number kept")
            << QString::fromUtf8("Obrt Iskra, Glavna 3, OIB 12312312312\nPonuda broj: 55\n") + row
            << "Obrt Iskra" << "55" << row;
    }
    void prefillProposesFromTheDocument()
    {
        QFETCH(QString, raw);
        VendorProfile p;
        QString sample;
        prefillFromRaw(raw, p, sample, QStringLiteral("Tesmor d.o.o."));
        QTEST(p.text(QStringLiteral("vendor_name")), "name");
        QTEST(sample, "sample");
        // One budget serves both the match of the title line and the scan below, so their cost
        // adds up.
        RegexBudget budget;
        // The proposed pattern is run instead of being compared as text, so it may be written in
        // any way that reads the number. With multiLine, ^ and $ apply to each line and not just
        // to the ends of the document.
        const BoundedRegex docType(p.text(QStringLiteral("doc_type_regex")), BoundedRegex::multiLine);
        const auto m = docType.match(raw, budget);
        QVERIFY2(m, qPrintable(p.text(QStringLiteral("doc_type_regex"))));
        // A match holds positions and not text, so captured is given the same string that was
        // matched; another string would yield the wrong characters.
        QTEST(m->captured(raw, 1), "docNo");
        // The sample scans, whatever its numbers' grouping.
        const AutoScanResult scan = autoScanItemRow({.sample = sample, .uomRegex = p.text(QStringLiteral("uom_regex")),
                                                     .numberRegex = p.text(QStringLiteral("number_regex"))},
                                                    budget);
        QVERIFY2(scan.outcome == AutoScanResult::Outcome::ok, qPrintable(scan.message));
    }

    // What the wizard proposes holds no figure of the document it learned
    // from (its number beside "Datum:", a VAT rate in a total's label), so
    // the supplier's next offer, with another number, date and rate, is
    // read by it: its number, its date, its rows and the end of its table.
    void theNextOfferIsReadByWhatTheWizardLearned_data()
    {
        QTest::addColumn<QString>("learned");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("nextNo");
        QTest::addColumn<QString>("nextDate");
        // `note`: a note beside the second row's amount, as some rows carry.
        const auto offer = [](const QString &no, const QString &date, const QString &rate, bool oneLine,
                              const QString &note = QString()) {
            // Both values go into one arg call, which fills the two places in a single pass, so a
            // percent sign in a value would not be taken for a place to fill.
            const QString head = oneLine ? QStringLiteral("PONUDA %1\tDatum: %2\n").arg(no, date)
                                         : QStringLiteral("PONUDA %1\nDatum: %2\n").arg(no, date);
            // In "PDV %1%:" the second percent sign is plain text, so a rate of 25 gives "PDV
            // 25%:". The note is put behind the amount with a tab of its own, and an empty note
            // leaves the row ending in "8,04".
            return QString::fromUtf8("Elektrocentar Sava d.o.o., Savska 41, 10000 Zagreb, OIB: 22233344455\n") + head +
                   QString::fromUtf8("Naručitelj: TESMOR d.o.o., Ilica 1, 10000 Zagreb\n"
                                     "Šifra\tNaziv\tJMJ\tKoličina\tCijena\tIznos\n"
                                     "KT-3100\tKabelska uvodnica M20\tKOM\t1\t0,85\t0,85\n"
                                     "ES20001\tSklopka instalacijska bijela\tKOM\t2\t4,02\t8,04%2\n"
                                     "Osnovica: 8,89\nPDV %1%: 2,22\nSVEUKUPNO EUR: 11,11\n")
                       .arg(rate, note.isEmpty() ? QString() : u'\t' + note);
        };
        // Number, date and rate all change between the two offers. A pattern that had kept
        // "2026-118" or "25" would fail on the second one.
        QTest::newRow("number and date on one line")
            << offer(QStringLiteral("2026-118"), QStringLiteral("16.12.2026"), QStringLiteral("25"), true)
            << offer(QStringLiteral("2027-004"), QStringLiteral("08.01.2027"), QStringLiteral("13"), true)
            << "2027-004" << "08.01.2027";
        // The next number has another shape as well, a letter in front and a slash inside, so the
        // learned pattern can't be tied to digits, a dash and digits.
        QTest::newRow("number and date on lines of their own")
            << offer(QStringLiteral("2026-118"), QStringLiteral("16.12.2026"), QStringLiteral("25"), false)
            << offer(QStringLiteral("P-77/2027"), QStringLiteral("31.01.2027"), QStringLiteral("13"), false)
            << "P-77/2027" << "31.01.2027";
        // The pattern is learned from a row that ends with its amount, but must still count the
        // row that goes on with "po narudžbi, rok 5 dana". That tail starts with a word;
        // rowColumns shows that a bare number behind the amount of the seven-column pattern makes
        // the line no row.
        QTest::newRow("learned from a row without a note, the next offer's row with one")
            << offer(QStringLiteral("2026-118"), QStringLiteral("16.12.2026"), QStringLiteral("25"), true)
            << offer(QStringLiteral("2027-004"), QStringLiteral("08.01.2027"), QStringLiteral("25"), true,
                     QString::fromUtf8("po narudžbi, rok 5 dana"))
            << "2027-004" << "08.01.2027";
    }
    void theNextOfferIsReadByWhatTheWizardLearned()
    {
        QFETCH(QString, learned);
        QFETCH(QString, next);
        VendorProfile p;
        QString sample;
        prefillFromRaw(learned, p, sample, QStringLiteral("Tesmor d.o.o."));
        RegexBudget budget;
        const AutoScanResult scan = autoScanItemRow({.sample = sample, .uomRegex = p.text(QStringLiteral("uom_regex")),
                                                     .numberRegex = p.text(QStringLiteral("number_regex"))},
                                                    budget);
        QVERIFY2(scan.outcome == AutoScanResult::Outcome::ok, qPrintable(scan.message));
        // Stored before runProfileTest, because the prefill left this pattern empty and an empty
        // row pattern gives an empty count instead of "2".
        p.texts[QStringLiteral("item_row_regex")] = scan.itemRowRegex;
        // These are the learned offer's year, running number, day and VAT rate. Looking for them
        // in the patterns names the guilty key at once, where a failed match on the next offer
        // would only show that something did not fit. The row pattern is not in the list.
        for (const char *key : {"doc_type_regex", "date_regex", "items_header_regex", "items_end_regex"})
            for (const char *figure : {"2026", "118", "16", "25"})
                QVERIFY2(!p.text(QString::fromLatin1(key)).contains(QString::fromLatin1(figure)),
                         qPrintable(QStringLiteral("%1: %2").arg(QString::fromLatin1(key), p.text(QString::fromLatin1(key)))));
        // The profile comes from the first offer and the text from the second; profileTestInputOf
        // puts the two together, so the test runs what the profile really holds.
        const ProfileTestResult r = runProfileTest(profileTestInputOf(p, next), budget);
        QVERIFY2(!r.error, qPrintable(r.error.value_or(QString())));
        QTEST(r.docType, "nextNo");
        QTEST(r.date, "nextDate");
        QCOMPARE(r.rowCount, QStringLiteral("2"));
        // The end of the table is its totals, whatever their rate.
        const BoundedRegex end(p.text(QStringLiteral("items_end_regex")), BoundedRegex::multiLine);
        // The general end pattern asks for a colon right behind "PDV", so it would not match "PDV
        // 13%:". This holds only if the end pattern was learned from the "PDV 25%:" line with its
        // rate left open.
        QVERIFY(end.match(QStringLiteral("PDV 13%: 2,22"), budget));
    }

    // The columns of an item row as the scanned row pattern reads them with
    // the prefilled number pattern. Thousands are grouped by points or by
    // single blanks (also U+00A0, U+202F); a blank group has exactly three
    // digits and a decimal part follows. The rates (VAT, discount) are never
    // grouped, so a rate beside an amount ("25 150,00", "10 185 184,00") is
    // two numbers, and the last number ends the line.
    void rowColumns_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("columns"); // qty … line_total; empty: not a row
        // The bar never occurs in a number, while blanks, points and commas do, so it alone can
        // part the expected columns.
        const auto cols = [](const char *t) { return QString::fromUtf8(t).split(u'|'); };
        // "25 150,00" has the form of one grouped amount, twenty-five thousand odd. Read that way
        // the row would have six numbers and no longer fill its seven columns.
        QTest::newRow("a rate of 25 beside a price of 150,00")
            << "1 70001 Kabel KOM 2 25 150,00 300,00 0 0,00 300,00" << cols("2|25|150,00|300,00|0|0,00|300,00");
        // "10 185 184,00" could be one figure of ten million. The discount takes the 10 and leaves
        // 185 184,00 as its amount, which agrees with the sums: 10 % of 1 851 840,00 is 185
        // 184,00.
        QTest::newRow("millions, a discount of 10 beside 185 184,00")
            << "2 70002 Kabel KOM 1 500,00 25 1 234,56 1 851 840,00 10 185 184,00 1 666 656,00"
            << cols("1 500,00|25|1 234,56|1 851 840,00|10|185 184,00|1 666 656,00");
        // The captured text keeps the blanks as they were printed, so turning them into something
        // a number parser accepts is left to whoever uses the column.
        QTest::newRow("non-breaking spaces")
            << QString::fromUtf8("3 70003 Kabel KOM 12 25 1\u00A0234,56 14\u202F814,72 0 0,00 14\u00A0814,72")
            << cols("12|25|1\u00A0234,56|14\u202F814,72|0|0,00|14\u00A0814,72");
        // "1 234" has no decimal part behind it, and "234 5,00" has a group of just one digit, so
        // nothing joins and the quantity is 1 with a rate of 234.
        QTest::newRow("whole numbers apart stay apart") << "4 70004 Kabel KOM 1 234 5,00 6,00 7 8,00 9,00"
                                                        << cols("1|234|5,00|6,00|7|8,00|9,00");
        QTest::newRow("points group as before") << "5 70005 Kabel KOM 2 25,00 1.234,56 2.469,12 0,00 0,00 2.469,12"
                                                << cols("2|25,00|1.234,56|2.469,12|0,00|0,00|2.469,12");
        // "34" has two digits and can't continue the 12, so eight numbers follow the unit instead
        // of seven, and the pattern finds no row.
        QTest::newRow("a group of two digits is no group")
            << "6 70006 Kabel KOM 3 25 12 34,00 102,00 0 0,00 102,00" << QStringList();
        // A figure after the line amount: no row of these seven columns.
        QTest::newRow("a number past the line amount: no row")
            << "7 70007 Kabel KOM 2 25,00 150,00 300,00 0,00 0,00 300,00 12" << QStringList();
    }
    void rowColumns()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, columns);
        RegexBudget budget;
        // rowPatternOf puts the unit and number patterns into the places the row pattern leaves
        // for them. The "-?" in front lets an amount be negative, which the default number pattern
        // by itself is not relied on to allow.
        const BoundedRegex row(rowPatternOf(scannedRowPattern(), kUnits, QStringLiteral("-?") + defaultNumberPattern()),
                               BoundedRegex::multiLine | BoundedRegex::dotAll);
        const auto m = row.match(line, budget);
        // An empty list of columns stands for "no row", so this line decides those cases, and the
        // early return below keeps them from asking for captures of a match that isn't there.
        QCOMPARE(bool(m), !columns.isEmpty());
        if (!m)
            return;
        QStringList read;
        // Groups are fetched by name, so the order of this list has to be that of the expected
        // columns, whatever order the pattern numbers its groups in.
        for (const char *k : {"qty", "vat_rate", "unit_price", "line_subtotal", "discount_percent", "discount_amount",
                              "line_total"})
            read << m->captured(line, row.groupNumber(QString::fromLatin1(k)));
        QCOMPARE(read, columns);
    }

    // What a draft leaves out, said when it is saved: unread lines and a sum
    // that differs from the document's total, by the items as edited.
    void missingFromTheDraft_data()
    {
        QTest::addColumn<QStringList>("unread");
        QTest::addColumn<double>("base");     // < 0: none read
        QTest::addColumn<double>("grand");    // < 0: none read
        QTest::addColumn<QString>("missing");
        // The items add up to 100 + 4 × 7,50 = 130, equal to the base, so there is nothing to say.
        // A grand total that wasn't read is no reason for a message while the base was.
        QTest::newRow("complete") << QStringList{} << 130.0 << -1.0 << "";
        // Without a base the sum is compared with VAT added: 130 at 25 % is 162,50. The second
        // item has no rate of its own, so it has to be counted at 25 %, or the sum would come to
        // 155.
        QTest::newRow("complete, the total with VAT only") << QStringList{} << -1.0 << 162.5 << "";
        // The message gives the number of unread lines, not their text, and here uses the
        // singular.
        QTest::newRow("lines unread")
            << QStringList{"4 50004 Vezica pak 1 25,00"} << 130.0 << -1.0
            << QString::fromUtf8("1 redak stavki dokumenta nije pročitan");
        // Both findings are reported together, joined by a semicolon, and the noun and verb change
        // with the count. The difference is 1.130 − 130 = 1.000.
        QTest::newRow("a sum that differs")
            << QStringList{"a", "b"} << 1130.0 << -1.0
            << QString::fromUtf8("2 retka stavki dokumenta nisu pročitana; zbroj stavki 130,00\u00A0€ razlikuje se "
                                 "od iznosa dokumenta 1.130,00\u00A0€ (razlika 1.000,00\u00A0€)");
        // A sum that can't be checked is said as such; an empty message would look the same as a
        // sum that was checked and agreed.
        QTest::newRow("no total read") << QStringList{} << -1.0 << -1.0
                                       << QString::fromUtf8("ukupni iznos dokumenta nije pročitan pa zbroj stavki nije provjeren");
    }
    void missingFromTheDraft()
    {
        QFETCH(QStringList, unread);
        QFETCH(double, base);
        QFETCH(double, grand);
        // The items are the same for each row of the table, so the expected sum is fixed at 130
        // and the rows vary just the unread lines and the totals.
        ParsedDocResponse r;
        r.ok = true;
        r.unreadLines = unread;
        ParsedDoc doc;
        ParsedItem a;
        a.lineTotal = 100;
        a.vatRate = 25;
        ParsedItem b; // no amount: its quantity at its price less its discount
        b.qty = 4;
        b.unitPrice = 7.5;
        b.discountPercent = 0;
        doc.items = {a, b};
        // A negative number in the table leaves the field unset, so "not read" reaches
        // missingFromDraft as an absent value and not as a total of zero.
        if (base >= 0)
            doc.vatBase = base;
        if (grand >= 0)
            doc.grandTotal = grand;
        r.doc = doc;
        QTEST(missingFromDraft(r), "missing");
    }

    // The draft's total with VAT beside the document's: an offer rounds each
    // price with VAT per piece to the cent before it multiplies it by the
    // quantity, so 1.500 pieces of a line of 1.234,57 come to 1.545,00 with
    // VAT where the document says 1.543,21; that is said, with why. Where the
    // two agree, or the base differs as well (said elsewhere), nothing is.
    void draftTotals_data()
    {
        QTest::addColumn<double>("qty");
        QTest::addColumn<double>("line");
        QTest::addColumn<double>("base");
        QTest::addColumn<double>("grand");
        QTest::addColumn<QString>("note");
        // The price is 1.234,57 / 1.500 = 0,82305, with VAT 1,02881, rounded to 1,03, and 1.500 ×
        // 1,03 = 1.545,00. The document adds VAT to the whole line: 1.234,57 × 1,25 = 1.543,21.
        // The gap is 1,79.
        QTest::newRow("1.500 pieces") << 1500.0 << 1234.57 << 1234.57 << 1543.21
                                      << QString::fromUtf8("Ukupno ponude s PDV-om bit će 1.545,00\u00A0€, a u dokumentu je "
                                                           "1.543,21\u00A0€ (razlika 1,79\u00A0€): ponuda zaokružuje "
                                                           "cijenu s PDV-om po komadu na cent pa je množi količinom. "
                                                           "Osnovica je ista kao u dokumentu (1.234,57\u00A0€).");
        QTest::newRow("one piece: the same") << 1.0 << 100.0 << 100.0 << 125.0 << "";
        // The document's base is 1.300,00 but its line amounts come to 1.234,57, so the note stays
        // empty. A gap of this kind is what missingFromDraft reports.
        QTest::newRow("the base differs too") << 1500.0 << 1234.57 << 1300.0 << 1625.0 << "";
    }
    void draftTotals()
    {
        QFETCH(double, qty);
        QFETCH(double, line);
        QFETCH(double, base);
        QFETCH(double, grand);
        ParsedDoc doc;
        ParsedItem a;
        a.qty = qty;
        // Left unrounded on purpose of the sums: with a price cut to 0,82 the draft's base would
        // be 1.230,00, the bases would no longer agree, and the row would test another case.
        a.unitPrice = line / qty;
        a.lineTotal = line;
        a.vatRate = 25;
        doc.items = {a};
        doc.vatBase = base;
        doc.grandTotal = grand;
        QTEST(draftTotalsNote(doc), "note");
    }

    // What the prefilled patterns find in documents printed in capitals or
    // with the supplier's own table heading, as the server's parse and the
    // wizard's test run them.
    void prefilledPatternsMatchTheDocument_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("docNo");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("headerLine");
        // The heading has several blanks between its words and at both ends, which the learned
        // pattern has to allow for. There is no "Datum" label either, so the date is found behind
        // the number.
        QTest::newRow("PONUDA br.") << QString::fromUtf8("Firma d.o.o.\nPONUDA br. 4471 05.03.2026\n"
                                                         "  RB   ŠIFRA  NAZIV   JMJ  KOLIČINA  CIJENA  RABAT  IZNOS  ")
                                    << "4471" << "05.03.2026"
                                    << QString::fromUtf8("  RB   ŠIFRA  NAZIV   JMJ  KOLIČINA  CIJENA  RABAT  IZNOS  ");
        // The heading to match is the same line in small letters, so ignoring case must work for Š
        // and š too and not just for ASCII letters. The date sits on a labelled line of its own.
        QTest::newRow("ponuda broj:") << QString::fromUtf8("Firma d.o.o.\nponuda broj: 12\nDATUM PONUDE: 01.02.2026\n"
                                                           "R. br. Šifra Opis Kol. Cijena")
                                      << "12" << "01.02.2026" << QString::fromUtf8("r. br. šifra opis kol. cijena");
    }
    void prefilledPatternsMatchTheDocument()
    {
        QFETCH(QString, raw);
        QFETCH(QString, docNo);
        QFETCH(QString, date);
        QFETCH(QString, headerLine);
        VendorProfile p;
        QString sample;
        prefillFromRaw(raw, p, sample);
        RegexBudget budget;
        // Gives group 1 where the pattern has a group and the whole match otherwise, the same rule
        // the profile test follows. No match gives an empty string, which differs from each
        // expected value, so it fails the comparison.
        const auto first = [&](const char *key, const QString &text) {
            const BoundedRegex re(p.text(QString::fromLatin1(key)), BoundedRegex::multiLine);
            const auto m = re.match(text, budget);
            return m ? m->captured(text, re.captureCount() >= 1 ? 1 : 0) : QString();
        };
        QCOMPARE(first("doc_type_regex", raw), docNo);
        QCOMPARE(first("date_regex", raw), date);
        // Run on the separate heading text and not on the raw document, so the result can't come
        // from some other line.
        QVERIFY2(BoundedRegex(p.text(QStringLiteral("items_header_regex")), BoundedRegex::multiLine)
                     .match(headerLine, budget),
                 qPrintable(p.text(QStringLiteral("items_header_regex"))));
    }

    void itemsHeaderRows_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("header");
        QTest::newRow("full heading") << QString::fromUtf8("Rb Šifra Naziv JMJ Količina Cijena Rabat Iznos") << true;
        QTest::newRow("capitals, dotted") << QString::fromUtf8("R.BR. ŠIFRA NAZIV KOL. CIJENA") << true;
        // Two column names are too few to tell a heading from other text; the rows accepted above
        // have five or more.
        QTest::newRow("two headings only") << "Naziv Cijena" << false;
        // Three of the words are column names, but the figures around them make this an item.
        // Taking it for the heading would lose the row as a sample.
        QTest::newRow("an item row") << "1 7001 Naziv cijena iznos 3 KOM" << false;
        // Column names also occur in sentences, so counting them can't be the whole test; the
        // other words of the line speak against it.
        QTest::newRow("prose") << "Cijena i iznos su bez rabata" << false;
        QTest::newRow("blank") << "   " << false;
    }
    void itemsHeaderRows()
    {
        QFETCH(QString, line);
        QFETCH(bool, header);
        QCOMPARE(looksLikeItemsHeader(line), header);
    }

    // A key the user has typed is kept while the rest is filled around it. The text is a single
    // line with no item row, so the sample passed in stays as it was and is not emptied.
    void prefillKeepsATypedKeyAndCutsTheDetectPattern()
    {
        VendorProfile p;
        p.texts[QStringLiteral("vendor_key")] = QStringLiteral("mine");
        QString sample = QStringLiteral("kept");
        const QString head = QString(79, u'a') + u'.';
        prefillFromRaw(head, p, sample);
        QCOMPARE(p.text(QStringLiteral("vendor_key")), QStringLiteral("mine"));
        QCOMPARE(p.text(QStringLiteral("detect_regex")), QString(79, u'a') + u'\\'); // cut behind the backslash
        QCOMPARE(sample, QStringLiteral("kept"));
    }

    void suggestVendorKey_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        // Đ needs a replacement of its own: unlike Č, Ž, Š and ć it has no Unicode decomposition
        // into a plain letter and a mark, so stripping accents would not turn it into d.
        QTest::newRow("Croatian letters") << QString::fromUtf8("Čakovec Žica Šibenik Đakovo ć") << "cakovec_zica_sibenik_dakovo_c";
        QTest::newRow("punctuation only") << "-- !! --" << "vendor";
        // The ends are trimmed before the length is cut. 39 letters, an underscore and b make 41
        // characters, and the cut to 40 drops the b and leaves the underscore last.
        QTest::newRow("cut at 40 may end with _") << QString(39, u'a') + QStringLiteral(" b") << QString(39, u'a') + u'_';
        QTest::newRow("runs collapse, ends trimmed") << "  A--B  " << "a_b";
    }
    void suggestVendorKey()
    {
        QFETCH(QString, text);
        // The namespace is spelled out because inside the class the bare name means this test
        // slot. The tests of tryParseHr and errorDetail do the same.
        QTEST(ponude::docparse::suggestVendorKey(text), "key");
    }

    void merge_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("extra"); // JSON object
        QTest::addColumn<QString>("merged");
        QTest::newRow("blank becomes the object") << "  " << "{\"test_sample\":\"S\"}" << "{\"test_sample\":\"S\"}";
        // The value is replaced where it stands, so saving again doesn't reorder what the user
        // wrote in the field.
        QTest::newRow("existing key keeps its place") << "{\"test_sample\":\"old\",\"x\":1}" << "{\"test_sample\":\"new\"}"
                                                      << "{\"test_sample\":\"new\",\"x\":1}";
        // Once something is merged the text is written anew in compact form, so the blanks of the
        // input are gone and new keys come last.
        QTest::newRow("new key at the end") << "{ \"x\": 1 }" << "{\"decimals_seq\":[0,2]}" << "{\"x\":1,\"decimals_seq\":[0,2]}";
        // Text that is no JSON object has no place for a key. It comes back as it was, here and in
        // the broken case below, so nothing typed is lost.
        QTest::newRow("array unchanged") << "[1,2]" << "{\"a\":1}" << "[1,2]";
        QTest::newRow("broken JSON unchanged") << "{x" << "{\"a\":1}" << "{x";
        // With nothing to add the text isn't rewritten at all: even its outer blanks stay, unlike
        // in the case where a key is added.
        QTest::newRow("nothing to add") << " {\"x\": 1} " << "{}" << " {\"x\": 1} ";
    }
    void merge()
    {
        QFETCH(QString, text);
        QFETCH(QString, extra);
        // The parse result is used without a check, so the extra column must hold valid JSON;
        // broken text belongs in the first column.
        QTEST(mergePostprocessJson(text, *tj::parse(extra)), "merged");
    }

    void enabledSwitch_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("on");
        QTest::newRow("0") << "0" << false;
        QTest::newRow("text 0") << "\"0\"" << false;
        QTest::newRow("false") << "false" << false;
        // The number is compared with 1, not tested for being other than zero, so 2 is off.
        QTest::newRow("2") << "2" << false;
        QTest::newRow("1") << "1" << true;
        QTest::newRow("1.0") << "1.0" << true;
        // The fraction is dropped before the comparison: 1.7 counts as 1.
        QTest::newRow("1.7") << "1.7" << true;
        QTest::newRow("text 1") << "\"1\"" << true;
        // Empty text counts as no value, and a profile without a value is enabled, as the null in
        // the next row shows.
        QTest::newRow("empty text") << "\"\"" << true;
        QTest::newRow("missing") << "null" << true;
        // An enabled profile stays enabled when saved again.
        QTest::newRow("true") << "true" << true;
        QTest::newRow("text true") << "\"true\"" << true;
    }
    void enabledSwitch()
    {
        QFETCH(QString, json);
        QTEST(VendorProfile::enabledFrom(*tj::parse(json)), "on");
    }

    void profileTest_data()
    {
        QTest::addColumn<QString>("docType");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("detect");
        QTest::addColumn<QString>("doc");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("error");
        const QString text = QStringLiteral("Firma d.o.o.\nPonuda 55\n1 KOM 10 2,50\n2 KOM 4 1,25\n");
        // {NUM} in the row pattern is replaced by the number pattern, and by the default one here
        // because profileTest passes an empty numberRegex. In "1 KOM 10 2,50" the group n takes 1,
        // q takes 10, and the second {NUM} takes 2,50.
        QTest::newRow("server dialect with default NUM")
            << "Ponuda\\s+(\\d+)" << "^(?P<n>\\d)\\s+KOM\\s+(?P<q>{NUM})\\s+{NUM}$" << text << "MATCH" << "55"
            << "2" << "";
        // An empty row pattern is not run, so the count is empty text and not "0", which would say
        // that it ran and found nothing.
        QTest::newRow("no group shows the whole match") << "Ponuda\\s+\\d+" << "" << text << "MATCH" << "Ponuda 55"
                                                        << "" << "";
        // The pattern matches but its optional group has no part in it, so the result is empty.
        // The dash in the next row is kept for no match at all.
        QTest::newRow("a group that took no part") << "Ponuda (x)?" << "" << text << "MATCH" << "" << "" << "";
        QTest::newRow("no match") << "Racun (\\d+)" << "" << text << "MATCH" << QString::fromUtf8("—") << "" << "";
        // The error column just marks that an error is expected. Its wording isn't compared, and
        // the other results aren't looked at.
        QTest::newRow("pattern that does not compile") << "Ponuda (" << "" << text << "MATCH" << "" << "" << "error";
        // A blank text leaves even the detect result empty, where a dash would claim that the
        // pattern was tried.
        QTest::newRow("blank text runs nothing") << "Ponuda" << "x" << " \n" << "" << "" << "" << "";
        // The count is the server's: the table ends at the document's totals.
        QTest::newRow("rows below the totals are no items")
            << "Ponuda\\s+(\\d+)" << "^(?P<n>\\d)\\s+KOM\\s+(?P<q>{NUM})\\s+{NUM}$"
            << QStringLiteral("Firma d.o.o.\nPonuda 55\n1 KOM 10 2,50\n2 KOM 4 1,25\nOsnovica: 3,75\n3 KOM 1 1,00\n")
            << "MATCH" << "55" << "2" << "";
        // {UOM} is filled from the default units, as uomRegex is empty too, and has to accept
        // "pak" and "Kom" beside "KOM" for the count to reach 3.
        QTest::newRow("units in any case") << "Ponuda\\s+(\\d+)" << "^(?P<n>\\d)\\s+{UOM}\\s+(?P<q>{NUM})\\s+{NUM}$"
                                           << QStringLiteral("Firma d.o.o.\nPonuda 55\n1 KOM 10 2,50\n2 pak 4 1,25\n3 Kom 1 1,00\n")
                                           << "MATCH" << "55" << "3" << "";
    }
    void profileTest()
    {
        QFETCH(QString, docType);
        QFETCH(QString, row);
        QFETCH(QString, text);
        RegexBudget budget;
        // Designated initializers must follow the order in which the fields are declared, so a new
        // field has to be put in its proper place. The detect pattern is the same for each row of
        // the table.
        const ProfileTestResult r = runProfileTest({.detectRegex = QStringLiteral("d\\.o\\.o\\."),
                                                    .docTypeRegex = docType,
                                                    .dateRegex = QString(),
                                                    .uomRegex = QString(),
                                                    .numberRegex = QString(),
                                                    .itemRowRegex = row,
                                                    .text = text},
                                                   budget);
        QFETCH(QString, error);
        QCOMPARE(r.error.has_value(), !error.isEmpty());
        if (r.error)
            return;
        QTEST(r.detect, "detect");
        QTEST(r.docType, "doc");
        QTEST(r.rowCount, "count");
    }

    // A run of a's can be split into a and aa in a number of ways that grows exponentially with
    // its length, and the b at the end makes $ fail for each of them. Without a limit on the work
    // the match would in practice not end; with it, the user gets the limit's own text as the
    // error.
    void aRunawayRowPatternReportsTheLimit()
    {
        RegexBudget budget;
        // A unit pattern that leaves the run of "a" whole in the compact text.
        const ProfileTestResult r = runProfileTest({.uomRegex = QStringLiteral("KOM"),
                                                    .itemRowRegex = QStringLiteral("(a|aa)+$"),
                                                    .text = QString(10'000, u'a') + u'b'},
                                                   budget);
        QCOMPARE(r.error, std::optional<QString>(BoundedRegex::limitText()));
    }

    // The scan makes its pattern of the sample row itself: its row number
    // and code where it has them (codes of letters, digits and dashes), its
    // own count of numbers after the unit, three to seven, their columns told
    // by their sums; the pattern made reads the sample back.
    void autoScan_data()
    {
        QTest::addColumn<QString>("sample");
        QTest::addColumn<QString>("postprocess");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("newPostprocess"); // "-": no change of the fields
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        // The numbers are meant to agree: 10 × 3,50 = 35,00 with no discount gives 35,00, and
        // 25,00 is the VAT rate. This is what lets the scan name all seven columns without a
        // warning.
        const QString row = QString::fromUtf8("1 Utičnica SCHUKO KOM 10 25,00 3,50 35,00 0,00 0,00 35,00");
        const QString seven = QStringLiteral("Stupci: qty, vat_rate, unit_price, line_subtotal, discount_percent, "
                                             "discount_amount, line_total.");
        QTest::newRow("socket row") << row << "" << "Auto-scan OK. decimals_seq: [0, 2, 2, 2, 2, 2, 2]. " + seven
                                    << "{\"decimals_seq\":[0,2,2,2,2,2,2]}" << "" << QString::fromUtf8("Utičnica SCHUKO");
        // The word is looked for in the text as a whole, so a mention inside another value is
        // enough for the field to be left unchanged. The message still gives the sequence found.
        QTest::newRow("decimals_seq already mentioned")
            << row << "{\"note\":\"decimals_seq later\"}" << "Auto-scan OK. decimals_seq: [0, 2, 2, 2, 2, 2, 2]. " + seven
            << "{\"note\":\"decimals_seq later\"}" << "" << QString::fromUtf8("Utičnica SCHUKO");
        // The row has no row number, so its first word is the code. "M20" also mixes a letter with
        // digits, but stands further on and stays in the name. The columns follow from 10 × 1,25 =
        // 12,50.
        QTest::newRow("three numbers, a code of letters, a dash and digits")
            << QStringLiteral("KT-3100 Kabelska uvodnica M20 KOM 10 1,25 12,50") << ""
            << "Auto-scan OK. decimals_seq: [0, 2, 2]. Stupci: qty, unit_price, line_total."
            << "{\"decimals_seq\":[0,2,2]}" << "KT-3100" << "Kabelska uvodnica M20";
        QTest::newRow("three numbers, a code of letters and digits")
            << QStringLiteral("ES20000 Sklopka instalacijska bijela KOM 2 18,40 36,80") << ""
            << "Auto-scan OK. decimals_seq: [0, 2, 2]. Stupci: qty, unit_price, line_total."
            << "{\"decimals_seq\":[0,2,2]}" << "ES20000" << "Sklopka instalacijska bijela";
        // The sums settle which number is the price: 2 × 150,00 = 300,00, while 2 × 25 fits
        // nothing, so 25 is the VAT rate. The first number is the row's, the second the code.
        QTest::newRow("four numbers, a rate beside a price")
            << QStringLiteral("1 70001 Kabel NYM-J 5x16 KOM 2 25 150,00 300,00") << ""
            << "Auto-scan OK. decimals_seq: [0, 0, 2, 2]. Stupci: qty, vat_rate, unit_price, line_total."
            << "{\"decimals_seq\":[0,0,2,2]}" << "70001" << "Kabel NYM-J 5x16";
        // 100 × 0,95 = 95,00, and 5 % off leaves 90,25, so the fourth number is a discount and no
        // VAT column is assumed. The leading 5 is the row number, which is why no code is
        // expected.
        QTest::newRow("five numbers, a discount")
            << QStringLiteral("5 Kabel PP-Y M 100 0,95 95,00 5,00 90,25") << ""
            << "Auto-scan OK. decimals_seq: [0, 2, 2, 2, 2]. Stupci: qty, unit_price, line_subtotal, discount_percent, "
               "line_total."
            << "{\"decimals_seq\":[0,2,2,2,2]}" << "" << "Kabel PP-Y";
        // 10 × 3,50 = 35,00 fits the first columns, but the last number is 0,00 and no discount
        // explains that. The scan still succeeds and names its best guess, with a request to check
        // the columns.
        QTest::newRow("six numbers whose sums do not agree: the columns named")
            << QString::fromUtf8("1 Utičnica SCHUKO KOM 10 25,00 3,50 35,00 0,00 0,00") << ""
            << QString::fromUtf8("Auto-scan OK. decimals_seq: [0, 2, 2, 2, 2, 2]. Stupci: qty, vat_rate, unit_price, "
                                 "line_subtotal, discount_percent, line_total. Zbrojevi stupaca se ne slažu (količina × "
                                 "cijena − rabat ≠ iznos): provjeri stupce.")
            << "{\"decimals_seq\":[0,2,2,2,2,2]}" << "" << QString::fromUtf8("Utičnica SCHUKO");
        // Quantity, price and amount are the least an item needs. With two numbers the scan fails
        // and the fields stay as they were.
        QTest::newRow("two numbers") << QString::fromUtf8("1 Utičnica SCHUKO KOM 10 35,00") << ""
                                     << QString::fromUtf8("Nije pronađeno dovoljno brojčanih polja (najmanje 3: "
                                                          "količina, cijena i iznos iza jedinice).")
                                     << "-" << "" << "";
        QTest::newRow("no unit") << "abc" << "" << QString::fromUtf8("Ne mogu prepoznati šifru/naziv/UOM iz samplea.")
                                 << "-" << "" << "";
        QTest::newRow("blank") << "  " << "" << "Zalijepi sample stavku." << "-" << "" << "";
        // Amounts printed with their currency between them: the row pattern it
        // would write reads not even the sample.
        QTest::newRow("the pattern made reads nothing")
            << QString::fromUtf8("1 Utičnica SCHUKO KOM 10 25,00 3,50 € 35,00 € 0,00 0,00 35,00 €") << ""
            << QString::fromUtf8("Auto-scan nije uspio: uzorak stavke koji bi nastao ne prepoznaje ni sample stavku "
                                 "(iza jedinice treba biti 3 do 7 brojeva, a jedinica i brojevi moraju odgovarati "
                                 "uom_regex i number_regex). Ništa nije promijenjeno.")
            << "-" << "" << "";
        // decimals_seq holds the count of decimals of each number in turn, so blanks that group
        // digits must not split one: 1 500,00 gives 2 and the rate 25 gives 0. The sums hold as
        // well: 1 500 × 1 234,56 = 1 851 840,00, less 185 184,00 is 1 666 656,00.
        QTest::newRow("numbers grouped with blanks")
            << QString::fromUtf8("2 70002 Kabel KOM 1 500,00 25 1 234,56 1 851 840,00 10 185 184,00 1 666 656,00")
            << "" << "Auto-scan OK. decimals_seq: [2, 0, 2, 2, 0, 2, 2]. " + seven << "{\"decimals_seq\":[2,0,2,2,0,2,2]}"
            << "70002" << "Kabel";
        QTest::newRow("a unit in small letters")
            << QString::fromUtf8("7 Vezica kabelska pak 10 25,00 3,50 35,00 0,00 0,00 35,00") << ""
            << "Auto-scan OK. decimals_seq: [0, 2, 2, 2, 2, 2, 2]. " + seven << "{\"decimals_seq\":[0,2,2,2,2,2,2]}"
            << "" << "Vezica kabelska";
    }
    void autoScan()
    {
        QFETCH(QString, sample);
        QFETCH(QString, postprocess);
        QFETCH(QString, newPostprocess);
        RegexBudget budget;
        const QString numbers = QStringLiteral("-?") + defaultNumberPattern();
        const AutoScanResult r = autoScanItemRow({.sample = sample,
                                                  .uomRegex = kUnits,
                                                  .numberRegex = numbers,
                                                  .postprocessJson = postprocess},
                                                 budget);
        QTEST(r.message, "message");
        // Success and a changed or kept postprocess text go together; "-" marks the rows where the
        // scan must fail.
        QCOMPARE(r.outcome == AutoScanResult::Outcome::ok, newPostprocess != QLatin1String("-"));
        if (r.outcome != AutoScanResult::Outcome::ok)
            return;
        QCOMPARE(r.postprocessJson, newPostprocess);
        // Compiled with the same units and numbers that the scan was given, since the row pattern
        // on its own leaves them open and other ones could read the sample differently.
        const BoundedRegex made(rowPatternOf(r.itemRowRegex, kUnits, numbers), BoundedRegex::multiLine | BoundedRegex::dotAll);
        const auto m = made.match(tesmor::trim(sample), budget);
        QVERIFY2(m, qPrintable(r.itemRowRegex));
        // A row without a code yields a pattern that has no group of that name, and groupNumber
        // then gives a negative number. It is checked first so that it isn't used as an index.
        const int code = made.groupNumber(QStringLiteral("code"));
        QTEST(code < 0 ? QString() : m->captured(tesmor::trim(sample), code), "code");
        // The trimmed text is used here as in the match; the positions would be off by the leading
        // blanks in the untrimmed sample.
        QTEST(m->captured(tesmor::trim(sample), made.groupNumber(QStringLiteral("name"))), "name");
    }

    // A pattern the user has mistyped ends the scan with a message instead of an exception or a
    // crash. The text isn't compared, just that there is one.
    void aUnitPatternThatDoesNotCompileIsTheScansMessage()
    {
        RegexBudget budget;
        const AutoScanResult r = autoScanItemRow({.sample = QStringLiteral("1 a KOM 1"), .uomRegex = QStringLiteral("(")},
                                                 budget);
        QCOMPARE(r.outcome, AutoScanResult::Outcome::failed);
        QVERIFY(!r.message.isEmpty());
    }

    void payloads()
    {
        VendorProfile p = profileOf({{"vendor_key", " acme "}, {"postprocess_json", " {\"x\":1} "}});
        // idJson holds JSON text, so "7" has to come out as the number 7 and not as a string.
        p.idJson = QStringLiteral("7");
        p.enabled = false;
        const Json edited = editorPayload(p, QStringLiteral(" sample "));
        QCOMPARE(QString::fromStdString(edited.begin().key()), QStringLiteral("id"));
        QCOMPARE(edited["id"], Json(7));
        QCOMPARE(edited["vendor_key"], Json("acme"));
        QCOMPARE(edited["enabled"], Json(false));
        // The sample is trimmed and merged into the JSON text by the rules that the merge test
        // covers, so x stays in front and test_sample comes last. The field itself remains a
        // string that contains JSON.
        QCOMPARE(edited["postprocess_json"], Json("{\"x\":1,\"test_sample\":\"sample\"}"));
        QStringList order;
        for (auto it = edited.begin(); it != edited.end(); ++it)
            order << QString::fromStdString(it.key());
        // All the fields are sent, also those the profile has no text for, and in this order.
        // Comparing the list of keys catches a field that is dropped, added or moved.
        QCOMPARE(order, (QStringList{"id", "vendor_key", "vendor_name", "detect_regex", "doc_type_regex", "date_regex",
                                     "items_header_regex", "items_end_regex", "ignore_recap_line_regex", "enabled",
                                     "uom_regex", "item_row_regex", "number_regex", "postprocess_json"}));

        // Teaching sends a profile without an id and enabled, whatever the given one says: p has
        // id 7 and is switched off. A blank sample adds nothing to postprocess_json.
        const Json taught = teachPayload(p, QStringLiteral("  "));
        QVERIFY(!taught.contains("id"));
        QCOMPARE(taught["enabled"], Json(1));
        // Teaching sends the switch as an integer where the editor sends a boolean, so the type is
        // checked and not just the value.
        QVERIFY(taught["enabled"].is_number_integer());
        QCOMPARE(taught["postprocess_json"], Json("{\"x\":1}"));

        // An absent id and the JSON text null both stand for a profile that isn't stored yet.
        // Neither may put an id key into the payload, not even one with the value null.
        p.idJson.reset();
        QVERIFY(!editorPayload(p, QString()).contains("id"));
        p.idJson = QStringLiteral("null");
        QVERIFY(!editorPayload(p, QString()).contains("id"));
    }

    void badge_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("colour");
        QTest::newRow("0.8512") << 0.8512 << "Visoka sigurnost (0,851)" << "#22c55e";
        // The limits belong to the better level: 0.85 is still high, and 0.6 in the next row is
        // still the middle one.
        QTest::newRow("0.85") << 0.85 << "Visoka sigurnost (0,850)" << "#22c55e";
        QTest::newRow("0.6") << 0.6 << "Provjeri stavke (0,600)" << "#f59e0b";
        // The level is chosen by the value itself and not by the rounded text, so this one shows
        // 0,600 like the row above but gets the low level.
        QTest::newRow("0.5999") << 0.5999 << "Niska sigurnost (0,600)" << "#ef4444";
        // NaN fails each comparison with a limit and so ends at the low level. Its text has to be
        // 0,000, as "nan" would mean nothing to the reader.
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "Niska sigurnost (0,000)" << "#ef4444";
    }
    void badge()
    {
        QFETCH(double, value);
        const ConfidenceBadge b = confidenceBadge(value);
        QVERIFY(b.present);
        QTEST(b.text, "text");
        QTEST(b.colour.name(), "colour");
    }
    // No value at all gives no badge, unlike NaN, which is a value that can't be used and is shown
    // as low.
    void noConfidenceNoBadge() { QVERIFY(!confidenceBadge(std::nullopt).present); }

    void tryParseHr_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("value"); // "-" for none
        QTest::newRow("grouped with euro") << QString::fromUtf8("1.234,50 €") << "1234.5";
        QTest::newRow("comma") << "12,5" << "12.5";
        QTest::newRow("quantity with euro") << QString::fromUtf8("1,5 €") << "1.5";
        QTest::newRow("blank") << "  " << "-";
        QTest::newRow("letters") << "abc" << "-";
        // A point before one or two digits is the decimal point; before three
        // it groups, as the cells write their numbers.
        QTest::newRow("point before one digit") << "12.5" << "12.5";
        QTest::newRow("point before two digits") << "12.50" << "12.5";
        // The same point means something else by the digits behind it: "12.50" is twelve and a
        // half, "1.234" is one thousand two hundred and thirty-four.
        QTest::newRow("point before three digits groups") << "1.234" << "1234";
        QTest::newRow("no-break space inside") << QString::fromUtf8("1\u00a0234") << "1234";
        // Qt's own conversion to double accepts "nan", so such a word has to be turned away
        // explicitly or it would enter the sums.
        QTest::newRow("not a number word") << "nan" << "-";
    }
    void tryParseHr()
    {
        QFETCH(QString, text);
        const auto v = ponude::docparse::tryParseHr(text);
        // QString::number writes six significant digits by default, so the rows have to keep to
        // values that fit, such as 1234.5.
        QTEST(v ? QString::number(*v) : QStringLiteral("-"), "value");
    }

    void numberCells()
    {
        // Cells show as many decimals as the value has, three at most: 1234.5 gives one, and
        // 0.12345 is cut to 0,123 in the next line.
        QCOMPARE(numberCellText(1234.5), QStringLiteral("1.234,5"));
        QCOMPARE(numberCellText(0.12345), QStringLiteral("0,123"));
        QCOMPARE(numberCellText(-1000000), QStringLiteral("-1.000.000"));
        QCOMPARE(numberCellText(std::nullopt), QString());
        // A cell's text must read back as the same value, or opening and saving a row would change
        // it. With the point as grouping mark this depends on tryParseHr reading "1.234" as
        // thousands.
        QCOMPARE(ponude::docparse::tryParseHr(numberCellText(1234.56)), std::optional<double>(1234.56));
        // Prices and line totals are money: two decimals.
        using ponude::docparse::moneyCellText;
        QCOMPARE(moneyCellText(256.1), QStringLiteral("256,10"));
        QCOMPARE(moneyCellText(1102.3), QStringLiteral("1.102,30"));
        QCOMPARE(moneyCellText(-3.5), QStringLiteral("-3,50"));
        QCOMPARE(moneyCellText(std::nullopt), QString());
        QCOMPARE(ponude::docparse::tryParseHr(moneyCellText(1102.3)), std::optional<double>(1102.3));
    }

    void errorDetail_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("text");
        // Values are trimmed, and a detail that is blank adds no line. The line number goes in
        // brackets behind the file.
        QTest::newRow("file and line") << "{\"error\":\" E \",\"detail\":\" \",\"file\":\"parse.php\",\"line\":12}"
                                       << "E\nfile: parse.php (line 12)";
        // The line number may also come as text. Without a file a dash takes its place, so that
        // the number isn't lost.
        QTest::newRow("line without file") << "{\"line\":\"12\",\"code\":\"NO_PROFILE\"}"
                                           << QString::fromUtf8("file: — (line 12)\ncode: NO_PROFILE");
        QTest::newRow("file alone") << "{\"detail\":\"D\",\"file\":\" f \"}" << "D\nfile: f";
        QTest::newRow("nothing") << "{}" << "";
    }
    void errorDetail()
    {
        QFETCH(QString, json);
        QTEST(ponude::docparse::errorDetail(ParsedDocResponse::fromJson(*tj::parse(json))), "text");
        QCOMPARE(ponude::docparse::errorDetail(std::nullopt), QString());
    }

    void draftOffer()
    {
        // The values are uneven on purpose of the reading: blanks around texts, a discount given
        // as text, no quantity in the first item, no price or VAT rate in the second. The document
        // also names a supplier, which the chosen one has to override.
        ParsedDoc doc = ParsedDoc::fromJson(*tj::parse(QStringLiteral(
            "{\"doc_no\":\" 117 \",\"date\":\"2026-03-01\",\"vendor\":{\"name\":\"Tiskani dobavljac\"},"
            "\"customer\":{\"name\":\" Kupac d.o.o. \"},\"items\":[{\"code\":\"A1\",\"name\":\"Kabel\","
            "\"unit_price\":2.5,\"discount_percent\":\"10\",\"vat_rate\":13},{\"name\":\"Bez PDV-a\",\"qty\":3}]}")));
        // The time is passed in and not read from the clock, so the fallback to today's date
        // further down can be compared with a fixed day.
        const QDateTime now(QDate(2026, 5, 6), QTime(10, 0));
        auto d = draftOfferFrom(doc, QStringLiteral("Pronadeni d.o.o."), now);
        QVERIFY(d);
        QCOMPARE(d->kupac, QStringLiteral("Kupac d.o.o."));
        QCOMPARE(d->dobavljac, QStringLiteral("Pronadeni d.o.o."));
        QCOMPARE(d->broj, QStringLiteral("117"));
        QCOMPARE(d->datum, QDate(2026, 3, 1));
        QCOMPARE(d->stavke.size(), 2);
        const PonudaStavka &a = d->stavke[0];
        QCOMPARE(a.sifra, QStringLiteral("A1"));
        // A quantity that wasn't read becomes 0 and not 1, so the gap stays visible in the draft.
        QCOMPARE(a.kolicina, 0.0);
        QCOMPARE(a.nabavna, 2.5);
        QCOMPARE(a.rabat, 10.0);
        QCOMPARE(a.pdv, 13.0);
        QCOMPARE(a.marza, 0.0);
        // An item without a VAT rate gets 25, while the 13 that was read for the first item is
        // kept.
        QCOMPARE(d->stavke[1].pdv, 25.0);
        QCOMPARE(d->stavke[1].kolicina, 3.0);

        // The prices the document prints, never one made up from a line's
        // amount (375,83 for 2 at 12 % is no 213,5397…): 3 × 627,50 is
        // 1.882,50 where the supplier printed 1.882,49, and saving says the
        // draft's base differs by that. A row without a price gets one from
        // its amount, to the cent.
        doc.items.clear();
        // The second line is 2 × 213,54 less 12 % = 375,8304, so its amount is the rounded one;
        // the third is exact. Only the first differs from its printed amount, by one cent.
        for (const auto &[qty, price, discount, line] : {std::tuple{3.0, 627.5, 0.0, 1882.49},
                                                         std::tuple{2.0, 213.54, 12.0, 375.83},
                                                         std::tuple{2.0, 1234.57, 0.0, 2469.14}}) {
            ParsedItem it;
            it.qty = qty;
            it.unitPrice = price;
            it.discountPercent = discount;
            it.lineTotal = line;
            doc.items << it;
        }
        // The price follows from the amount: 9,99 / 3 = 3,33.
        ParsedItem unpriced;
        unpriced.qty = 3;
        unpriced.lineTotal = 9.99;
        doc.items << unpriced;
        // The base is the sum of the printed amounts, 4.737,45, so the line amounts agree with it
        // and any difference in the note must come from the prices.
        doc.vatBase = 1882.49 + 375.83 + 2469.14 + 9.99;
        // 25 % of the base, rounded to the cent: multiplying by 25 gives the VAT in cents, which
        // is rounded and then divided by 100.
        doc.vatAmount = std::round(*doc.vatBase * 25) / 100;
        doc.grandTotal = *doc.vatBase + *doc.vatAmount;
        d = draftOfferFrom(doc, QStringLiteral("Pronadeni d.o.o."), now);
        QCOMPARE(d->stavke.size(), 4);
        QCOMPARE(d->stavke[0].nabavna, 627.5);
        QCOMPARE(d->stavke[0].iznos(), 1882.5);
        QCOMPARE(d->stavke[1].nabavna, 213.54);
        QCOMPARE(d->stavke[2].nabavna, 1234.57);
        QCOMPARE(d->stavke[3].nabavna, 3.33);
        // The draft's base is a cent higher because its first line counts as 3 × 627,50 =
        // 1.882,50. Here the note speaks of the base, where draftTotals expects the one about
        // rounding per piece.
        QCOMPARE(draftTotalsNote(doc),
                 QString::fromUtf8("Osnovica ponude bit će 4.737,46\u00A0€, a u dokumentu je 4.737,45\u00A0€ (razlika "
                                   "0,01\u00A0€): stavke nose cijene kako su ispisane u dokumentu, a dobavljač je iznose "
                                   "redaka zaokružio drukčije."));

        // No chosen supplier: the printed one; an unreadable date: today.
        doc.date = QStringLiteral("01.03.2026");
        // The document still carries its customer and number from the JSON above, so the result
        // differs just by the supplier and the date. The date must be in ISO form; day.month.year
        // is not read.
        d = draftOfferFrom(doc, std::nullopt, now);
        QCOMPARE(d->dobavljac, QStringLiteral("Tiskani dobavljac"));
        QCOMPARE(d->datum, now.date());
        // No customer: nothing to save.
        doc.customerName.reset();
        QVERIFY(!draftOfferFrom(doc, QStringLiteral("X"), now));
    }
};

// Runs the tests with a core application and no windowing system, so they work without a display.
// The class is declared in a source file, so the moc output has to be included below it for its
// slots to be found and linked.
QTEST_GUILESS_MAIN(TstDocParseRules)
#include "tst_doc_parse_rules.moc"
