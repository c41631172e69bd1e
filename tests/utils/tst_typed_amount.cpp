#include "utils/hr_format.h"
#include "utils/number_text.h"
#include "utils/text_utils.h"
#include "utils/typed_amount.h"

#include <QTest>
#include <cmath>
#include <type_traits>

namespace {

// What a caller could read a number with, had it a text: the ways around the
// one rule that must not compile on a typed amount or on its shown text.
template <typename T>
concept readsANumber = requires(const T &t) { t.toDouble(); } || requires(const T &t) { t.toInt(); } ||
                       requires(const T &t) { t.toLongLong(); } || requires(const T &t) { t.toFloat(); };
static_assert(readsANumber<QString>, "the concept finds a text's own readers");
static_assert(!readsANumber<tesmor::AmountText>);
static_assert(!readsANumber<tesmor::TypedAmount>);
// The text leaves an amount only as shown(), and the amount as nothing else.
static_assert(!std::is_convertible_v<tesmor::TypedAmount, QString>);
static_assert(!std::is_convertible_v<tesmor::TypedAmount, double>);

// The ways a shown text could become a text again for a number reader: made
// a QString or a view, handed to arg(), or read in place.
template <typename Amount>
concept shownTextReachable = requires(const Amount &a) { QString(a.shown()); } ||
                             requires(const Amount &a) { QStringView(a.shown()); } ||
                             requires(const Amount &a, QString s) { s = a.shown(); } ||
                             requires(const Amount &a) { QString().arg(a.shown()); } ||
                             requires(const Amount &a) { a.shown().toDouble(); } ||
                             requires(const Amount &a) { a.shown().toInt(); };
// An amount whose shown text is a plain QString: every way above reaches it.
struct AmountShowingAText
{
    QString shown() const { return {}; }
};
static_assert(shownTextReachable<AmountShowingAText>, "the concept finds each way to the text");
static_assert(!shownTextReachable<tesmor::TypedAmount>);
static_assert(!std::is_convertible_v<tesmor::AmountText, QString>);
static_assert(!std::is_constructible_v<QString, tesmor::AmountText>);
static_assert(!std::is_convertible_v<tesmor::AmountText, QStringView>);

// A field as the screens have them: what showIn hands the text to.
struct Field
{
    QString shown;
    int sets = 0;
    QString text() const { return shown; }
    void setText(const QString &t)
    {
        shown = t;
        ++sets;
    }
};

} // namespace

