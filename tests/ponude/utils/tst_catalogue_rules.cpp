// The catalogue screens' rules without a widget: article keys and the
// de-duplication of the roll-up page, error texts, paging, typed numbers,
// price-history points, sort orders, the purchase e-mails list, the profile
// save body, the header preview's lines and viewport, and the settings.
#include "core/stock/stock_models.h"
#include "ponude/utils/catalogue_rules.h"

#include <QFloat16>
#include <QTest>
#include <cmath>

using namespace ponude::catalogue;

namespace {
// Only the code and the name are filled in; prices, dates, quantities and stock keep the StockRow
// defaults. rollupChips relies on that for its unset stock.
StockRow stock(const char *sku, const char *naziv)
{
    StockRow s;
    s.sku = QString::fromUtf8(sku);
    s.naziv = QString::fromUtf8(naziv);
    return s;
}
// Builds the template through fromJson instead of setting fields, so these rows go through the
// same reading of "sifra" as real ones. Each one gets id 1, so tests that pass several templates
// also show that a shared id does not merge them.
ArtiklPredlozak tmpl(const char *sifra, const char *naziv)
{
    Json j = Json::object();
    j["id"] = 1;
    // A null sifra leaves the key out altogether, which is a different input from an empty or
    // blank code.
    if (sifra)
        j["sifra"] = sifra;
    j["naziv"] = naziv;
    return ArtiklPredlozak::fromJson(j);
}
// Works for any row type with a naziv. Comparing name lists checks both which rows are there and
// their order.
template <typename Row> QStringList names(const QList<Row> &rows)
{
    QStringList out;
    for (const Row &r : rows)
        out << r.naziv;
    return out;
}
// A null oib leaves the field untouched, while "" assigns an empty text. The sort tests use both
// forms to show that they rank alike.
Kupac kupac(const char *naziv, const char *oib)
{
    Kupac k;
    k.naziv = QString::fromUtf8(naziv);
    if (oib)
        k.oib = QString::fromUtf8(oib);
    return k;
}
} // namespace

// Qt Test calls each private slot as a test and runs a slot once per row of the matching "_data"
// slot. The class has no fields and every slot builds its own input, so the tests do not depend on
// the order in which they run.
class TstCatalogueRules : public QObject
{
    Q_OBJECT
private slots:
    // "kept" lists the names of the stock rows that survive, in page order. Values must be
    // streamed in the order and with the types of the columns declared here.
    void rollupDeduplication_data()
    {
        QTest::addColumn<QList<ArtiklPredlozak>>("templates");
        QTest::addColumn<QList<StockRow>>("stock");
        QTest::addColumn<QStringList>("kept");

        // Codes are compared without regard to case: "ab-1" and "AB-1" are one article, so the
        // template hides "Roba" and only "Druga" is left.
        QTest::newRow("code in another case") << QList<ArtiklPredlozak>{tmpl("ab-1", "Predložak")}
                                              << QList<StockRow>{stock("AB-1", "Roba"), stock("X", "Druga")}
                                              << QStringList{"Druga"};
        // With no code the name decides. Both names reduce to "kabel pp/j 3x1,5", so the second
        // row goes, and the survivor keeps its own spelling and double space. A sku of one space
        // counts as no code.
        QTest::newRow("no code, names differ in case and spacing")
            << QList<ArtiklPredlozak>{} << QList<StockRow>{stock("", "Kabel  PP/J 3x1,5"), stock(" ", " kabel pp/j   3X1,5 ")}
            << QStringList{"Kabel  PP/J 3x1,5"};
        // A template code of blanks is also no code, so the template falls back to its name and
        // still hides the stock row.
        QTest::newRow("blank template code hides the same name")
            << QList<ArtiklPredlozak>{tmpl("  ", "  Kabel PP/J")} << QList<StockRow>{stock("", "kabel   pp/j")} << QStringList{};
        // fromJson puts "sku" into sifra when "sifra" is absent, so "zz-9" matches the stock code
        // "ZZ-9" even though the names differ.
        QTest::newRow("sku stands in for a missing sifra")
            << QList<ArtiklPredlozak>{ArtiklPredlozak::fromJson(Json{{"id", 2}, {"sku", "zz-9"}, {"naziv", "T"}})}
            << QList<StockRow>{stock("ZZ-9", "R")}
            << QStringList{};
        // Duplicates inside the stock page are dropped as well, without any template. "A1 " is
        // trimmed and matches "a1"; the first row wins.
        QTest::newRow("same code twice on the page") << QList<ArtiklPredlozak>{}
                                                     << QList<StockRow>{stock("a1", "Prvi"), stock("A1 ", "Drugi")}
                                                     << QStringList{"Prvi"};
    }
    void rollupDeduplication()
    {
        QFETCH(QList<ArtiklPredlozak>, templates);
        // QFETCH finds the column by the variable's name, so this local has to be called stock. It
        // hides the helper function stock() for the rest of the slot.
        QFETCH(QList<StockRow>, stock);
        QFETCH(QStringList, kept);
        const ArtikliLists l = mergeArtikli(templates, stock);
        QCOMPARE(names(l.rollup), kept);
        // The merge filters only the roll-up side; the templates must come back equal and in the
        // same order.
        QCOMPARE(l.templates, templates);
    }

