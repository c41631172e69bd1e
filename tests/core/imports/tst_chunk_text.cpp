// The pieces every upload chunk is written with give, byte for byte, the
// text the JSON library's dump gives for the same value: the chunks' bodies
// stay what the server has always been sent.
#include "core/imports/chunk_text.h"
#include "utils/json_utils.h"

#include <QRandomGenerator>
#include <QTest>
#include <cstring>
#include <limits>

namespace {

// The expected side of the comparisons: the same dump the rest of the program can call, not text
// typed in by hand.
QByteArray dumped(const Json &v) { return tesmor::json::dump(v); }

// The chunk_text functions append to the buffer they are given, so each call starts from an empty
// one and the result holds just this value's bytes.
QByteArray written(double v)
{
    QByteArray out;
    chunk_text::appendReal(out, v);
    return out;
}

QByteArray written(const QString &s)
{
    QByteArray out;
    chunk_text::appendString(out, s);
    return out;
}

} // namespace

class TstChunkText : public QObject
{
    Q_OBJECT

private slots:
    void realsAreWrittenAsTheLibraryWritesThem_data()
    {
        QTest::addColumn<double>("value");
        QTest::newRow("whole") << 2.0;
        QTest::newRow("zero") << 0.0;
        // Equal to 0.0 in a comparison, yet its sign bit differs, so a shortcut for zero could
        // lose the minus.
        QTest::newRow("negative zero") << -0.0;
        QTest::newRow("money") << 12.49;
        // The sum is 0.30000000000000004, which needs all 17 significant digits to read back as
        // the same double.
        QTest::newRow("a sum with binary noise") << 0.1 + 0.2;
        QTest::newRow("a round hundred thousand") << 100000.0;
        QTest::newRow("a million") << 1e6;
        QTest::newRow("the last plain power of ten") << 1e15;
        // Neighbouring powers of ten are listed at the large and the small end, so a change
        // between plain digits and an exponent at the wrong power would show.
        QTest::newRow("beyond it") << 1e16;
        QTest::newRow("large") << 1.2345678901234567e21;
        QTest::newRow("a ten-thousandth") << 0.0001;
        QTest::newRow("smaller") << 0.00001;
        QTest::newRow("tiny") << 1e-7;
        QTest::newRow("negative") << -3.5;
        QTest::newRow("the largest") << std::numeric_limits<double>::max();
        QTest::newRow("the smallest subnormal") << std::numeric_limits<double>::denorm_min();
    }
    void realsAreWrittenAsTheLibraryWritesThem()
    {
        QFETCH(double, value);
        QCOMPARE(written(value), dumped(Json(value)));
    }

    // Any double at all, over the whole range of exponents.
    void randomRealsToo()
    {
        // The fixed seed gives the same sequence in every run, so a failing value can be met
        // again.
        QRandomGenerator rng(20240305);
        for (int i = 0; i < 20000; ++i) {
            // Random bits rather than a random number in a range: the exponent bits vary evenly,
            // so very small and very large values come up as often as ordinary ones.
            const quint64 bits = rng.generate64();
            double v;
            std::memcpy(&v, &bits, sizeof v);
            // Bit patterns with all exponent bits set are infinities or NaN, about one in 2048.
            // They have their own rule, checked in the next test.
            if (!std::isfinite(v))
                continue;
            QCOMPARE(written(v), dumped(Json(v)));
        }
    }

    // Records keep non-finite numbers out (finiteOr); should one come, it is 0.0.
    void nonFiniteIsZero()
    {
        // The expected bytes are spelled out instead of taken from dumped(), since this is a rule
        // of the writer itself.
        QCOMPARE(written(std::numeric_limits<double>::quiet_NaN()), QByteArray("0.0"));
        QCOMPARE(written(-std::numeric_limits<double>::infinity()), QByteArray("0.0"));
    }

    void textsAreWrittenAsTheLibraryWritesThem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QStringLiteral("KAB-1 3x2,5 mm");
        // A null QString, which must still give a pair of quotes and not null.
        QTest::newRow("empty") << QString();
        QTest::newRow("Croatian letters") << QString::fromUtf8("Žarulja čćđšž ŠĐČĆŽ");
        QTest::newRow("quotes and backslashes") << QStringLiteral("a\"b\\c\\\"");
        // Covers 0x00 to 0x1F and 0x7F. The zero character comes first, so code that stops at a
        // terminator would lose the rest.
        QTest::newRow("every control") << [] {
            QString s;
            for (char16_t c = 0; c < 0x20; ++c)
                s.append(QChar(c));
            return s + QChar(0x7F);
        }();
        QTest::newRow("two and three bytes") << QString::fromUtf8("ø² € № ‰ – “x”");
        // These characters are surrogate pairs in UTF-16 and must come out as one four-byte
        // sequence each, not as two halves.
        QTest::newRow("beyond the basic plane") << QString::fromUtf8("kabel 🔌 𝄞");
        QTest::newRow("no-break space and BOM") << QString::fromUtf8("\u00A0x\uFEFF");
    }
    void textsAreWrittenAsTheLibraryWritesThem()
    {
        QFETCH(QString, text);
        QCOMPARE(written(text), dumped(Json(tesmor::json::s(text))));
    }

    void aLoneSurrogateBecomesAReplacementCharacter()
    {
        QString broken = QStringLiteral("a");
        // A high surrogate with no low one after it; the "b" that follows must not be swallowed as
        // its partner.
        broken.append(QChar(0xD800));
        broken.append(QLatin1Char('b'));
        // EF BF BD is U+FFFD in UTF-8. The literal is split because a "b" straight after \xBD
        // would be read as one more hex digit.
        QCOMPARE(written(broken), QByteArray("\"a\xEF\xBF\xBD" "b\""));
    }

    void optionalMembersAreNullWithoutAValue()
    {
        QByteArray out;
        // An optional without a value gives null, while the one below holds an empty text and
        // gives "". The two must stay distinct.
        chunk_text::appendString(out, OptionalText());
        out.append(',');
        chunk_text::appendString(out, OptionalText(QString()));
        out.append(',');
        chunk_text::appendReal(out, OptionalNumber());
        out.append(',');
        chunk_text::appendReal(out, OptionalNumber(3.0));
        out.append(',');
        chunk_text::appendInt(out, OptionalWhole());
        out.append(',');
        chunk_text::appendInt(out, OptionalWhole(-25));
        out.append(',');
        chunk_text::appendBool(out, false);
        // All seven values went into one buffer with commas added by the test, so this also shows
        // that the functions append without clearing and write no separators of their own.
        QCOMPARE(out, QByteArray(R"(null,"",null,3.0,null,-25,false)"));
    }
};

QTEST_GUILESS_MAIN(TstChunkText)
#include "tst_chunk_text.moc"
