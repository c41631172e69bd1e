// Offer arithmetic: cent rounding on the double, the item's derived prices,
// its change handlers and the reverse calculation, the Croatian number
// texts, the margin calculator and the offer-row readers.
#include "support/shown_text.h"
#include "core/offers/dobavljac.h"
#include "core/offers/kupac.h"
#include "ponude/models/margin_calculator.h"
#include "core/offers/ponuda.h"
#include "core/offers/round2.h"

#include <QTest>
#include <cmath>

using ponude::priceFormat;
using ponude::round2;

namespace {
// Item A of the worked example.
PonudaStavka itemA(double kupcevRabat = 5)
{
    // The callers vary the customer discount alone: 5 is the worked example, -5 and 100 are the
    // edge cases. The rest gives 100 less 10 % = 90, and 90 plus 20 % = 108.
    PonudaStavka::Values v;
    v.nabavna = 100;
    v.rabat = 10;
    v.marza = 20;
    v.pdv = 25;
    v.kupcevRabat = kupcevRabat;
    v.kolicina = 3;
    return PonudaStavka(QStringLiteral("Kabel"), QStringLiteral("K1"), v);
}
// For values that are not rounded to cents, where the last bits of the double may differ.
bool near(double a, double b) { return std::fabs(a - b) < 1e-9; }
} // namespace