    // Templates are never hidden by each other: the two with code "K" share their id as well, and
    // both stay. A template without a naziv stays too, with an empty name.
    void templatesWithOneCodeBothStayAndAreNormalised()
    {
        const ArtiklPredlozak noName = ArtiklPredlozak::fromJson(Json{{"id", 3}, {"sku", "S-1"}});
        const ArtikliLists l = mergeArtikli({tmpl("K", "A"), tmpl("K", "B"), noName}, {});
        QCOMPARE(names(l.templates), (QStringList{"A", "B", ""}));
        QCOMPARE(l.templates[2].sifra, QStringLiteral("S-1"));
        // "sifra" wins over "sku" unless it is null.
        QCOMPARE(ArtiklPredlozak::fromJson(Json{{"sifra", "A"}, {"sku", "B"}}).sifra, QStringLiteral("A"));
        QCOMPARE(ArtiklPredlozak::fromJson(Json{{"sifra", nullptr}, {"sku", "B"}}).sifra, QStringLiteral("B"));
        // The key of an article with a code is "sku:" plus the trimmed, upper-cased code. normKey
        // goes the other way for names: lower case, trimmed, with each run of spaces reduced to
        // one.
        QCOMPARE(artiklKey(ArtiklPredlozak::fromJson(Json{{"sifra", " ab-12 "}})), QStringLiteral("sku:AB-12"));
        QCOMPARE(normKey(QStringLiteral("  Kabel   PP/J 3x1,5 ")), QStringLiteral("kabel pp/j 3x1,5"));
    }

