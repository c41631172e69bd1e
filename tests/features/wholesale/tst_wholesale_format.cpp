// The wholesale analysis's texts and pure rules: figure formats, the monthly
// trend, the document heading's fallbacks, line quantities, the export
// workbook read back, the rule editor's inputs, the import settings and the
// quick periods.
#include "core/preferences.h"
#include "features/wholesale/utils/wholesale_format.h"
#include "utils/hr_format.h"
#include "support/xlsx_test_reader.h"

#include <QTemporaryDir>
#include <QTest>

using namespace wholesale;

// A slot named with `_data` fills a table, and Qt Test runs the slot of the same name once for
// each row of it. To add a case, add a row; a new column also needs its own QFETCH in the body.
class TstWholesaleFormat : public QObject
{
    Q_OBJECT

private slots:
    // Expected texts follow Croatian style: a dot between thousands, a comma before decimals, and
    // a non-breaking space before the sign. An ordinary space there would look the same on screen
    // and still fail the comparison.
    void figures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // 7.25 has an exact binary form, so this is a true tie at one decimal: rounding half to
        // even would give 7,2.
        QTest::newRow("pct rounds half up") << "pct" << 7.25 << "7,3\u00A0%";
        QTest::newRow("pct zero") << "pct" << 0.0 << "0,0\u00A0%";
        // At one decimal -0.04 becomes zero, and the minus sign must go with it, so the text is
        // not "-0,0".
        QTest::newRow("pct tiny negative") << "pct" << -0.04 << "0,0\u00A0%";
        QTest::newRow("pct hundred") << "pct" << 100.0 << "100,0\u00A0%";
        QTest::newRow("money") << "money" << 1234.5 << QString::fromUtf8("1.234,50\u00a0€");
        QTest::newRow("qty whole") << "qty" << 1234.0 << "1.234";
        // Three decimals is the most a quantity shows, not a fixed width: trailing zeros are
        // dropped, so 2.5 does not read "2,500".
        QTest::newRow("qty three decimals") << "qty" << 2.5 << "2,5";
        QTest::newRow("qty rounds to thousandths") << "qty" << 0.12345 << "0,123";
        QTest::newRow("qty negative") << "qty" << -1500.25 << "-1.500,25";
    }
    // A kind other than "pct" or "money" goes to the quantity formatter, so a misspelt kind in a
    // row would be tested as a quantity.
    void figures()
    {
        QFETCH(QString, kind);
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(kind == "pct" ? pct(value) : kind == "money" ? money(value) : tesmor::formatQtyHr(value), text);
    }

    void months()
    {
        // Only a year with a real month is turned round; a bare year and month 13 come back
        // exactly as they were given.
        QCOMPARE(fmtMonth("2024-08"), QStringLiteral("08.2024."));
        QCOMPARE(fmtMonth("2024"), QStringLiteral("2024"));
        QCOMPARE(fmtMonth("2024-13"), QStringLiteral("2024-13"));
        // Twenty months 2023-01 .. 2024-08: the last twelve, newest first.
        std::vector<WholesaleCustomerMonthlyPoint> monthly;
        // Points are built oldest first. Starting on the first day keeps `addMonths` from
        // shortening the date at the end of a short month.
        for (QDate d(2023, 1, 1); d <= QDate(2024, 8, 1); d = d.addMonths(1))
            monthly.push_back({d.toString("yyyy-MM"), 1, 0, 0});
        QCOMPARE(monthly.size(), size_t(20));
        const auto shown = lastTwelveMonthsNewestFirst(monthly);
        QCOMPARE(shown.size(), size_t(12));
        QCOMPARE(fmtMonth(shown.front().month), QStringLiteral("08.2024."));
        // Counting August 2024 as the first, eight months fall in 2024 and four in 2023, so the
        // twelfth is September 2023.
        QCOMPARE(fmtMonth(shown.back().month), QStringLiteral("09.2023."));
        // With fewer than twelve points none is dropped, but the order is still reversed: January
        // and February give February first.
        QCOMPARE(lastTwelveMonthsNewestFirst({monthly[0], monthly[1]}).front().month, QStringLiteral("2023-02"));
    }

    // Walks one customer through the fallbacks: first a code without a name, then neither, then a
    // name without a code.
    void customerHeadings()
    {
        WholesaleCustomerStat c;
        c.customerCode = "K7";
        c.docsCount = 4;
        QCOMPARE(cname(c), QStringLiteral("K7"));
        QCOMPARE(customerTitle(c), QStringLiteral("K7"));
        QCOMPARE(customerSubtitle(c), QStringLiteral("Šifra: K7 - Dokumenti: 4"));
        // With no name and no code the title falls to a general word, while the subtitle puts a
        // dash in the code's place. That dash beside the separator gives the two dashes in the
        // expected text.
        c.customerCode.clear();
        QCOMPARE(customerTitle(c), QStringLiteral("Kupac"));
        QCOMPARE(customerSubtitle(c), QStringLiteral("Šifra: - - Dokumenti: 4"));
        c.customerName = "Elektro d.o.o.";
        QCOMPARE(cname(c), c.customerName);
    }

    // Each row gives the summary as raw JSON, and the two lines of heading expected when it is
    // laid over the fixed document row in the body.
    void documentHeading_data()
    {
        QTest::addColumn<QString>("summary"); // "" for none
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("no summary") << "" << "05.03.2024. - Kupac d.o.o. (K01)"
                                    << QString::fromUtf8("2 stavke - 80,00\u00a0€");
        // This summary has no customer code, so the name comes from it and K01 from the row: each
        // field falls back separately.
        QTest::newRow("summary values") << R"({"docNoLabel":"VP-9","lineCount":3,"totalNet":150.5,"customerName":"Drugi"})"
                                        << "05.03.2024. - Drugi (K01)" << QString::fromUtf8("3 stavke - 150,50\u00a0€");
        // Text is accepted for a number only if it reads as one of the right sort. "3.0" is not a
        // whole number, so the count stays 2, and "abc" leaves the total at 80.
        QTest::newRow("unreadable total and count") << R"({"totalNet":"abc","lineCount":"3.0"})"
                                                    << "05.03.2024. - Kupac d.o.o. (K01)"
                                                    << QString::fromUtf8("2 stavke - 80,00\u00a0€");
        QTest::newRow("text total reads") << R"({"totalNet":"12.5","lineCount":"4"})"
                                          << "05.03.2024. - Kupac d.o.o. (K01)"
                                          << QString::fromUtf8("4 stavke - 12,50\u00a0€");
        // A null counts as missing and lets the row's name through. An empty code counts as given,
        // so it does not fall back to K01 and is shown as a dash.
        QTest::newRow("nulls fall back, empty code") << R"({"customerName":null,"customerCode":""})"
                                                     << "05.03.2024. - Kupac d.o.o. (-)"
                                                     << QString::fromUtf8("2 stavke - 80,00\u00a0€");
    }
    void documentHeading()
    {
        QFETCH(QString, summary);
        QFETCH(QString, first);
        QFETCH(QString, second);
        WholesaleDoc row;
        // None of these values appears in the summaries above, so the heading's text shows which
        // of the two sources each part came from.
        row.date = "2024-03-05";
        row.docNoLabel = "VP-1";
        row.customerName = "Kupac d.o.o.";
        row.customerCode = "K01";
        row.lineCount = 2;
        row.totalNet = 80;
        // Empty text is not valid JSON and cannot be parsed, so the "no summary" row is turned
        // into an absent value before that.
        const std::optional<Json> s = summary.isEmpty() ? std::nullopt : std::optional<Json>(Json::parse(summary.toStdString()));
        const DocHeading h = docHeading(row, s);
        QCOMPARE(docHeadingFirstLine(h), first);
        QCOMPARE(docHeadingSecondLine(h), second);
        QCOMPARE(h.label, summary.contains("VP-9") ? QStringLiteral("VP-9") : QStringLiteral("VP-1"));
    }

    // The unit is passed in separately and follows the number after a space; the number itself
    // drops trailing zeros, as "3 KOM" shows.
    void lineQuantities_data()
    {
        QTest::addColumn<double>("qty");
        QTest::addColumn<QString>("text");
        // Quantities keep their decimals.
        QTest::newRow("a half") << 2.5 << "2,5 KOM";
        QTest::newRow("below half") << 0.4 << "0,4 KOM";
        QTest::newRow("negative") << -2.5 << "-2,5 KOM";
        QTest::newRow("tiny negative") << -0.2 << "-0,2 KOM";
        QTest::newRow("whole") << 3.0 << "3 KOM";
        // At thousandths -0.0004 is zero, so the sign disappears too. The -0.2 above survives the
        // same rounding and keeps its sign.
        QTest::newRow("rounds to nothing") << -0.0004 << "0 KOM";
    }
    void lineQuantities()
    {
        QFETCH(double, qty);
        QFETCH(QString, text);
        QCOMPARE(lineQuantity(qty, "KOM"), text);
    }

    // Takes sales through the whole export: rows are encoded to a workbook, saved under the
    // generated name and read back cell by cell, so both the values and their cell types are
    // checked.
    void exportRowsReadBack()
    {
        auto line = [](QString label, qint64 docNo, std::optional<QString> customer, double qty,
                       std::optional<double> revenue) {
            SaleRecord r;
            r.date = "2024-03-05";
            // A null label leaves the record's label untouched, while "" sets an empty one. The
            // second and third sales below use one each, and both must fall back to the document
            // number.
            if (!label.isNull())
                r.docNoLabel = label;
            r.docNo = docNo;
            r.customerName = customer;
            r.sku = "AB-1";
            r.productName = "Kabel";
            r.quantity = qty;
            r.revenue = revenue;
            return r;
        };
        // The four sales cover the unit price: 50 / 4 gives 12.5, while a zero quantity, a
        // negative quantity and a missing revenue each give 0.
        std::vector<SaleRecord> lines{line("VP-1", 1, QString("Kupac"), 4, 50.0), line({}, 1234, std::nullopt, 0, 50.0),
                                      line("", 77, QString("K"), -2, 30.0), line("VP-2", 2, QString("K"), 3, std::nullopt)};
        lines[0].profitAmount = 8.25;
        // Text that is not a date must reach the sheet unchanged instead of being lost or
        // replaced.
        lines[1].date = "nije datum";
        QTemporaryDir dir;
        // The file name takes its stamp from the time passed in, not from the clock: 14 March 2025
        // at 9:05 gives 20250314_0905, padded with zeros.
        const QString path = ExcelExportHelper::saveTo(dir.path(), exportFileName(QDateTime(QDate(2025, 3, 14), QTime(9, 5))),
                                                       ExcelExportHelper::encode(exportHeaders(), exportRows(lines)));
        QVERIFY(path.endsWith("Analiza_VP_20250314_0905.xlsx"));
        const XlsxTestBook book = readXlsxForTest(path);
        QVERIFY(book.error.isEmpty());
        const XlsxTestSheet &s = book.sheets.front();
        QStringList header;
        // Row 0 holds the headings, so the first sale is in row 1 and the fourth in row 4.
        for (int c = 0; c < 10; ++c)
            header << s.at(0, c)->text;
        QCOMPARE(header, (QStringList{"Datum", "Dokument", "Kupac", "Šifra", "Naziv artikla", "JMJ", "Količina",
                                      "Neto CIJ", "Neto Iznos", "Profit"}));
        QCOMPARE(s.at(1, 0)->text, QStringLiteral("05.03.2024."));
        QCOMPARE(s.at(1, 6)->number, 4.0);
        // The net unit price is not stored in the record; the export works it out as revenue over
        // quantity, here 50 / 4.
        QCOMPARE(s.at(1, 7)->number, 12.5);
        QCOMPARE(s.at(1, 8)->number, 50.0);
        QCOMPARE(s.at(1, 9)->number, 8.25);
        QCOMPARE(s.at(2, 0)->text, QStringLiteral("nije datum"));
        QCOMPARE(s.at(2, 1)->text, QStringLiteral("1234")); // no label: the number
        // An empty text may be read back as no cell at all or as a cell with no text, and either
        // will do.
        QCOMPARE(s.at(2, 2) ? s.at(2, 2)->text : QString(), QString()); // no customer: ""
        QCOMPARE(s.at(2, 7)->number, 0.0);                                 // quantity 0
        QCOMPARE(s.at(3, 1)->text, QStringLiteral("77"));
        // Plain division would give 30 / -2 = -15; the export writes 0 for a quantity below zero
        // just as for zero.
        QCOMPARE(s.at(3, 7)->number, 0.0); // negative quantity
        QCOMPARE(s.at(4, 7)->number, 0.0); // no revenue
        QCOMPARE(s.at(4, 8)->number, 0.0);
        QCOMPARE(s.at(4, 9)->number, 0.0);
        // Comparing the value is not enough: the quantity has to be a numeric cell, or a
        // spreadsheet could not sum it.
        QCOMPARE(s.at(1, 6)->kind, XlsxTestCell::Number);
    }

    // When a row expects an error, its saved columns are only fillers: the body returns before it
    // compares them.
    void ruleEditorInputs_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("priority");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("savedPattern");
        QTest::addColumn<QString>("savedReason");
        QTest::addColumn<qint64>("savedPriority");
        QTest::newRow("blank pattern") << "   " << "x" << "5" << "Unesi uzorak za podudaranje." << "" << "" << qint64(0);
        QTest::newRow("empty pattern") << "" << "x" << "5" << "Unesi uzorak za podudaranje." << "" << "" << qint64(0);
        // Spaces around all three inputs are cut before use, which is also why a pattern of spaces
        // alone counts as empty above.
        QTest::newRow("trimmed") << " najam " << "  Najam  " << " 7 " << "" << "najam" << "Najam" << qint64(7);
        QTest::newRow("blank reason") << "najam" << "  " << "100" << "" << "najam" << "Ručno pravilo" << qint64(100);
        // Whole numbers are held within 1 to 9999: 0 and -4 become 1, and 20000 becomes 9999. Text
        // that is no whole number becomes 100 instead, so "2.5" is not cut to 2.
        QTest::newRow("priority 0") << "a" << "r" << "0" << "" << "a" << "r" << qint64(1);
        QTest::newRow("priority 20000") << "a" << "r" << "20000" << "" << "a" << "r" << qint64(9999);
        QTest::newRow("priority abc") << "a" << "r" << "abc" << "" << "a" << "r" << qint64(100);
        QTest::newRow("priority empty") << "a" << "r" << "" << "" << "a" << "r" << qint64(100);
        QTest::newRow("priority negative") << "a" << "r" << "-4" << "" << "a" << "r" << qint64(1);
        QTest::newRow("priority decimal") << "a" << "r" << "2.5" << "" << "a" << "r" << qint64(100);
        // Texts within their limits in the shared table are kept whole (a
        // letter with a mark is one character); one more is refused by the
        // field's label and limit, as the server would.
        const QString pattern200(200, QChar(u'č')), reason500(500, QChar(u'ž'));
        // In UTF-8 this pattern takes 400 bytes, two for each letter, so a limit counted in bytes
        // would wrongly refuse it.
        QTest::newRow("pattern at its limit") << pattern200 << "r" << "1" << "" << pattern200 << "r" << qint64(1);
        QTest::newRow("pattern past its limit") << pattern200 + "x" << "r" << "1"
                                                << "Uzorak je predug: najviše 200 znakova." << "" << "" << qint64(0);
        QTest::newRow("reason at its limit") << "a" << reason500 << "1" << "" << "a" << reason500 << qint64(1);
        QTest::newRow("reason past its limit") << "a" << reason500 + "x" << "1"
                                               << "Razlog je predug: najviše 500 znakova." << "" << "" << qint64(0);
    }
    // Starts from the inputs of a new rule, checks their defaults, then replaces the three typed
    // fields and turns them into a draft.
    void ruleEditorInputs()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, reason);
        QFETCH(QString, priority);
        QFETCH(QString, error);
        QFETCH(QString, savedPattern);
        QFETCH(QString, savedReason);
        QFETCH(qint64, savedPriority);
        RuleInputs in = ruleInputsFor(std::nullopt);
        QCOMPARE(in.fieldName, QStringLiteral("opis"));
        QCOMPARE(in.matchType, QStringLiteral("contains"));
        QCOMPARE(in.reason, QStringLiteral("Ručno pravilo"));
        in.pattern = pattern;
        in.reason = reason;
        in.priority = priority;
        // The result holds either an error text or a draft. `std::get` throws when the other one
        // is held, so a wrong outcome cannot pass unnoticed.
        const auto result = ruleDraftFrom(in);
        if (!error.isEmpty()) {
            QCOMPARE(std::get<QString>(result), error);
            return;
        }
        const RuleDraft d = std::get<RuleDraft>(result);
        QCOMPARE(d.pattern, savedPattern);
        QCOMPARE(d.reason, savedReason);
        QCOMPARE(d.priority, savedPriority);
        // A draft made without a stored rule has no id, which marks it as new, and it starts out
        // active.
        QVERIFY(!d.id && d.active);
    }

    void ruleLabels()
    {
        WholesaleExclusionRule r;
        r.id = 4;
        r.fieldName = "opis";
        r.matchType = "starts_with";
        r.pattern = "najam";
        QCOMPARE(deleteQuestion(r), QStringLiteral("Obrisati pravilo?\n\nOpis stavke | Pocinje sa | \"najam\""));
        // Codes without a label are shown as they stand, so a rule with an unknown field or match
        // type can still be recognised before it is deleted.
        r.fieldName = "boja";
        r.matchType = "regex";
        QCOMPARE(deleteQuestion(r), QStringLiteral("Obrisati pravilo?\n\nboja | regex | \"najam\""));
        // An edited rule with no reason starts with the default one.
        const RuleInputs in = ruleInputsFor(r);
        QCOMPARE(in.reason, QStringLiteral("Ručno pravilo"));
        QCOMPARE(in.id, 4);
        // The rule above was never switched on, and editing must carry that over instead of using
        // the active default of a new rule.
        QVERIFY(!in.active);
        QCOMPARE(fieldOptions().size(), 6);
        QCOMPARE(matchOptions().at(2).second, QStringLiteral("Pocinje sa"));
    }

    // Dates are worked out for Sunday, 30 March 2025. Weeks start on Monday, so this week began on
    // the 24th and last week ran from the 17th to the 23rd.
    void quickRanges_data()
    {
        QTest::addColumn<int>("range");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end"); // invalid: now
        QTest::newRow("this week") << int(QuickRange::thisWeek) << QDate(2025, 3, 24) << QDate();
        QTest::newRow("last week") << int(QuickRange::lastWeek) << QDate(2025, 3, 17) << QDate(2025, 3, 23);
        QTest::newRow("this month") << int(QuickRange::thisMonth) << QDate(2025, 3, 1) << QDate();
        QTest::newRow("last month") << int(QuickRange::lastMonth) << QDate(2025, 2, 1) << QDate(2025, 2, 28);
        QTest::newRow("this year") << int(QuickRange::thisYear) << QDate(2025, 1, 1) << QDate();
        QTest::newRow("last year") << int(QuickRange::lastYear) << QDate(2024, 1, 1) << QDate(2024, 12, 31);
    }
    void quickRanges()
    {
        QFETCH(int, range);
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        // The Sunday the clocks go forward (30 March 2025 in Croatia): the
        // days step by the calendar, not by 24 hours.
        const QDateTime now(QDate(2025, 3, 30), QTime(0, 30));
        const DateRange r = quickRange(QuickRange(range), now);
        QCOMPARE(r.start, QDateTime(start, QTime(0, 0)));
        // A closed period ends at midnight at the start of its last day, not at the end of that
        // day; a period still running ends at the exact present moment.
        QCOMPARE(r.end, end.isValid() ? QDateTime(end, QTime(0, 0)) : now);
        QVERIFY(r.start.time() == QTime(0, 0));
    }
};

// Nothing here opens a window, so the program runs with a core application and needs no display.
QTEST_GUILESS_MAIN(TstWholesaleFormat)
#include "tst_wholesale_format.moc"