// Each test builds its own item, so what a change handler does to one item does not reach the next
// test.
class TstPonudaArithmetic : public QObject
{
    Q_OBJECT
private slots:
    void round2Cases_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("expected");
        // The nearest double to 1.005 lies a little below it, and times 100 it is still under
        // 100.5, so it rounds down.
        QTest::newRow("1.005 is just below the half") << 1.005 << 1.00;
        // The nearest double to 2.675 is also below the half, but its product with 100 comes out
        // as exactly 267.5. The rounding works on that product, hence 2.68.
        QTest::newRow("2.675 rounds up on the product") << 2.675 << 2.68;
        QTest::newRow("0.125") << 0.125 << 0.13;
        QTest::newRow("-0.125 away from zero") << -0.125 << -0.13;
        // 102.6 is item A's price after the customer discount; three of them miss 307.80 in the
        // last bits, and the rounding puts that right.
        QTest::newRow("307.79999999999995") << 102.6 * 3 << 307.80;
    }
    void round2Cases()
    {
        QFETCH(double, x);
        QFETCH(double, expected);
        QCOMPARE(round2(x), expected);
    }

    void formats_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<QString>("price");
        QTest::newRow("grouping") << 1234.5 << "1.234,50";
        QTest::newRow("millions") << 1234567.891 << "1.234.567,89";
        // The price text has to agree with round2, which works on the product, and not with
        // formatting the double directly.
        QTest::newRow("2.675 (printf would give 2,67)") << 2.675 << "2,68";
        QTest::newRow("negative") << -0.125 << "-0,13";
        // Rounds to zero cents, and the minus sign must go with it: no "-0,00" is shown.
        QTest::newRow("tiny negative is zero") << -0.001 << "0,00";
        QTest::newRow("NaN") << std::nan("") << "0,00";
    }
    void formats()
    {
        QFETCH(double, x);
        QFETCH(QString, price);
        QCOMPARE(priceFormat(x), price);
    }

    // Traced: 100 less 10 % is 90, plus 20 % is 108, less the customer's 5 % is 102.60, plus 25 %
    // VAT is 128.25. Three pieces make 307.80 without VAT and 384.75 with it. The earnings are
    // 102.60 - 90 = 12.60 a piece and 37.80 for three.
    void itemA_prices()
    {
        const PonudaStavka a = itemA();
        QVERIFY(near(a.neto(), 90));
        QVERIFY(near(a.vpcRaw(), 108));
        QCOMPARE(a.mpc(), 128.25);
        QCOMPARE(a.iznos(), 307.80);
        QCOMPARE(a.ukupno(), 384.75);
        QVERIFY(near(a.rucPoKomadu(), 12.6));
        QVERIFY(near(a.rucUkupno(), 37.8));
    }

    void newItemDefaults()
    {
        const PonudaStavka s(QStringLiteral("Naziv"), QStringLiteral("S1"));
        QCOMPARE(s.kolicina, 1.0);
        QCOMPARE(s.marza, 10.0);
        QCOMPARE(s.pdv, 25.0);
        QCOMPARE(s.mpc(), 0.0);
        QCOMPARE(tesmor::test::shownText(s.kolicinaController.shown()), QStringLiteral("1,00"));
        QCOMPARE(tesmor::test::shownText(s.marzaController.shown()), QStringLiteral("10,00"));
        // The VAT text has no decimals, unlike the quantity, the margin and the price beside it.
        QCOMPARE(tesmor::test::shownText(s.pdvController.shown()), QStringLiteral("25"));
        QCOMPARE(tesmor::test::shownText(s.mpcController.shown()), QStringLiteral("0,00"));
        // The name and code given to the constructor do not appear in their edit texts, which
        // start empty.
        QVERIFY(s.nazivController.text().isEmpty());
        QVERIFY(s.sifraController.text().isEmpty());
    }

    void marzaChangeRecomputesRuc()
    {
        PonudaStavka a = itemA();
        // Sets the typed text before calling the handler, as an editor would, so the test can see
        // whether the handler rewrites it: "20" must not become "20,00".
        a.marzaController = QStringLiteral("20");
        a.onMarzaChanged(20);
        // 20 % of the net 90, taken before the customer discount; rucPoKomadu, which takes that
        // discount off, gives 12.6 for the same item.
        QVERIFY(near(a.ruc, 18));
        QCOMPARE(tesmor::test::shownText(a.rucController.shown()), QStringLiteral("18,00"));
        QCOMPARE(tesmor::test::shownText(a.marzaController.shown()), QStringLiteral("20")); // the typed field is left alone
        QCOMPARE(tesmor::test::shownText(a.mpcController.shown()), QStringLiteral("128,25"));
    }

    void reverseFromMpc()
    {
        PonudaStavka a = itemA();
        a.mpcController = QStringLiteral("150");
        // Works back from the price: 150 / 1.25 = 120 without VAT, / 0.95 = 126.32 before the
        // customer discount, less the net 90 leaves 36.32, which is 40.35 % of 90.
        a.onMpcChanged(150);
        QVERIFY(std::fabs(a.marza - 40.350877192982456) < 1e-9);
        QVERIFY(std::fabs(a.ruc - 36.315789473684212) < 1e-9);
        QCOMPARE(tesmor::test::shownText(a.marzaController.shown()), QStringLiteral("40,35"));
        QCOMPARE(tesmor::test::shownText(a.rucController.shown()), QStringLiteral("36,32"));
        QCOMPARE(a.mpc(), 150.00);
        QCOMPARE(tesmor::test::shownText(a.mpcController.shown()), QStringLiteral("150"));
    }

    // A negative customer discount is no surcharge: the prices ignore it,
    // and so does the margin, which is earned on what the prices charge.
    void negativeCustomerDiscount()
    {
        // With -5 treated as 0 the price stays 108 without VAT: 135 with it, 324 for three, and
        // 108 - 90 = 18 earned a piece. Three times 18 is 54, the same as 324 - 270.
        const PonudaStavka a = itemA(-5);
        QCOMPARE(a.mpc(), 135.00);
        QCOMPARE(a.iznos(), 324.00);
        QVERIFY(near(a.rucPoKomadu(), 18));
        QVERIFY(near(a.rucUkupno(), a.iznos() - 3 * a.neto()));
    }

    void zeroNetoGuards_data()
    {
        QTest::addColumn<double>("nabavna");
        QTest::addColumn<double>("rabat");
        // Two ways to a net price of 0: nothing paid at all, or a supplier discount of 100 %. A
        // margin in percent of that net cannot be worked out.
        QTest::newRow("nabavna 0") << 0.0 << 10.0;
        QTest::newRow("rabat 100") << 100.0 << 100.0;
    }
    void zeroNetoGuards()
    {
        QFETCH(double, nabavna);
        QFETCH(double, rabat);
        PonudaStavka::Values v;
        v.nabavna = nabavna;
        v.rabat = rabat;
        v.marza = 20;
        // A value that does not follow from a net of 0, so a recalculation would show as a change.
        v.ruc = 7;
        PonudaStavka s(QStringLiteral("X"), QStringLiteral("X"), v);
        s.onMpcChanged(150);
        QCOMPARE(s.marza, 20.0);
        QCOMPARE(s.ruc, 7.0);
        QCOMPARE(tesmor::test::shownText(s.marzaController.shown()), QStringLiteral("20,00"));
        // The two handlers treat a net of 0 differently: a typed sale price leaves the margin
        // alone, a typed amount sets it to 0.
        s.onRucChanged(5);
        QCOMPARE(s.marza, 0.0);
        QCOMPARE(tesmor::test::shownText(s.marzaController.shown()), QStringLiteral("0,00"));
    }

    void fullCustomerDiscountLeavesItem()
    {
        PonudaStavka a = itemA(100);
        // With a 100 % discount the way back from the price would divide by 1 - 1 = 0, so the
        // margin stays at 20 and the amount must not become infinite or NaN.
        a.onMpcChanged(150);
        QCOMPARE(a.marza, 20.0);
        QVERIFY(std::isfinite(a.ruc));
    }

    void calculator_data()
    {
        QTest::addColumn<double>("d");
        QTest::addColumn<double>("k");
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("v");
        QTest::addColumn<double>("multiplier"); // NaN: an error is expected
        QTest::addColumn<QString>("errorName");
        QTest::addColumn<double>("errorValue");
        QTest::newRow("editor defaults") << 10.0 << 10.0 << 10.0 << 25.0 << 1.1 / 0.63 << "" << 0.0;
        QTest::newRow("20 % margin, VAT") << 0.0 << 0.0 << 20.0 << 25.0 << 1.4999999999999998 << "" << 0.0;
        // Just inside the limit that the next row crosses. The multiplier is about 10000, which is
        // why the comparison below uses a relative tolerance.
        QTest::newRow("discount 99.99") << 99.99 << 0.0 << 0.0 << 0.0 << 1 / (1 - 0.9999) << "" << 0.0;
        QTest::newRow("discount 100") << 100.0 << 0.0 << 0.0 << 0.0 << std::nan("") << "customerDiscountPct" << 100.0;
        QTest::newRow("discount -0.01") << -0.01 << 0.0 << 0.0 << 0.0 << std::nan("") << "customerDiscountPct" << -0.01;
        // Two inputs are out of range and the error names the discount, so this row pins which of
        // them is reported.
        QTest::newRow("negative discount and kickback") << -1.0 << -1.0 << 0.0 << 0.0 << std::nan("")
                                                        << "customerDiscountPct" << -1.0;
        // The input itself is not the one named: the error reports the factor worked out from it,
        // which has come down to 0.
        QTest::newRow("kickback 100") << 0.0 << 100.0 << 0.0 << 0.0 << std::nan("") << "effectiveFactor" << 0.0;
        QTest::newRow("negative margin") << 0.0 << 0.0 << -5.0 << 0.0 << std::nan("") << "targetMarginPct" << -5.0;
        QTest::newRow("negative VAT") << 0.0 << 0.0 << 0.0 << -1.0 << std::nan("") << "vatPct" << -1.0;
    }
    void calculator()
    {
        QFETCH(double, d);
        QFETCH(double, k);
        QFETCH(double, t);
        QFETCH(double, v);
        QFETCH(double, multiplier);
        QFETCH(QString, errorName);
        QFETCH(double, errorValue);
        try {
            const double m = MarginCalculator::calculate({d, k, t, v}).multiplier;
            // Reached when calculate did not throw, so a row that names an error fails here. In
            // the other direction, an unexpected error fails in the catch, where the expected name
            // is empty.
            QVERIFY2(errorName.isEmpty(), "expected an error");
            QVERIFY2(std::fabs(m - multiplier) <= 1e-9 * std::fabs(multiplier), qPrintable(QString::number(m, 'g', 17)));
            if (t == 20.0)
                QCOMPARE(m, 1.4999999999999998); // exact double
            if (d == 10.0)
                QVERIFY(std::fabs(100 * m - 174.6031746031746) < 1e-9);
        } catch (const MarginCalculatorError &e) {
            QCOMPARE(e.name, errorName);
            QCOMPARE(e.value, errorValue);
            QVERIFY(!e.message.isEmpty());
        }
    }

    void offerRows_data()
    {
        QTest::addColumn<QString>("row");
        // In rows that fail, the two columns after this one are fillers; nothing compares them.
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("prihvacena");
        QTest::addColumn<int>("dani");
        QTest::newRow("plain") << R"({"id":3,"datum":"2026-03-01","prihvacena":1,"dani_valjanja":15})" << false << true << 15;
        // A real 1.0 counts as accepted, and a date with a time of day is read. The missing number
        // of days becomes 30.
        QTest::newRow("1.0 accepted, date-time") << R"({"datum":"2026-03-01 10:00:00","prihvacena":1.0})" << false << true << 30;
        QTest::newRow("text 1 not accepted") << R"({"datum":"2026-03-01","prihvacena":"1"})" << false << false << 30;
        QTest::newRow("true not accepted") << R"({"datum":"2026-03-01","prihvacena":true})" << false << false << 30;
        QTest::newRow("days not an integer text") << R"({"datum":"2026-03-01","dani_valjanja":"x"})" << false << false << 30;
        QTest::newRow("days as text") << R"({"datum":"2026-03-01","dani_valjanja":"45"})" << false << false << 45;
        QTest::newRow("no date") << R"({"id":1})" << true << false << 0;
        // The offer refuses an id given as text, whereas the customer reader tested below turns
        // "12" into 12.
        QTest::newRow("id text") << R"({"id":"1","datum":"2026-03-01"})" << true << false << 0;
        // A whole number written as a real is refused for the author, although the same form is
        // taken for prihvacena.
        QTest::newRow("author real") << R"({"datum":"2026-03-01","created_by_user_id":2.0})" << true << false << 0;
        QTest::newRow("total as text") << R"({"datum":"2026-03-01","ukupno":"12.5"})" << true << false << 0;
    }
    void offerRows()
    {
        QFETCH(QString, row);
        QFETCH(bool, fails);
        QFETCH(bool, prihvacena);
        QFETCH(int, dani);
        try {
            const Ponuda p = Ponuda::fromJson(Json::parse(row.toStdString()));
            // Reached when the row was read without an exception; a row expected to fail stops
            // here, and one that throws unexpectedly stops in the catch.
            QVERIFY2(!fails, "expected a failure");
            QCOMPARE(p.prihvacena, prihvacena);
            QCOMPARE(p.daniValjanja, dani);
            QVERIFY(p.datum.isValid());
        } catch (const std::exception &) {
            QVERIFY2(fails, "unexpected failure");
        }
    }

    void customerIds()
    {
        // A real number is not taken as an id and gives 0 without an error, while the text "12" is
        // converted.
        QCOMPARE(Kupac::fromJson(Json{{"id", 12.0}, {"naziv", "A"}}).id, qint64(0));
        QCOMPARE(Kupac::fromJson(Json{{"id", "12"}}).id, qint64(12));
        const Kupac k = Kupac::fromJson(Json{{"id", 3}, {"adresa", "Ilica 1"}, {"email", "x@y.hr"}});
        QCOMPARE(k.adresa.value_or(QString()), QStringLiteral("Ilica 1"));
        QVERIFY(!k.oib.has_value());
        QCOMPARE(Dobavljac::fromJson(Json{{"id", 4}, {"email", "d@e.hr"}}).email.value_or(QString()),
                 QStringLiteral("d@e.hr"));
    }
};

// Runs without a GUI application, so the item and its edit texts must keep working without
// widgets.
QTEST_GUILESS_MAIN(TstPonudaArithmetic)
#include "tst_ponuda_arithmetic.moc"
