// Every search looks for what was typed as the server's searches do: letter
// case, composed or combining accents, accents left off, compatibility
// forms and characters no one sees make no difference.
#include "core/text/search_fold.h"
#include "core/text/search_query.h"

#include <QTest>

class TstSearchQuery : public QObject
{
    Q_OBJECT
private slots:
    void findsAsTheServerFolds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("found");
        // The stored name spells its á as a plain letter plus U+0301 and has a zero-width joiner
        // after the word, so comparing code points would miss "Marko" twice over.
        const QString marko = QString::fromUtf8("Elektro Ma\u0301rko\u200D d.o.o. Šibenik");
        QTest::newRow("combining accent, joiner") << marko << QStringLiteral("Marko") << true;
        // Blanks at the ends of the typed text do not count, and the single code point Á must meet
        // the stored letter and accent pair.
        QTest::newRow("composed accent typed") << marko << QString::fromUtf8("  MÁRKO d.o.o. ") << true;
        QTest::newRow("typed with a joiner") << QStringLiteral("Elektro Marko") << QString::fromUtf8("mar\u200Cko") << true;
        QTest::newRow("caron left off") << marko << QStringLiteral("sibenik") << true;
        QTest::newRow("capitals beyond ASCII") << QString::fromUtf8("ČAČIĆ VOLTIŠ") << QString::fromUtf8("čačić voltiš")
                                               << true;
        // U+01C4 is one code point for the whole digraph, while the typed text has two letters;
        // compatibility decomposition brings both to the same sequence.
        QTest::newRow("digraph") << QString::fromUtf8("\u01C4ep") << QString::fromUtf8("dž") << true;
        QTest::newRow("full-width") << QString::fromUtf8("ｍａｒｋｏ") << QStringLiteral("Marko") << true;
        QTest::newRow("direction override") << QString::fromUtf8("Elektro \u202Eodnarg\u202C") << QStringLiteral("odnarg")
                                            << true;
        QTest::newRow("another name") << marko << QStringLiteral("Mirko") << false;
        // A letter of its own, no accent: "đ" is no "d".
        QTest::newRow("đ stays") << QString::fromUtf8("Đakovo") << QStringLiteral("dakovo") << false;
        // A query with nothing left to look for matches each text, so an empty search box filters
        // nothing out. The joiner in the next row folds away and ends the same.
        QTest::newRow("nothing typed") << marko << QStringLiteral("   ") << true;
        QTest::newRow("only a joiner typed") << marko << QString::fromUtf8("\u200D") << true;
    }
    void findsAsTheServerFolds()
    {
        QFETCH(QString, text);
        QFETCH(QString, typed);
        QFETCH(bool, found);
        QCOMPARE(tesmor::SearchQuery(typed).foundIn(text), found);
        // The list form succeeds when one entry matches; "x" comes first so that a miss there must
        // not end the search.
        QCOMPARE(tesmor::SearchQuery(typed).foundIn({QStringLiteral("x"), text}), found);
    }

    // What the server's search_folded() gives a stored text, byte for byte.
    void foldedText_data()
    {
        // The columns are bytes, not QString, because the row with invalid UTF-8 would not survive
        // a conversion.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("folded");
        QTest::newRow("plain") << QByteArray("Kabel PP-Y 3x1.5") << QByteArray("kabel pp-y 3x1.5");
        QTest::newRow("accents") << QByteArray("Čačić Ma\xCC\x81rko") << QByteArray("cacic marko");
        QTest::newRow("sharp s") << QByteArray("STRAẞE") << QByteArray("strasse");
        // The tab is dropped, not turned into a blank. The literal is split before "c" because the
        // hex escape would otherwise take that letter as another digit.
        QTest::newRow("controls and joiner") << QByteArray("a\tb\xE2\x80\x8D" "c") << QByteArray("abc");
        // 0xFF can't occur in UTF-8 and 0xC3 lacks its second byte; both pass through while the A
        // beside them is still lowered.
        QTest::newRow("not UTF-8 kept") << QByteArray("A\xFF\xC3") << QByteArray("a\xFF\xC3");
        QTest::newRow("beyond the plane") << QByteArray("\xF0\x9D\x90\x80x") << QByteArray("ax"); // bold A
    }
    void foldedText()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, folded);
        QCOMPARE(QByteArray::fromStdString(tesmor::text::searchFolded(text.toStdString())), folded);
    }
};

QTEST_GUILESS_MAIN(TstSearchQuery)
#include "tst_search_query.moc"
