/*
 * Qt Test cases that pin down how the json helpers read loosely typed JSON values, write values
 * back, judge success flags and pull error texts from server answers. Most tests come in pairs: a
 * slot ending in _data fills a table, and the slot of the same name runs once per row, parses the
 * "json" cell and compares what each reader returns with the other cells. Expected results are
 * mostly kept as text, so one column can hold a number, "-" for no value or "throws" for an
 * exception. Rows share no state, but the cells of a row must follow the order and types of the
 * addColumn calls. Readers with similar names differ on purpose in edge cases, so a change to one
 * of them should show up in its own column.
 */
#include "utils/json_strict.h"
#include "utils/json_utils.h"
#include "utils/reader_error.h"

#include <QList>
#include <QTest>
#include <cmath>
#include <type_traits>
#include <vector>

using namespace tesmor;

// Qt Test finds the private slots through the meta-object and runs them as tests, pairing each
// slot with its _data partner by name. Renaming one half of a pair therefore cuts the test off
// from its table.
class TstJsonUtils : public QObject
{
    Q_OBJECT
private slots:
    // Plain string literals streamed into a row are stored as QString, decoded as UTF-8, which is
    // why numbers are quoted here and the columns are declared as QString.
    void readers_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("asInt");    // "-" for nothing
        QTest::addColumn<QString>("asDouble"); // "-" for nothing
        QTest::addColumn<QString>("asBool");   // "-" for nothing
        QTest::newRow("int") << "7" << "7" << "7" << "7" << "true";
        // text() gives "3" for the real 3.0, whereas literalText() in namedVariants must give
        // "3.0" for the same input.
        QTest::newRow("real keeps point") << "3.0" << "3" << "3" << "3" << "true";
        // Cutting toward zero turns -7.9 into -7; rounding down would give -8.
        QTest::newRow("real cut toward zero") << "-7.9" << "-7.9" << "-7" << "-7.9" << "true";
        // The blanks stay in text() but do not stop the number readers. boolOpt() gives nothing
        // for the text 12, although the number 7 above counts as true.
        QTest::newRow("numeric text") << "\" 12 \"" << " 12 " << "12" << "12" << "-";
        QTest::newRow("real text to int") << "\"7.9\"" << "7.9" << "7" << "7.9" << "-";
        QTest::newRow("comma text is no number") << "\"7,5\"" << "7,5" << "-" << "-" << "-";
        QTest::newRow("garbage") << "\"x1\"" << "x1" << "-" << "-" << "-";
        // Null has an empty text yet no number and no boolean, so text() alone cannot tell null
        // from an object, which also gives an empty text.
        QTest::newRow("null") << "null" << "" << "-" << "-" << "-";
        QTest::newRow("bool") << "true" << "true" << "-" << "-" << "true";
        QTest::newRow("text da") << "\"DA\"" << "DA" << "-" << "-" << "true";
        QTest::newRow("zero") << "0" << "0" << "0" << "0" << "false";
        QTest::newRow("object") << "{\"a\":1}" << "" << "-" << "-" << "-";
        // 1e300 lies far beyond a 64-bit integer, so intOpt() must give nothing instead of a
        // clamped or wrapped value, while the double stays usable.
        QTest::newRow("huge real") << "1e300" << "1e+300" << "-" << "1e+300" << "true";
        // The value is 2^64 - 1, above the signed limit of 9223372036854775807. The text keeps all
        // its digits, the integer reader gives nothing, and the double appears with six
        // significant digits.
        QTest::newRow("unsigned beyond the 64-bit range")
            << "18446744073709551615" << "18446744073709551615" << "-" << "1.84467e+19" << "true";
    }
    void readers()
    {
        QFETCH(QString, json);
        QFETCH(QString, text);
        QFETCH(QString, asInt);
        QFETCH(QString, asDouble);
        QFETCH(QString, asBool);
        // The parse result is dereferenced without a check, so each "json" cell must be valid
        // JSON. Broken input is tested in orderAndRealsSurviveARoundTrip().
        const Json v = *json::parse(json);
        QCOMPARE(json::text(v), text);
        const auto i = json::intOpt(v);
        QCOMPARE(i ? QString::number(*i) : QStringLiteral("-"), asInt);
        const auto d = json::doubleOpt(v);
        // QString::number() prints a double with six significant digits by default, so expected
        // cells must be written that way, as in 1.84467e+19, and differences beyond the sixth
        // digit do not show.
        QCOMPARE(d ? QString::number(*d) : QStringLiteral("-"), asDouble);
        const auto b = json::boolOpt(v);
        QCOMPARE(b ? QString::fromLatin1(*b ? "true" : "false") : QStringLiteral("-"), asBool);
    }

    // With the second argument set, a single decimal comma is read as a point, so "12,5" gives
    // 12.5. Text holding both a point and a comma gives nothing, as there is no guess whether the
    // point groups thousands.
    void commaDecimalVariant()
    {
        QCOMPARE(json::doubleOpt(Json("12,5"), true), std::optional<double>(12.5));
        QCOMPARE(json::doubleOpt(Json("1.234,5"), true), std::nullopt);
    }

    // The named variants that records read through, side by side on the same
    // values ("-" for nothing; roundedInt's fallback is 7).
    void namedVariants_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("literal");
        QTest::addColumn<QString>("intFromText");
        QTest::addColumn<QString>("decimalFromText");
        QTest::addColumn<QString>("trimmedText");
        // roundedInt() is called with 7 as fallback, so a 7 in this column means that the value
        // did not read as a whole number.
        QTest::addColumn<QString>("roundedInt");
        // The strict members of the offers API, read from {"k": value}:
        // a number (7 when null) or an integer (none when null), else throws.
        QTest::addColumn<QString>("strictNumber");
        QTest::addColumn<QString>("strictInt");
        QTest::newRow("int") << "3" << "3" << "3" << "3" << "3" << "3" << "3" << "3";
        // The value is whole, but intFromText() gives nothing, in line with the literal text
        // "3.0", and strictIntOrNull() refuses a real whatever its value.
        QTest::newRow("real written whole") << "3.0" << "3.0" << "-" << "3" << "3" << "3" << "3" << "throws";
        QTest::newRow("exponent real") << "1e2" << "100.0" << "-" << "100" << "100" << "100" << "100" << "throws";
        // Halves round away from zero: 2.5 gives 3 and, in the next row, -2.5 gives -3. Cutting
        // would give 2 and -2, and rounding half up would give -2 for the negative one.
        QTest::newRow("half rounds away") << "2.5" << "2.5" << "-" << "2.5" << "2.5" << "3" << "2.5" << "throws";
        QTest::newRow("negative half") << "-2.5" << "-2.5" << "-" << "-2.5" << "-2.5" << "-3" << "-2.5" << "throws";
        // 3000000000 does not fit a 32-bit int, so roundedInt() must stop at 2147483647 instead of
        // wrapping to a negative number. The other readers keep the full value.
        QTest::newRow("beyond int") << "3000000000" << "3000000000" << "3000000000" << "3000000000" << "3000000000"
                                    << "2147483647" << "3000000000" << "3000000000";
        // The lenient readers accept digits inside a text, but the strict ones throw because the
        // member is a string, however numeric it looks.
        QTest::newRow("numeric text") << "\"12\"" << "12" << "12" << "12" << "12" << "12" << "throws" << "throws";
        QTest::newRow("blanks around") << "\" 12\u00a0\"" << " 12\u00a0" << "12" << "12" << "12" << "12" << "throws" << "throws";
        // As a text, 3.0 is a decimal but not an integer, so roundedInt() falls back to 7,
        // although the number 3.0 above gives 3.
        QTest::newRow("real text") << "\"3.0\"" << "3.0" << "-" << "3" << "3.0" << "7" << "throws" << "throws";
        QTest::newRow("exponent text") << "\"1e2\"" << "1e2" << "-" << "100" << "1e2" << "7" << "throws" << "throws";
        QTest::newRow("decimal comma") << "\"2,5\"" << "2,5" << "-" << "-" << "2,5" << "7" << "throws" << "throws";
        QTest::newRow("blank text") << "\"  \"" << "  " << "-" << "-" << "-" << "7" << "throws" << "throws";
        // For the strict readers null means absent, not a wrong kind: strictNumber() returns its
        // fallback and strictIntOrNull() returns nothing, and neither throws.
        QTest::newRow("null") << "null" << "" << "-" << "-" << "-" << "7" << "7" << "-";
        QTest::newRow("bool") << "true" << "true" << "-" << "-" << "true" << "7" << "throws" << "throws";
        // trimmedTextOpt() returns an object or a list as compact JSON, so the blank after the
        // colon is gone, whereas literalText() gives an empty text for both.
        QTest::newRow("object") << "{\"a\": 1}" << "" << "-" << "-" << "{\"a\":1}" << "7" << "throws" << "throws";
        QTest::newRow("array") << "[1]" << "" << "-" << "-" << "[1]" << "7" << "throws" << "throws";
    }
    void namedVariants()
    {
        QFETCH(QString, json);
        QFETCH(QString, literal);
        QFETCH(QString, intFromText);
        QFETCH(QString, decimalFromText);
        QFETCH(QString, trimmedText);
        QFETCH(QString, roundedInt);
        const Json v = *json::parse(json);
        // One generic lambda prints optionals of text, integers and reals. decay_t strips the
        // const reference that dereferencing yields, so that the type comparisons below can match.
        const auto shown = [](const auto &opt) {
            if (!opt)
                return QStringLiteral("-");
            using T = std::decay_t<decltype(*opt)>;
            // The branches must be if constexpr: an ordinary if would also compile
            // QString::number() for a QString, which does not build. Twelve digits let 3000000000
            // print in full, where the default six would give 3e+09.
            if constexpr (std::is_same_v<T, QString>)
                return *opt;
            else if constexpr (std::is_integral_v<T>)
                return QString::number(*opt);
            else
                return QString::number(*opt, 'g', 12);
        };
        QCOMPARE(json::literalText(v), literal);
        QCOMPARE(shown(json::intFromText(v)), intFromText);
        // The variant with a fallback must agree with the optional one, so "-" in the table stands
        // for the fallback -1 here. A row whose real value is -1 could not be told from a failed
        // read.
        QCOMPARE(json::toIntFromText(v, -1), intFromText == u"-" ? -1 : intFromText.toLongLong());
        QCOMPARE(shown(json::decimalFromText(v)), decimalFromText);
        QCOMPARE(json::toDecimalFromText(v, -1), decimalFromText == u"-" ? -1 : decimalFromText.toDouble());
        QCOMPARE(shown(json::trimmedTextOpt(v)), trimmedText);
        QCOMPARE(QString::number(json::roundedInt(v, 7)), roundedInt);
        QFETCH(QString, strictNumber);
        QFETCH(QString, strictInt);
        // Wraps the value as the single member "k", since the strict readers take an object and a
        // key instead of a bare value.
        const Json obj{{"k", v}};
        // Turns a ReaderError into the text "throws" so that it can be compared like a value.
        // Other exceptions are not caught, so they do not pass for a refusal. Both return paths
        // must have the same type, so the callables passed in have to return QString.
        auto strict = [&](auto read) {
            try {
                return read();
            } catch (const tesmor::ReaderError &) {
                return QStringLiteral("throws");
            }
        };
        QCOMPARE(strict([&] { return QString::number(json::strictNumber(obj, "k", 7), 'g', 12); }), strictNumber);
        QCOMPARE(strict([&] { return shown(json::strictIntOrNull(obj, "k")); }), strictInt);
    }

    // Synonym keys: only a missing or null value moves on to the next key;
    // for numbers, a value that does not read moves on too.
    void synonyms_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("firstOf");     // of "a", "b"
        QTest::addColumn<QString>("firstNumber"); // of "a", "b"
        QTest::newRow("first wins") << "{\"a\": 1, \"b\": 2}" << "1" << "1";
        QTest::newRow("null moves on") << "{\"a\": null, \"b\": 2}" << "2" << "2";
        // firstOf() hands back the member unchanged, still a text, while firstNumber() reads the
        // number inside it.
        QTest::newRow("missing moves on") << "{\"b\": \"2.5\"}" << "\"2.5\"" << "2.5";
        // The two searches part here: "x" is present and not null, so firstOf() stops at "a",
        // while firstNumber() cannot read it and goes on to the 5 in "b".
        QTest::newRow("text that is no number") << "{\"a\": \"x\", \"b\": 5}" << "\"x\"" << "5";
        // An empty text counts as present for firstOf(), so it is returned in place of a later
        // key. For firstNumber() it does not read, and the null in "b" leaves nothing.
        QTest::newRow("empty text") << "{\"a\": \"\", \"b\": null}" << "\"\"" << "-";
        QTest::newRow("neither") << "{\"c\": 1, \"\": 4}" << "null" << "-";
        // A list has no members to look up, which gives null or nothing and not an error.
        QTest::newRow("not an object") << "[1, 2]" << "null" << "-";
    }
    void synonyms()
    {
        QFETCH(QString, json);
        QFETCH(QString, firstOf);
        QFETCH(QString, firstNumber);
        const Json v = *json::parse(json);
        // Comparing dumped JSON keeps the kind visible: a text appears in quotes, a number without
        // them, and a search that finds nothing appears as null.
        QCOMPARE(json::dumpText(json::firstOf(v, {"a", "b"})), firstOf);
        const auto n = json::firstNumber(v, {"a", "b"});
        QCOMPARE(n ? QString::number(*n) : QStringLiteral("-"), firstNumber);
    }

    // Checks how lists are filtered down to their objects, then how optional values are written as
    // JSON.
    void objectsAndWriters()
    {
        const auto readA = [](const Json &o) { return json::toInt(json::at(o, "a")); };
        const Json mixed = *json::parse(QByteArray(R"([{"a": 1}, 2, "x", null, {"a": 3}, {}])"));
        // Entries that are not objects are skipped without an error, so 2, "x" and null leave no
        // trace. The empty object is still read and gives 0, because toInt() has no "a" to read.
        // The outer parentheses keep the commas of the list from splitting the macro's arguments.
        QCOMPARE(json::objectsOf<QList<qint64>>(mixed, readA), (QList<qint64>{1, 3, 0}));
        // A lone object is not treated as a list of one, even though it has the member that the
        // callback reads.
        QCOMPARE(json::objectsOf<std::vector<qint64>>(Json::object({{"a", 1}}), readA), std::vector<qint64>{});
        QCOMPARE(json::objectsOf<std::vector<qint64>>(Json(), readA), std::vector<qint64>{});

        QCOMPARE(json::dump(json::textOrNull(QStringLiteral("č"))), QByteArray("\"č\""));
        QCOMPARE(json::dump(json::textOrNull(std::nullopt)), QByteArray("null"));
        // A whole real must keep its point when written, so that it reads back as a real and not
        // as an integer.
        QCOMPARE(json::dump(json::numberOrNull(3.0)), QByteArray("3.0"));
        // JSON has no NaN, so the writer puts 0.0 in its place. Null is kept for a missing value,
        // as in the next check.
        QCOMPARE(json::dump(json::numberOrNull(std::nan(""))), QByteArray("0.0"));
        QCOMPARE(json::dump(json::numberOrNull(std::nullopt)), QByteArray("null"));
        QCOMPARE(json::dump(json::intOrNull(qint64(3))), QByteArray("3"));
        QCOMPARE(json::dump(json::intOrNull(std::nullopt)), QByteArray("null"));
    }

    // The loose success test takes true, the number 1 and the text "1". The text "true" and the
    // number 2 do not count, so this is not a general truth test, and an answer that is not an
    // object counts as failed.
    void okLoose_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("ok");
        QTest::newRow("true") << "{\"ok\":true}" << true;
        QTest::newRow("1") << "{\"ok\":1}" << true;
        QTest::newRow("\"1\"") << "{\"ok\":\"1\"}" << true;
        QTest::newRow("\"true\"") << "{\"ok\":\"true\"}" << false;
        QTest::newRow("2") << "{\"ok\":2}" << false;
        QTest::newRow("false") << "{\"ok\":false}" << false;
        QTest::newRow("missing") << "{}" << false;
        QTest::newRow("not an object") << "[1]" << false;
    }
    void okLoose()
    {
        QFETCH(QString, json);
        QFETCH(bool, ok);
        QCOMPARE(json::okLoose(*json::parse(json)), ok);
    }

    // The keys stand in non-alphabetical order on purpose: a parser that sorts them would move "a"
    // before "z". The real has to keep its point and the letter č must come out as UTF-8, not as
    // an escape.
    void orderAndRealsSurviveARoundTrip()
    {
        const QByteArray in = "{\"z\":1,\"a\":3.0,\"m\":\"č\"}";
        QCOMPARE(json::dump(*json::parse(in)), in);
        // Input that breaks off midway must give an empty result and not an exception, so callers
        // have to test the result before they dereference it.
        QVERIFY(!json::parse(QByteArray("{\"a\":")));
    }

    // The stock and goods-receipt readers ("-" for nothing).
    void stockReaders_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("whole");      // wholeNumberOpt
        QTest::addColumn<QString>("decimal");    // decimalNumberOpt
        QTest::addColumn<QString>("commaPoint"); // decimalNumberOpt(commaAsPoint)
        QTest::addColumn<bool>("one");
        QTest::addColumn<bool>("nonZero");
        QTest::newRow("int") << "7" << "7" << "7" << "7" << false << true;
        QTest::newRow("one") << "1" << "1" << "1" << "1" << true << true;
        // The flags go by the integer part: 1.7 is cut to 1, so flagOne() holds. In the next row
        // 0.5 is cut to 0 and both flags are false, although the value itself is not zero.
        QTest::newRow("real 1.7 cut") << "1.7" << "1" << "1.7" << "1.7" << true << true;
        QTest::newRow("real 0.5") << "0.5" << "0" << "0.5" << "0.5" << false << false;
        QTest::newRow("negative real cut toward zero") << "-7.9" << "-7" << "-7.9" << "-7.9" << false << true;
        QTest::newRow("number 12.0") << "12.0" << "12" << "12" << "12" << false << true;
        // The kind matters as well as the value: the number 12.0 above reads as 12, but the same
        // digits as a text are refused by wholeNumberOpt().
        QTest::newRow("text 12.0 is no whole number") << "\"12.0\"" << "-" << "12" << "12" << false << false;
        // Blanks and a plus sign are allowed in a whole-number text. flagNonZero() is still false,
        // since a numeric text such as this does not count as a nonzero number.
        QTest::newRow("text with blanks and sign") << "\" +12 \"" << "12" << "12" << "12" << false << false;
        QTest::newRow("text comma") << "\"12,5\"" << "-" << "-" << "12.5" << false << false;
        QTest::newRow("text grouped comma") << "\"1.234,5\"" << "-" << "-" << "-" << false << false;
        QTest::newRow("text exponent") << "\"1e2\"" << "-" << "100" << "100" << false << false;
        // Common conversions such as C's strtod accept nan, inf and hexadecimal text, so these
        // three rows make sure that the readers turn them down.
        QTest::newRow("text nan") << "\"nan\"" << "-" << "-" << "-" << false << false;
        QTest::newRow("text inf") << "\"inf\"" << "-" << "-" << "-" << false << false;
        QTest::newRow("text hex") << "\"0x10\"" << "-" << "-" << "-" << false << false;
        // Too many digits for 64 bits give no whole number instead of the nearest limit, while the
        // decimal readers return the rounded double.
        QTest::newRow("text beyond 64 bits") << "\"99999999999999999999\"" << "-" << "1e+20" << "1e+20" << false
                                             << false;
        // flagNonZero() must not lean on wholeNumberOpt(): the whole number is out of range, yet
        // the value is plainly not zero.
        QTest::newRow("real beyond 64 bits") << "1e20" << "-" << "1e+20" << "1e+20" << false << true;
        QTest::newRow("unsigned beyond 64 bits") << "18446744073709551615" << "-" << "1.84467e+19" << "1.84467e+19"
                                                 << false << true;
        QTest::newRow("blank text") << "\"  \"" << "-" << "-" << "-" << false << false;
        QTest::newRow("null") << "null" << "-" << "-" << "-" << false << false;
        // Booleans are not numbers to these readers, so true does not become 1, while both flags
        // accept it.
        QTest::newRow("true") << "true" << "-" << "-" << "-" << true << true;
        QTest::newRow("false") << "false" << "-" << "-" << "-" << false << false;
        // The flags trim a text and ignore its case before they compare it, so "Yes " counts for
        // both.
        QTest::newRow("text Yes with blank") << "\"Yes \"" << "-" << "-" << "-" << true << true;
        QTest::newRow("text 0") << "\"0\"" << "0" << "0" << "0" << false << false;
        QTest::newRow("text no") << "\"no\"" << "-" << "-" << "-" << false << false;
        QTest::newRow("object") << "{\"a\":1}" << "-" << "-" << "-" << false << false;
        QTest::newRow("array of one") << "[3]" << "-" << "-" << "-" << false << false;
    }
    void stockReaders()
    {
        QFETCH(QString, json);
        QFETCH(QString, whole);
        QFETCH(QString, decimal);
        QFETCH(QString, commaPoint);
        QFETCH(bool, one);
        QFETCH(bool, nonZero);
        const Json v = *json::parse(json);
        auto show = [](auto o) { return o ? QString::number(*o) : QStringLiteral("-"); };
        QCOMPARE(show(json::wholeNumberOpt(v)), whole);
        QCOMPARE(show(json::decimalNumberOpt(v)), decimal);
        QCOMPARE(show(json::decimalNumberOpt(v, true)), commaPoint);
        // Needs no column of its own: the fallback form has to equal the optional form with 5 put
        // in for nothing.
        QCOMPARE(json::wholeNumber(v, 5), json::wholeNumberOpt(v).value_or(5));
        QCOMPARE(json::flagOne(v), one);
        QCOMPARE(json::flagNonZero(v), nonZero);
    }

    // The document reader's lenient numbers and strict members ("-" for
    // nothing; "throws" when the member's kind fails the answer).
    void docReaders_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("cutInt");  // wholeOrCutDecimalOpt
        QTest::addColumn<QString>("decimal"); // decimalCommaOpt
        QTest::addColumn<QString>("text");    // strictTextOrNull of {"k": value}
        QTest::newRow("int") << "12" << "12" << "12" << "throws";
        QTest::newRow("real cut") << "-12.9" << "-12" << "-12.9" << "throws";
        // A decimal inside a text is cut here, so 12.9 gives 12, whereas wholeNumberOpt() refuses
        // even the text 12.0.
        QTest::newRow("text real cut") << "\"12.9\"" << "12" << "12.9" << "12.9";
        QTest::newRow("text comma real") << "\" 12,9 \"" << "12" << "12.9" << " 12,9 ";
        // A fraction below one is cut to a real 0, which must stay distinct from "-", the sign
        // that nothing could be read.
        QTest::newRow("text comma fraction") << "\"0,87\"" << "0" << "0.87" << "0,87";
        // No-break blanks are dropped for the number readers, but strictTextOrNull() must return
        // the text with both of them still in place.
        QTest::newRow("no-break blanks trimmed") << "\"\u00a07\u00a0\"" << "7" << "7" << "\u00a07\u00a0";
        QTest::newRow("grouped comma") << "\"1.234,5\"" << "-" << "-" << "1.234,5";
        QTest::newRow("blank text") << "\" \"" << "-" << "-" << " ";
        QTest::newRow("nan text") << "\"nan\"" << "-" << "-" << "nan";
        QTest::newRow("true") << "true" << "-" << "-" << "throws";
        QTest::newRow("null") << "null" << "-" << "-" << "-";
        QTest::newRow("object") << "{}" << "-" << "-" << "throws";
    }
    void docReaders()
    {
        QFETCH(QString, json);
        QFETCH(QString, cutInt);
        QFETCH(QString, decimal);
        QFETCH(QString, text);
        const Json v = *json::parse(json);
        auto show = [](auto o) { return o ? QString::number(*o) : QStringLiteral("-"); };
        QCOMPARE(show(json::wholeOrCutDecimalOpt(v)), cutInt);
        QCOMPARE(show(json::decimalCommaOpt(v)), decimal);
        const Json obj{{"k", v}};
        QString got;
        // Three outcomes are kept apart: a text is returned as it is, null gives "-", and a member
        // of another kind throws.
        try {
            got = json::strictTextOrNull(obj, "k").value_or(QStringLiteral("-"));
        } catch (const ReaderError &) {
            got = QStringLiteral("throws");
        }
        QCOMPARE(got, text);
        // Objects and lists: present, missing or null, or a wrong kind.
        QCOMPARE(json::strictObjectOrNull(Json{{"k", Json::object()}}, "k") != nullptr, true);
        // The object and list readers return a pointer, so a missing member is a null pointer that
        // callers must check before use. These checks do not depend on the row and simply repeat
        // for each one.
        QCOMPARE(json::strictArrayOrNull(Json::object(), "k"), nullptr);
        QVERIFY_THROWS_EXCEPTION(ReaderError, json::strictArrayOrNull(Json{{"k", "x"}}, "k"));
        // An empty list is still a list, so it must be refused and not taken for an empty object.
        QVERIFY_THROWS_EXCEPTION(ReaderError, json::strictObjectOrNull(Json{{"k", Json::array()}}, "k"));
    }

    // The dashboard's flag: "ok" is a true text, "yes" is not; numbers by
    // their integer part.
    void flagOk_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("flag");
        QTest::newRow("text OK with blank") << "\"OK \"" << true;
        QTest::newRow("text TRUE") << "\"TRUE\"" << true;
        QTest::newRow("text 1") << "\" 1\"" << true;
        // This flag does not take "yes", unlike flagNonZero() and flagOneDa(), so the readers
        // cannot be swapped for one another.
        QTest::newRow("text yes") << "\"yes\"" << false;
        // As a text only "1" among the digits tested counts, while the integer 2 below is true
        // because a number needs just a nonzero integer part.
        QTest::newRow("text 2") << "\"2\"" << false;
        QTest::newRow("real 0.4") << "0.4" << false;
        // -1.5 is cut to -1, which is not zero and so counts as true, whereas 0.4 above is cut to
        // 0.
        QTest::newRow("real -1.5") << "-1.5" << true;
        QTest::newRow("integer 2") << "2" << true;
        QTest::newRow("true") << "true" << true;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("null") << "null" << false;
        // The reader judges the value itself and does not look inside an object for an "ok"
        // member, which is what okLoose() does.
        QTest::newRow("object") << "{\"ok\":true}" << false;
    }
    void flagOk()
    {
        QFETCH(QString, json);
        QFETCH(bool, flag);
        QCOMPARE(json::flagOk(*json::parse(json)), flag);
    }

    // The service forms' flag: flagOne's rules plus the text "da".
    void flagOneDa_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("flag");
        QTest::newRow("true") << "true" << true;
        QTest::newRow("integer 1") << "1" << true;
        QTest::newRow("real 1.0") << "1.0" << true;
        QTest::newRow("text 1") << "\"1\"" << true;
        QTest::newRow("text DA") << "\"DA\"" << true;
        QTest::newRow("text yes") << "\"yes\"" << true;
        // Surrounding blanks and letter case do not matter, but the whole word has to match: "y"
        // alone is refused below.
        QTest::newRow("text True with blanks") << "\" True \"" << true;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("integer 0") << "0" << false;
        // A number has to be 1 here, so 2 is false, although flagOk() accepts it.
        QTest::newRow("integer 2") << "2" << false;
        QTest::newRow("text 0") << "\"0\"" << false;
        QTest::newRow("text ne") << "\"ne\"" << false;
        QTest::newRow("text y") << "\"y\"" << false;
        QTest::newRow("null") << "null" << false;
        QTest::newRow("object") << "{\"da\":1}" << false;
    }
    void flagOneDa()
    {
        QFETCH(QString, json);
        QFETCH(bool, flag);
        QCOMPARE(json::flagOneDa(*json::parse(json)), flag);
    }

    // The text comes from "error", then "message", then the caller's fallback, and the "detail"
    // inside "extra" is appended after a bullet.
    void envelopeErrorText_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("text");
        QTest::newRow("only ok false") << "{\"ok\":false}" << "Fetch failed";
        QTest::newRow("error") << "{\"error\":\"E\"}" << "E";
        QTest::newRow("message when error null") << "{\"error\":null,\"message\":\"M\"}" << "M";
        // An empty "error" is present and ends the search, so "message" is not used. A null one,
        // as in the row above, is passed over.
        QTest::newRow("empty error stays empty") << "{\"error\":\"\",\"message\":\"M\"}" << "";
        QTest::newRow("number error by its text") << "{\"error\":42}" << "42";
        // The two blanks after the bullet are intended: one belongs to the separator and the other
        // to the detail, which is added with its own blanks.
        QTest::newRow("detail appended untrimmed") << "{\"error\":\"E\",\"extra\":{\"detail\":\" D \"}}"
                                                   << "E •  D ";
        // A detail of nothing but blanks and tabs is dropped together with its bullet, so trimming
        // decides whether it is added but not how it looks.
        QTest::newRow("blank detail") << "{\"message\":\"M\",\"extra\":{\"detail\":\" \\t \"}}" << "M";
        QTest::newRow("null detail") << "{\"message\":\"M\",\"extra\":{\"detail\":null}}" << "M";
        QTest::newRow("extra as text") << "{\"error\":\"E\",\"extra\":\"D\"}" << "E";
        // The detail is added to the fallback as well, and a number is turned into its text.
        QTest::newRow("fallback with detail") << "{\"extra\":{\"detail\":7}}" << "Fetch failed • 7";
    }
    void envelopeErrorText()
    {
        QFETCH(QString, json);
        QFETCH(QString, text);
        QCOMPARE(json::envelopeErrorText(*json::parse(json), QStringLiteral("Fetch failed")), text);
    }

    // The strict shapes and the "unless null" readers, each reading {"k": value}
    // ("-" for nothing, "throws" when the answer fails, with the member's name).
    void strictShapes_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("strictText");
        QTest::addColumn<QString>("literalTextOpt");
        QTest::addColumn<QString>("object");  // objectOrEmpty, dumped
        QTest::addColumn<QString>("objects"); // strictObjectsOf, each entry's "a"
        QTest::addColumn<QString>("whole");   // strictWhole, fallback 7
        QTest::addColumn<QString>("wholeUnlessNull");
        QTest::addColumn<QString>("decimalUnlessNull");
        // wholeNumberUnlessNull() gives 0 for a value it cannot read and nothing for null alone.
        // 1.5 as a text is not whole, so it gives 0, while the decimal reader finds 1.5.
        QTest::newRow("text") << "\" 1.5 \"" << " 1.5 " << " 1.5 " << "throws" << "throws" << "throws" << "0"
                              << "1.5";
        QTest::newRow("empty text") << "\"\"" << "" << "" << "throws" << "throws" << "throws" << "0" << "0";
        QTest::newRow("integer") << "3" << "throws" << "3" << "throws" << "throws" << "3" << "3" << "3";
        // strictWhole() accepts a real and cuts it, so 3.0 gives 3 and -2.7 below gives -2, where
        // strictIntOrNull() throws on a real.
        QTest::newRow("real keeps its point") << "3.0" << "throws" << "3.0" << "throws" << "throws" << "3" << "3"
                                              << "3";
        QTest::newRow("negative real cut") << "-2.7" << "throws" << "-2.7" << "throws" << "throws" << "-2" << "-2"
                                           << "-2.7";
        QTest::newRow("null") << "null" << "-" << "-" << "{}" << "" << "7" << "-" << "-";
        // The word is not JSON but a marker that strictShapes() turns into an object without "k".
        // Its cells equal those of the null row, because both must read alike.
        QTest::newRow("missing") << "missing" << "-" << "-" << "{}" << "" << "7" << "-" << "-";
        QTest::newRow("bool") << "true" << "throws" << "true" << "throws" << "throws" << "throws" << "0" << "0";
        QTest::newRow("object") << "{\"a\":1}" << "throws" << "{\"a\":1}" << "{\"a\":1}" << "throws" << "throws"
                                << "0" << "0";
        QTest::newRow("list of objects") << "[{\"a\":1},{\"a\":\"x\"}]" << "throws" << "[{\"a\":1},{\"a\":\"x\"}]"
                                         << "throws" << "1,x" << "throws" << "0" << "0";
        // One entry that is not an object fails the whole list, unlike objectsOf(), which skips
        // such entries.
        QTest::newRow("list with a number") << "[{\"a\":1},2]" << "throws" << "[{\"a\":1},2]" << "throws"
                                            << "throws" << "throws" << "0" << "0";
        QTest::newRow("empty list") << "[]" << "throws" << "[]" << "throws" << "" << "throws" << "0" << "0";
    }
    void strictShapes()
    {
        QFETCH(QString, json);
        // The marker is tested before parsing, because parse() would find no JSON in it and the
        // dereference would have nothing to read.
        const Json obj = json == u"missing" ? Json::object() : Json{{"k", *json::parse(json)}};
        const auto shown = [](const auto &opt) {
            if (!opt)
                return QStringLiteral("-");
            if constexpr (std::is_same_v<std::decay_t<decltype(*opt)>, QString>)
                return *opt;
            else
                return QString::number(*opt);
        };
        const auto strict = [](auto read) {
            try {
                return read();
            } catch (const tesmor::ReaderError &e) {
                // The message has to name the member in quotes. If it does not, the message itself
                // is returned, so the comparison fails and shows the wording.
                return e.message().contains(u"\"k\"") ? QStringLiteral("throws") : e.message();
            }
        };
        // QTEST fetches the expected value from the named column by itself, so these columns need
        // no QFETCH, but the names must match those in the table.
        QTEST(strict([&] { return shown(json::strictTextOrNull(obj, "k")); }), "strictText");
        QTEST(shown(json::literalTextOpt(json::at(obj, "k"))), "literalTextOpt");
        QTEST(strict([&] { return json::dumpText(json::objectOrEmpty(obj, "k")); }), "object");
        QTEST(strict([&] {
                  // Joining the "a" of each entry shows in one text how many entries were read and
                  // in which order, as in "1,x".
                  const auto a = [](const Json &e) { return json::text(json::at(e, "a")); };
                  return json::strictObjectsOf<QStringList>(obj, "k", a).join(u',');
              }),
              "objects");
        QTEST(strict([&] { return QString::number(json::strictWhole(obj, "k", 7)); }), "whole");
        QTEST(shown(json::wholeNumberUnlessNull(json::at(obj, "k"))), "wholeUnlessNull");
        QTEST(shown(json::decimalNumberUnlessNull(json::at(obj, "k"))), "decimalUnlessNull");
    }

    // The envelopes: the boolean-true one (requireOkTrue, with "error" then
    // "msg"), the one that fails only on a refusal (acceptedOrThrow) and the
    // id of a created record. Each raises the caller's own exception type.
    void envelopes_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("okTrue");
        QTest::addColumn<QString>("requireOkTrue"); // "" when accepted
        QTest::addColumn<QString>("accepted");      // "" when accepted
        QTest::addColumn<QString>("newId");
        QTest::newRow("ok true with id") << R"({"ok":true,"data":{"id":"12"}})" << true << "" << "" << "12";
        // An id must be an integer or a text holding one. 12.0 is refused although its value is
        // whole.
        QTest::newRow("ok true, real id") << R"({"ok":true,"data":{"id":12.0}})" << true << "" << ""
                                          << "Server nije vratio ispravan id novog zapisa.";
        // A missing "ok" splits the two checks: requireOkTrue() demands a boolean true and fails
        // with F, while acceptedOrThrow() sees no refusal and lets the answer through.
        QTest::newRow("no ok, data a list") << R"({"data":[1]})" << false << "F" << ""
                                            << "Server nije vratio podatke novog zapisa.";
        QTest::newRow("ok as text") << R"({"ok":"true","error":"E"})" << false << "E" << "" << "Server nije vratio podatke novog zapisa.";
        QTest::newRow("ok 1") << R"({"ok":1})" << false << "F" << "" << "Server nije vratio podatke novog zapisa.";
        // 0 counts as a refusal for acceptedOrThrow(), which then finds "message". requireOkTrue()
        // is told to look at "error" and "msg", so it misses M and uses the fallback F.
        QTest::newRow("ok 0 with message") << R"({"ok":0,"message":"M"})" << false << "F" << "M"
                                           << "Server nije vratio podatke novog zapisa.";
        // The reverse of the row above: "msg" is among the keys given to requireOkTrue() but is
        // not read by acceptedOrThrow(), which falls back to F.
        QTest::newRow("refused, msg only") << R"({"ok":false,"msg":"poruka"})" << false << "poruka" << "F"
                                           << "Server nije vratio podatke novog zapisa.";
        QTest::newRow("refused, null error") << R"({"ok":false,"error":null,"msg":"m"})" << false << "m" << "F"
                                             << "Server nije vratio podatke novog zapisa.";
        // acceptedOrThrow() passes over an empty "error" and takes "message", whereas
        // envelopeErrorText() lets the empty one stand.
        QTest::newRow("refused, empty error") << R"({"ok":false,"error":"","message":"M"})" << false << "" << "M"
                                              << "Server nije vratio podatke novog zapisa.";
        QTest::newRow("refused, number error") << R"({"ok":false,"error":42})" << false << "42" << "42"
                                               << "Server nije vratio podatke novog zapisa.";
    }
    void envelopes()
    {
        // A local type unrelated to ReaderError shows that the templates throw the type they are
        // given, built from the error text.
        struct Refused
        {
            explicit Refused(QString t) : text(std::move(t)) {}
            QString text;
        };
        QFETCH(QString, json);
        const Json answer = *json::parse(json);
        // Runs the call and returns the text of the Refused it raised, or an empty text when it
        // returned normally. Exceptions of other types pass through.
        const auto failure = [](auto run) {
            try {
                run();
            } catch (const Refused &e) {
                return e.text;
            }
            return QString();
        };
        QTEST(json::okTrue(answer), "okTrue");
        QTEST(failure([&] { json::requireOkTrue<Refused>(answer, QStringLiteral("F"), {"error", "msg"}); }),
              "requireOkTrue");
        QTEST(failure([&] { (void)json::acceptedOrThrow<Refused>(answer, QStringLiteral("F")); }), "accepted");
        QString id;
        // The id is set inside the callable, so it stays empty when newIdOf() throws. The next
        // line then compares either the id or the error text with the same column.
        const QString failed = failure([&] { id = QString::number(json::newIdOf<Refused>(answer)); });
        QTEST(failed.isEmpty() ? id : failed, "newId");
    }
};

QTEST_GUILESS_MAIN(TstJsonUtils)
#include "tst_json_utils.moc"