    // The rows fix which text wins when a message could match more than one case, and what happens
    // to a message that matches none.
    void humanErrorTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("unauthorized") << "API 401: Unauthorized (401)" << "Niste prijavljeni ili je istekao token.";
        // The text holds both numbers and the 404 answer is expected, so 404 has to be tested
        // before 500. Swapping the checks breaks this row.
        QTest::newRow("404 before 500") << "HTTP 500 ... 404" << "API endpoint ne postoji (404).";
        QTest::newRow("500") << "API 500: GET /x HTTP error" << QString::fromUtf8("Greška na serveru (500).");
        QTest::newRow("network") << "GET network error" << QString::fromUtf8("Nema mreže ili server nije dostupan.");
        // An unrecognised message is shown as it is up to 240 characters. One character more and
        // it is cut to 240 plus an ellipsis, so the longest result has 241 characters.
        QTest::newRow("240 stays") << QString(240, u'x') << QString(240, u'x');
        QTest::newRow("241 is cut") << QString(241, u'x') << QString(240, u'x') + QChar(0x2026);
    }
    void humanErrorTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(humanError(text), shown);
    }

    // The totals imply 25 rows a page, rounded up: 25 gives 1 page, 26 gives 2, and 163 / 25 =
    // 6.52 gives 7. An empty list still has one page, so the bar never reads "1 / 0". The totals
    // are cast to qint64 because Qt Test checks the streamed type against the column.
    void paging_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("bar");
        QTest::newRow("nothing") << 1 << qint64(0) << 1 << QString::fromUtf8("Stranica 1 / 1 • Ukupno 0");
        QTest::newRow("25") << 1 << qint64(25) << 1 << QString::fromUtf8("Stranica 1 / 1 • Ukupno 25");
        QTest::newRow("26") << 2 << qint64(26) << 2 << QString::fromUtf8("Stranica 2 / 2 • Ukupno 26");
        QTest::newRow("163") << 2 << qint64(163) << 7 << QString::fromUtf8("Stranica 2 / 7 • Ukupno 163");
    }
    void paging()
    {
        QFETCH(int, page);
        QFETCH(qint64, total);
        QFETCH(int, pages);
        QFETCH(QString, bar);
        QCOMPARE(pageCount(total), pages);
        QCOMPARE(pagerText(page, total), bar);
    }

    // "fallback" is what is sent when the text is not a finite number. A decimal comma and a
    // decimal point are both read, and spaces around the number are ignored.
    void addDialogNumbers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("fallback");
        QTest::addColumn<double>("sent");
        QTest::newRow("comma") << "12,5" << 0.0 << 12.5;
        QTest::newRow("point") << " 3.25 " << 0.0 << 3.25;
        QTest::newRow("letters in PDV") << "abc" << 25.0 << 25.0;
        QTest::newRow("letters") << "abc" << 0.0 << 0.0;
        QTest::newRow("empty") << "" << 0.0 << 0.0;
        // 1e999 is beyond the range of a double. It must give the fallback 25, not infinity.
        QTest::newRow("overflow") << "1e999" << 25.0 << 25.0;
        // Qt's own text-to-double conversion accepts "nan" and "inf" as numbers, so a successful
        // parse is not enough: the result must be finite as well.
        QTest::newRow("nan") << "nan" << 0.0 << 0.0;
        QTest::newRow("infinity") << "inf" << 25.0 << 25.0;
    }
    void addDialogNumbers()
    {
        QFETCH(QString, typed);
        QFETCH(double, fallback);
        QFETCH(double, sent);
        QCOMPARE(typedNumber(typed, fallback), sent);
    }

    // An id may arrive as a number or as digits in a string. Anything else leaves it unset: 7.5 is
    // not cut down to 7, and a missing key does not become 0.
    void templateIdMustBeWhole()
    {
        const auto templateId = [](const Json &row) { return ArtiklPredlozak::fromJson(row).id; };
        QCOMPARE(templateId(Json{{"id", 7}}), std::optional<qint64>(7));
        QCOMPARE(templateId(Json{{"id", "7"}}), std::optional<qint64>(7));
        QVERIFY(!templateId(Json{{"id", 7.5}}));
        QVERIFY(!templateId(Json{{"id", "x"}}));
        QVERIFY(!templateId(Json{{"naziv", "bez id"}}));
    }

    // The chips are checked as a whole list, so their order is part of the rule; the later checks
    // by index rely on it.
    void rollupChips()
    {
        StockRow s = stock("AB", "Kabel");
        // Shown as "1.234,50": a point between thousands, a decimal comma and always two decimals.
        // Quantities take two decimals too, so 3 becomes "3,00".
        s.lastNabavna = 1234.5;
        s.lastSaleDate = QStringLiteral("2024-03-05");
        // Not in the year-month-day form, so it is shown just as it came, while "2024-03-05" above
        // is turned into "05.03.2024".
        s.lastPrimkaDate = QStringLiteral("5.3.2024.");
        s.soldQty30d = 3;
        s.soldQty365d = 40;
        const RollupCardTexts t = rollupCard(s);
        QCOMPARE(t.line, QStringLiteral("Sifra: AB"));
        QCOMPARE(t.chips, (QStringList{"Zadnja nabavna: 1.234,50 EUR", "Zadnja prodaja: 05.03.2024",
                                       "Zadnja nabava: 5.3.2024.", "Prodano 30d: 3,00", "Prodano 1g: 40,00",
                                       "Zaliha: -"}));
        // The stock record reads a decimal comma; a blank date or a stock
        // that does not read shows as "-".
        const StockRow row = StockRow::fromJson(
            Json{{"sku", "X"}, {"naziv", "Y"}, {"last_nabavna", "12,5"}, {"last_sale_date", "  "}, {"wc_stock", "nije broj"}});
        const RollupCardTexts u = rollupCard(row);
        QCOMPARE(u.chips[0], QStringLiteral("Zadnja nabavna: 12,50 EUR"));
        QCOMPARE(u.chips[1], QStringLiteral("Zadnja prodaja: -"));
        QCOMPARE(u.chips[5], QStringLiteral("Zaliha: -"));

        // The discount comes as text with a decimal comma and is still used in the sum: 20 less 10
        // % is 18,00. The template card writes the € sign where the roll-up card writes EUR.
        const TemplateCardTexts c =
            templateCard(ArtiklPredlozak::fromJson(Json{{"naziv", "T"}, {"sifra", "S"}, {"nabavna", 20}, {"rabat", "10,0"}}));
        // The space before the percent sign is a no-break space (U+00A0); an ordinary space would
        // fail the comparison.
        QCOMPARE(c.line, QString::fromUtf8("Šifra: S • Rabat: 10,00\u00A0%"));
        QCOMPARE(c.neto, QString::fromUtf8("Neto: 18,00 €"));
        QCOMPARE(c.nabavna, QString::fromUtf8("Nabavna: 20,00 €"));
    }

    // The input mixes the date order, a date that cannot be read, a missing date, a date with a
    // time, a price given as text and a null discount. No row may be dropped.
    void historyPoints()
    {
        QList<CijenaZapis> rows;
        for (const Json &row : {Json{{"datum", "2024-03-03"}, {"nabavna", 30}, {"rabat", 0}},
                                Json{{"datum", "nepoznat"}, {"nabavna", 99}},
                                Json{{"datum", "2024-03-01 08:00:00"}, {"nabavna", 20}, {"rabat", 10}},
                                Json{{"datum", "2024-03-02"}, {"nabavna", "25"}, {"rabat", nullptr}},
                                Json{{"nabavna", 1}}})
            rows << CijenaZapis::fromJson(row);
        const QList<PricePoint> p = priceHistoryPoints(rows);
        // A failed QCOMPARE returns from the slot, so this size check also guards the indexing of
        // neto below.
        QCOMPARE(p.size(), 5);
        QList<double> xs, ys, neto;
        for (const auto &pt : p) {
            xs << pt.x;
            ys << pt.nabavna;
            neto << pt.neto;
        }
        // Dated rows in date order; undated ones after them in server order.
        QCOMPARE(xs, (QList<double>{0, 1, 2, 3, 4}));
        // The x value is the position in the list, not the date. The rows of 1, 2 and 3 March come
        // first as 20, 25, 30; then 99 with its unreadable date and 1 with none, in the order they
        // arrived.
        QCOMPARE(ys, (QList<double>{20, 25, 30, 99, 1}));
        // The net price takes off the discount: 20 less 10 % is 18. A null discount counts as
        // none, so 25 stays 25.
        QCOMPARE(neto[0], 18.0);
        QCOMPARE(neto[1], 25.0);
    }

    void kupciSort_data()
    {
        // The sort key travels through the table as an int and is cast back to KupciSortBy in the
        // test.
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QStringList>("order");
        const QList<Kupac> in{kupac("Čelik", "2"), kupac("ana", nullptr), kupac("Zora", "1"), kupac("Ana", "")};
        Q_UNUSED(in);
        // Letters are ordered by character code, not by the Croatian alphabet: Č (U+010C) lies
        // beyond Z. Case is ignored, so "ana" and "Ana" are equal and keep their input order.
        QTest::newRow("name asc: Č after Z, ana = Ana")
            << int(KupciSortBy::naziv) << false << QStringList{"ana", "Ana", "Zora", "Čelik"};
        // Descending is not the ascending list reversed: "ana" still comes before "Ana", so equal
        // rows keep their input order in both directions.
        QTest::newRow("name desc") << int(KupciSortBy::naziv) << true << QStringList{"Čelik", "Zora", "ana", "Ana"};
        // An OIB never set and an empty one rank as equal, below any text. Then come "1" for Zora
        // and "2" for Čelik.
        QTest::newRow("oib asc: missing first") << int(KupciSortBy::oib) << false
                                                << QStringList{"ana", "Ana", "Zora", "Čelik"};
        QTest::newRow("oib desc: missing last") << int(KupciSortBy::oib) << true
                                                << QStringList{"Čelik", "Zora", "ana", "Ana"};
    }
    void kupciSort()
    {
        QFETCH(int, key);
        QFETCH(bool, descending);
        QFETCH(QStringList, order);
        QList<Kupac> list{kupac("Čelik", "2"), kupac("ana", nullptr), kupac("Zora", "1"), kupac("Ana", "")};
        sortKupci(list, KupciSortBy(key), descending);
        QStringList got;
        for (const Kupac &k : list)
            got << k.naziv;
        QCOMPARE(got, order);
    }

    // The sorts run on the same list one after another, so each starts from the order the previous
    // one left.
    void supplierSortsAndTexts()
    {
        QList<DobavljacPrijedlog> rows;
        for (const Json &row : {Json{{"naziv", "Šumar"}, {"oib", "  "}}, Json{{"naziv", "zeta"}, {"oib", "123"}},
                                Json{{"naziv", "Alfa"}, {"mjesto", "Split"}}})
            rows << DobavljacPrijedlog::fromJson(row);
        sortPrimke(rows, PrimkeDobavljaciSortBy::naziv, false);
        QCOMPARE(names(rows), (QStringList{"Alfa", "zeta", "Šumar"}));
        sortPrimke(rows, PrimkeDobavljaciSortBy::oib, false);
        QCOMPARE(names(rows).first(), QStringLiteral("Alfa")); // missing OIB first
        sortPrimke(rows, PrimkeDobavljaciSortBy::oib, true);
        // Alfa has no OIB at all, while Šumar has two spaces. Alfa must come after Šumar here,
        // even though countWithOib counts neither of them.
        QCOMPARE(names(rows).last(), QStringLiteral("Alfa"));
        QCOMPARE(countWithOib(rows), 1); // blanks count as none

        QList<Dobavljac> d(2);
        d[0].naziv = QStringLiteral("B");
        d[0].email = QStringLiteral("z@x");
        d[1].naziv = QStringLiteral("A");
        // The second supplier has no e-mail, so it moves ahead of "z@x": missing values come first
        // when ascending here too.
        sortDraft(d, DraftDobavljaciSortBy::email, false);
        QCOMPARE(d[0].naziv, QStringLiteral("A"));

        QCOMPARE(toString(DraftDobavljaciSortBy::email), QStringLiteral("DraftDobavljaciSortBy.email"));
        QCOMPARE(toString(DobavljaciSource::primke), QStringLiteral("DobavljaciSource.primke"));
        QCOMPARE(toString(KupciSortBy::oib), QStringLiteral("KupciSortBy.oib"));
        QCOMPARE(menuLabel(PrimkeDobavljaciSortBy::oib), QStringLiteral("Po OIB-u"));
        QCOMPARE(directionLabel(false), QStringLiteral("Uzlazno"));

        Dobavljac bare;
        bare.naziv = QStringLiteral("Nitko");
        // The contact is set but empty and the e-mail is never set. The texts below keep them
        // apart: the first prints as nothing after its label, the second as "-".
        bare.kontakt = QString();
        QCOMPARE(dobavljacDeleteMessage(bare),
                 QString::fromUtf8("Jeste li sigurni da želite obrisati:\n\n„Nitko”\n\nKontakt: \nE-mail: -\n\n"
                                   "Ova radnja je nepovratna."));
        QCOMPARE(dobavljacDeleteDetails(bare), QStringLiteral("Naziv: Nitko, Kontakt: , E-mail: -"));
        QCOMPARE(kupacDeleteMessage(kupac("K", nullptr)),
                 QString::fromUtf8("Jeste li sigurni da želite obrisati:\n\n„K”\n\nOIB: -\n\nOva radnja je nepovratna."));
    }

    // Covers the address check and the list's states: first load, repeated load, add and remove.
    // The steps on one object build on each other, so their order matters.
    void purchaseEmails()
    {
        QCOMPARE(PurchaseEmails::check(QString()), PurchaseEmails::Check::empty);
        QCOMPARE(PurchaseEmails::check(QStringLiteral("bez-at")), PurchaseEmails::Check::invalid);
        // The check asks for little more than an "@": the sign alone passes, and a text without it
        // is invalid. Empty input has its own result, apart from invalid.
        QCOMPARE(PurchaseEmails::check(QStringLiteral("@")), PurchaseEmails::Check::ok);

        // Loaded first: the server's order until the first add sorts.
        PurchaseEmails e;
        e.showLoaded({"b@x", "A@x"});
        QCOMPARE(e.own(), (QStringList{"b@x", "A@x"}));
        // Once the list is filled, a later load is ignored, so a repeated answer from the server
        // cannot overwrite what the user has edited.
        e.showLoaded({"other@x"});
        QCOMPARE(e.own(), (QStringList{"b@x", "A@x"}));
        // The address is already there, so it is not added twice, but the add still sorts the
        // list: "A@x" moves ahead of "b@x".
        e.added(QStringLiteral("b@x"));
        QCOMPARE(e.own(), (QStringList{"A@x", "b@x"}));
        e.added(QStringLiteral("B@x")); // other case: a second entry
        QCOMPARE(e.own().size(), 3);
        // Removal matches the exact spelling: "b@x" goes and "B@x" stays.
        e.removed(QStringLiteral("b@x"));
        QCOMPARE(e.own(), (QStringList{"A@x", "B@x"}));

        // An add before the stored list arrived takes over with it alone.
        PurchaseEmails early;
        early.added(QStringLiteral("n@x"));
        early.showLoaded({"stored@x"});
        QCOMPARE(early.own(), (QStringList{"n@x"}));
    }

    // The slider rounds to the nearest whole number, with halves going up. Weights between
    // hundreds go up to the next one: 450 gives 500 and 501 gives 600. A weight of 300 is raised
    // to 400.
    void sliderAndWeights()
    {
        QCOMPARE(sliderValue(84.5), 85);
        QCOMPARE(sliderValue(84.49), 84);
        QCOMPARE(sliderValue(220), 220);
        QCOMPARE(mappedWeight(300), 400);
        QCOMPARE(mappedWeight(450), 500);
        QCOMPARE(mappedWeight(501), 600);
        QVERIFY(canEditRole(QStringLiteral("admin")));
        QVERIFY(canEditRole(QStringLiteral("manager")));
        // Role names are matched exactly, so a capital letter is enough to refuse editing.
        QVERIFY(!canEditRole(QStringLiteral("Admin")));
        QVERIFY(!canEditRole(QStringLiteral("user")));
    }

    void saveBody_data()
    {
        QTest::addColumn<QString>("logoUrl");
        QTest::addColumn<bool>("sent");
        QTest::newRow("with logo_url") << " http://x/logo.png " << true;
        // A blank address is left out of the body instead of being sent as an empty text.
        QTest::newRow("blank logo_url") << "  " << false;
    }
    // The logo address comes from the loaded profile, not from the form; the form and the style
    // supply everything else.
    void saveBody()
    {
        QFETCH(QString, logoUrl);
        QFETCH(bool, sent);
        CompanyForm f;
        f.name = QStringLiteral("  Tvrtka d.o.o. ");
        f.bank2Iban = QStringLiteral(" HR12 ");
        HeaderStyle s;
        s.logoSize = 200;
        CompanyProfile loaded;
        loaded.logoUrl = logoUrl;
        const Json b = profileSaveBody(f, s, loaded);
        std::vector<std::string> keys;
        for (auto it = b.begin(); it != b.end(); ++it)
            keys.push_back(it.key());
        // Comparing vectors checks the order of the keys as well as their presence, so Json has to
        // keep insertion order. The 14 form fields come first, then the 7 header style values, and
        // logo_url last if it is sent.
        std::vector<std::string> expected{"name",       "subtitle",     "address",         "oib",
                                          "phone",      "email",        "web1",            "web2",
                                          "bank1_name", "bank1_iban",   "bank2_name",      "bank2_iban",
                                          "work_hours", "slogan",       "h_title_size",    "h_subtitle_size",
                                          "h_line_size", "h_slogan_size", "h_title_weight", "h_slogan_weight",
                                          "h_logo_size"};
        if (sent)
            expected.push_back("logo_url");
        QCOMPARE(keys, expected);
        QCOMPARE(b["name"], Json("Tvrtka d.o.o."));
        // A form field left empty is still sent, as "". Only logo_url may be missing.
        QCOMPARE(b["subtitle"], Json(""));
        QCOMPARE(b["bank2_iban"], Json("HR12"));
        QCOMPARE(b["h_logo_size"], Json(200));
        if (sent)
            QCOMPARE(b["logo_url"], Json("http://x/logo.png"));
        // With no loaded profile there is no logo address to send back, whatever the table row
        // says.
        QVERIFY(!profileSaveBody(f, s, std::nullopt).contains("logo_url"));
    }

    void previewLines_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("oib");
        QTest::addColumn<QString>("bank1Name");
        QTest::addColumn<QString>("bank1Iban");
        QTest::addColumn<QString>("bank2Iban");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("addressLine");
        QTest::addColumn<QStringList>("banks");
        // An empty name shows a dash as the title, while an empty address or bank leaves nothing
        // behind.
        QTest::newRow("empty form") << "" << "" << "" << "" << "" << "" << QString::fromUtf8("—") << "" << QStringList{};
        QTest::newRow("OIB only") << "T" << "" << "123" << "" << "" << "" << "T" << "OIB: 123" << QStringList{};
        // The address is trimmed and followed by a comma even with no OIB after it. The OIB alone,
        // in the row above, gets no comma.
        QTest::newRow("address only keeps its comma") << "T" << " Ulica 1 " << "" << "" << "" << "" << "T"
                                                      << "Ulica 1," << QStringList{};
        QTest::newRow("bank 1 name only") << "T" << "" << "" << "Banka" << "" << "" << "T" << "" << QStringList{"Banka"};
        // A bank needs only one of its two fields to get a line. With no name the line starts at
        // "IBAN", and each bank has its own entry.
        QTest::newRow("bank 1 IBAN only, bank 2") << "T" << "" << "" << "" << "HR1" << "HR2" << "T" << ""
                                                  << QStringList{"IBAN HR1", "IBAN HR2"};
    }
    void previewLines()
    {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(QString, oib);
        QFETCH(QString, bank1Name);
        QFETCH(QString, bank1Iban);
        QFETCH(QString, bank2Iban);
        CompanyForm f;
        f.name = name;
        f.address = address;
        f.oib = oib;
        f.bank1Name = bank1Name;
        f.bank1Iban = bank1Iban;
        f.bank2Iban = bank2Iban;
        const HeaderPreviewLines l = headerPreviewLines(f);
        // QTEST compares with the table column of the given name, so the three expected values
        // need no QFETCH.
        QTEST(l.title, "title");
        QTEST(l.addressLine, "addressLine");
        QTEST(l.banks, "banks");
        QVERIFY(l.contacts.isEmpty());
        QVERIFY(l.extra.isEmpty() && l.slogan.isEmpty() && l.workHours.isEmpty());
    }

    // Only one phone and the second web address are set, to show that empty contacts leave no
    // gaps.
    void previewContacts()
    {
        CompanyForm f;
        f.phone = QStringLiteral("091");
        f.web2 = QStringLiteral("w2");
        // U+FEFF is not a space to QString::trimmed, so a plain trim would leave it in front of
        // the slogan. Both it and the no-break space at the end must go.
        f.slogan = QChar(0xFEFF) + QStringLiteral("Slogan") + QChar(0x00A0);
        const HeaderPreviewLines l = headerPreviewLines(f);
        QCOMPARE(l.contacts, (QStringList{"Mobitel: 091", "w2"}));
        // webFrom is the index in contacts where the web addresses begin. The phone takes index 0,
        // so they start at 1.
        QCOMPARE(l.webFrom, 1);
        QCOMPARE(l.slogan, QStringLiteral("Slogan"));
    }

    // The width follows the available space between 320 and 720. Space that is infinite or not a
    // number gets the full 720.
    void viewport_data()
    {
        QTest::addColumn<double>("available");
        QTest::addColumn<double>("width");
        QTest::newRow("1000") << 1000.0 << 720.0;
        QTest::newRow("500") << 500.0 << 500.0;
        QTest::newRow("narrow") << 100.0 << 320.0;
        QTest::newRow("unbounded") << double(INFINITY) << 720.0;
        // Comparisons with NaN are false, so it can slip through an ordinary clamp and then spoil
        // the scale as well.
        QTest::newRow("nan") << double(NAN) << 720.0;
    }
    void viewport()
    {
        QFETCH(double, available);
        QFETCH(double, width);
        const PreviewViewport v = previewViewport(available);
        QCOMPARE(v.width, width);
        QCOMPARE(v.height, 210.0);
        // The scale follows the clamped width, not the available space: 100 available gives 320 /
        // 595, about 0.54.
        QCOMPARE(v.scale, width / 595.0);
        // The logo side is held between 36 and 220, and a value inside the range is kept. It does
        // not depend on the table row.
        QCOMPARE(previewLogoSide(20), 36);
        QCOMPARE(previewLogoSide(200), 200);
        QCOMPARE(previewLogoSide(300), 220);
    }

    // The fields are addressed by position, and reading and saving must agree on it: index 0 is
    // minimalna_marza and index 5 is opis_placanja.
    void settingsDefaultsAndSaveMap()
    {
        const QStringList defaults = settingsFields({});
        // With no stored settings, three fields have a default text and the other three are empty.
        QCOMPARE(defaults, (QStringList{"10", "", "", "00", "", QString::fromUtf8("Plaćanje po ponudi br. {BROJ}")}));
        // A key that is present keeps its value, empty too.
        const QStringList present = settingsFields({{"minimalna_marza", ""}, {"model", "99"}, {"x", "y"}});
        // The stored empty text wins over the default "10". The unknown key "x" in the same input
        // has no field and does not shift the others.
        QCOMPARE(present[0], QString());
        QCOMPARE(present[3], QStringLiteral("99"));
        const auto map = settingsSaveMap({" 12,5 ", "P", "HR", "00", "", "Opis"});
        // All six fields are saved, the empty one included, so clearing a field is stored and does
        // not bring its default back.
        QCOMPARE(map.size(), size_t(6));
        QCOMPARE(map[0].first, QStringLiteral("minimalna_marza"));
        QCOMPARE(map[0].second, QStringLiteral(" 12,5 ")); // as typed
        QCOMPARE(map[5].first, QStringLiteral("opis_placanja"));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include has to follow
// the class, because Q_OBJECT is used in a .cpp file and its generated code needs the full
// definition.
QTEST_GUILESS_MAIN(TstCatalogueRules)
#include "tst_catalogue_rules.moc"