class TstTypedAmount : public QObject
{
    Q_OBJECT
private slots:
    void read_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("integer") << "250" << true << 250.0 << true;
        QTest::newRow("comma decimal") << "12,5" << true << 12.5 << true;
        QTest::newRow("point decimal") << "12.5" << true << 12.5 << true;
        QTest::newRow("blanks around") << "  12,5 \t" << true << 12.5 << true;
        QTest::newRow("nbsp and bom around") << "\u00A012,5\uFEFF" << true << 12.5 << true;
        QTest::newRow("leading point") << ".5" << true << 0.5 << true;
        QTest::newRow("trailing point") << "7." << true << 7.0 << true;
        QTest::newRow("plus sign") << "+3" << true << 3.0 << true;
        QTest::newRow("exponent") << "1e3" << false << 0.0 << false;
        QTest::newRow("exponent with comma") << "1,5E-1" << false << 0.0 << false;
        QTest::newRow("zero") << "0" << true << 0.0 << false;
        QTest::newRow("negative") << "-3" << true << -3.0 << false;
        QTest::newRow("negative zero") << "-0,0" << true << 0.0 << false;
        QTest::newRow("empty") << "" << false << 0.0 << false;
        QTest::newRow("only blanks") << "   " << false << 0.0 << false;
        QTest::newRow("word") << "abc" << false << 0.0 << false;
        // A field's own display text reads back as it was written.
        QTest::newRow("grouped display format") << "1.234,56" << true << 1234.56 << true;
        QTest::newRow("point before three digits groups") << "1.234" << true << 1234.0 << true;
        QTest::newRow("two commas") << "1,2,3" << false << 0.0 << false;
        QTest::newRow("space between digits") << "1 234" << true << 1234.0 << true;
        QTest::newRow("currency sign") << "12,50 \u20AC" << true << 12.5 << true;
        QTest::newRow("unicode minus") << "\u22123" << false << 0.0 << false;
        QTest::newRow("lone sign") << "-" << false << 0.0 << false;
        QTest::newRow("lone point") << "." << false << 0.0 << false;
        QTest::newRow("infinity word") << "Infinity" << false << 0.0 << false;
        QTest::newRow("nan word") << "NaN" << false << 0.0 << false;
        QTest::newRow("hex") << "0x10" << false << 0.0 << false;
        QTest::newRow("overflow to infinity") << "1e400" << false << 0.0 << false;
        QTest::newRow("bare exponent") << "e5" << false << 0.0 << false;
    }
    void read()
    {
        QFETCH(QString, text);
        QFETCH(bool, readable);
        QFETCH(double, value);
        QFETCH(bool, accepted);
        const tesmor::TypedAmount typed(text);
        const auto v = typed.value();
        QCOMPARE(v.has_value(), readable);
        if (readable)
            QVERIFY2(std::abs(*v - value) < 1e-12, qPrintable(QString::number(*v)));
        const auto a = typed.positive();
        QCOMPARE(a.has_value(), accepted);
        if (accepted)
            QCOMPARE(*a, *v);
    }

    // A typed amount as a field holds it: what it shows is what was typed,
    // byte for byte (blanks, marks, a text that is no amount), and what it
    // hands out is read by the one rule: the amount, a count (no decimal
    // mark) or nothing, and a blank text is told from an unreadable one.
    // "-" for nothing.
    void typedAmount_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("count");
        QTest::addColumn<bool>("blank");
        QTest::newRow("whole") << "12" << "12" << "12" << false;
        QTest::newRow("decimal comma") << "12,5" << "12.5" << "-" << false;
        QTest::newRow("decimal point") << "12.5" << "12.5" << "-" << false;
        QTest::newRow("grouped with a decimal comma") << "1.234,50" << "1234.5" << "-" << false;
        QTest::newRow("point before three digits groups") << "1.234" << "1234" << "1234" << false;
        QTest::newRow("a whole count with a decimal mark") << "2,0" << "2" << "-" << false;
        QTest::newRow("blanks kept around") << "  7 " << "7" << "7" << false;
        QTest::newRow("signed") << "-3" << "-3" << "-3" << false;
        QTest::newRow("currency") << "4,20 \u20ac" << "4.2" << "-" << false;
        QTest::newRow("the last count a double holds") << "9.007.199.254.740.991" << "9.00719925474e+15"
                                                        << "9007199254740991" << false;
        QTest::newRow("beyond whole doubles") << "9.007.199.254.740.993" << "9.00719925474e+15" << "-" << false;
        QTest::newRow("letters") << "abc" << "-" << "-" << false;
        QTest::newRow("half typed") << "12," << "12" << "-" << false;
        QTest::newRow("exponent") << "1e3" << "-" << "-" << false;
        QTest::newRow("empty") << "" << "-" << "-" << true;
        QTest::newRow("only blanks") << " \u00a0\t" << "-" << "-" << true;
    }
    void typedAmount()
    {
        QFETCH(QString, text);
        QFETCH(bool, blank);
        const auto shown = [](auto v) { return v ? QString::number(double(*v), 'g', 12) : QStringLiteral("-"); };
        const tesmor::TypedAmount typed(text);
        QTEST(shown(typed.value()), "amount");
        const std::optional<qint64> count = typed.wholeCount();
        QTEST(count ? QString::number(*count) : QStringLiteral("-"), "count");
        QCOMPARE(typed.isBlank(), blank);
        QCOMPARE(typed.shown().isBlank(), blank);
        // The text round trips unchanged: into a field, out of a copy, and
        // through the field's text back into an amount that reads the same.
        Field field;
        typed.shown().showIn(&field);
        QCOMPARE(field.shown, text);
        QVERIFY(typed.shown() == text);
        const tesmor::TypedAmount copy = typed;
        QVERIFY(copy.shown() == text);
        const tesmor::TypedAmount loaded(field.text());
        QVERIFY(loaded == typed);
        QTEST(shown(loaded.value()), "amount");
        // A field that shows the text already is left alone (its cursor stays).
        const int sets = field.sets;
        typed.shown().showIn(&field);
        QCOMPARE(field.sets, sets);
        // A message names the text trimmed and quoted.
        QCOMPARE(typed.shown().quoted(), QString::fromUtf8("\u201E%1\u201C").arg(tesmor::trim(text)));
        QVERIFY(typed.shown().trimmed() == tesmor::trim(text));
        // Another text is another amount, even when it reads the same.
        QVERIFY(!(tesmor::TypedAmount(text + u' ') == typed));
    }
    void aBlankAmountShowsNothing()
    {
        const tesmor::TypedAmount none;
        QVERIFY(none.isBlank());
        QVERIFY(none.shown() == QString());
        QVERIFY(!none.value() && !none.wholeCount() && !none.positive());
        QVERIFY(!none.askedPrice().value && !none.askedPrice().twoWays);
    }

    // One price text through the ways the program reads prices: a file's
    // cell (the loose rule of the imports: labels, the daily-sales
    // workbook), a price typed into a dialog (refused when it reads two
    // ways), a number cell of the document reader (whose own texts group
    // with points), an amount typed into a field that cannot ask back (the
    // offer editor, the item dialogs, totals, quantities, sizes) and a daily
    // takings cell as it is stored and as the live total reads it while
    // typing. "-" for nothing, "two ways" for a refusal of that kind.
    void prices_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("takings");
        QTest::newRow("grouped Croatian") << "1.457,10" << "1457.1" << "1457.1" << "1457.1" << "1457.1" << "1457.10";
        QTest::newRow("grouped with points") << "1,457.10" << "1457.1" << "1457.1" << "1457.1" << "1457.1" << "1457.10";
        QTest::newRow("decimal comma") << "12,5" << "12.5" << "12.5" << "12.5" << "12.5" << "12.50";
        QTest::newRow("point before two digits") << "12.50" << "12.5" << "12.5" << "12.5" << "12.5" << "12.50";
        QTest::newRow("point before one digit") << "12.5" << "12.5" << "12.5" << "12.5" << "12.5" << "12.50";
        QTest::newRow("point before three digits") << "1.234" << "1.234" << "two ways" << "1234" << "1234" << "1234.00";
        QTest::newRow("zero before the point") << "0.125" << "0.125" << "0.125" << "0.125" << "0.125" << "0.13";
        QTest::newRow("points between threes") << "1.234.567" << "-" << "1234567" << "1234567" << "1234567" << "1234567.00";
        QTest::newRow("commas between threes") << "1,234,567" << "-" << "1234567" << "1234567" << "1234567" << "1234567.00";
        QTest::newRow("no-break spaces and euro") << "1\u00a0457,10\u00a0\u20ac" << "1457.1" << "1457.1" << "1457.1"
                                                   << "1457.1" << "1457.10";
        QTest::newRow("blanks inside") << " 1 457,10 " << "1457.1" << "1457.1" << "1457.1" << "1457.1" << "1457.10";
        QTest::newRow("negative") << "-3,5" << "-3.5" << "-3.5" << "-3.5" << "-3.5" << "-3.50";
        QTest::newRow("trailing point") << "12." << "12" << "12" << "12" << "12" << "12.00";
        QTest::newRow("blank") << "  " << "0" << "-" << "-" << "-" << "";
        QTest::newRow("euro alone") << "\u20ac" << "-" << "-" << "-" << "-" << "";
        QTest::newRow("letters") << "abc" << "-" << "-" << "-" << "-" << "";
        QTest::newRow("the currency's name after") << "12,50 EUR" << "-" << "12.5" << "12.5" << "12.5" << "12.50";
        QTest::newRow("the currency's name before") << "eur 4,20" << "-" << "4.2" << "4.2" << "4.2" << "4.20";
        QTest::newRow("the name stuck to the number") << "4,20EUR" << "-" << "4.2" << "4.2" << "4.2" << "4.20";
        QTest::newRow("another currency") << "12 kn" << "-" << "-" << "-" << "-" << "";
        QTest::newRow("the name alone") << "EUR" << "-" << "-" << "-" << "-" << "";
        QTest::newRow("the name inside") << "4EUR20" << "-" << "-" << "-" << "-" << "";
        QTest::newRow("groups out of place") << "1.2.3" << "-" << "-" << "-" << "-" << "";
        QTest::newRow("comma inside the decimals") << "1.234,5,6" << "-" << "-" << "-" << "-" << "";
        QTest::newRow("not a number word") << "nan" << "-" << "-" << "-" << "-" << "";
    }
    void prices()
    {
        QFETCH(QString, text);
        const auto shown = [](std::optional<double> v) { return v ? QString::number(*v, 'g', 12) : QStringLiteral("-"); };
        QTEST(shown(tesmor::parseLooseNumber(text)), "file");
        const tesmor::TypedPrice typed = tesmor::readTypedPrice(text, tesmor::PointBeforeThree::refused);
        QTEST(typed.twoWays ? QStringLiteral("two ways") : shown(typed.value), "typed");
        const tesmor::TypedPrice cell = tesmor::readTypedPrice(text, tesmor::PointBeforeThree::grouping);
        QVERIFY(!cell.twoWays);
        QTEST(shown(cell.value), "cell");
        QTEST(shown(tesmor::TypedAmount(text).value()), "amount");
        // A dialog that can ask back reads as the refusing rule does.
        const tesmor::TypedPrice asked = tesmor::TypedAmount(text).askedPrice();
        QCOMPARE(asked.twoWays, typed.twoWays);
        QCOMPARE(asked.value, typed.value);
        // The stored cell and the total shown while it is typed agree.
        QFETCH(QString, takings);
        QCOMPARE(tesmor::normalizeMoneyToStorage(text), takings);
        const double live = tesmor::parseMoneyLoose(text);
        QCOMPARE(takings.isEmpty() ? QString::number(live) : QString::number(live, 'f', 2),
                 takings.isEmpty() ? QStringLiteral("0") : takings);
    }
};

QTEST_GUILESS_MAIN(TstTypedAmount)
#include "tst_typed_amount.moc"
