/*
 * Checks the helpers that clean up text: trim takes blanks off both ends, and oneLine also turns
 * line breaks into spaces. isBlank is tested on the rows of trim, because the two must agree on
 * what a blank is.
 */
#include "utils/text_utils.h"

#include <QTest>

class TstTextUtils : public QObject
{
    Q_OBJECT
private slots:
    void trim_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("ascii") << QStringLiteral(" \t a b \r\n") << QStringLiteral("a b");
        // U+FEFF is not a space to QChar::isSpace, so QString::trimmed() would leave it in place.
        QTest::newRow("bom") << QStringLiteral("\uFEFFnaziv\uFEFF") << QStringLiteral("naziv");
        QTest::newRow("nbsp and narrow nbsp") << QStringLiteral("\u00A0x\u202F") << QStringLiteral("x");
        QTest::newRow("ideographic, en quad, line sep") << QStringLiteral("\u3000\u2000y\u2028") << QStringLiteral("y");
        QTest::newRow("nel and ogham") << QStringLiteral("\u0085\u1680z") << QStringLiteral("z");
        QTest::newRow("zero width space stays") << QStringLiteral("\u200Bq") << QStringLiteral("\u200Bq");
        QTest::newRow("inner kept") << QStringLiteral("a\u00A0b") << QStringLiteral("a\u00A0b");
        QTest::newRow("all blank") << QStringLiteral("\uFEFF \u00A0") << QString();
    }
    void trim()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(tesmor::trim(in), out);
        // A text is blank exactly when trimming leaves nothing of it, so a character added to one
        // rule has to be added to the other.
        QCOMPARE(tesmor::isBlank(in), out.isEmpty());
    }

    void oneLine_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("lf") << QStringLiteral("Kabel za\nvanjsku") << QStringLiteral("Kabel za vanjsku");
        // The break and the blanks on both sides of it go as one: five characters here become a
        // single space.
        QTest::newRow("cr lf with blanks around") << QStringLiteral("Kabel za \r\n  vanjsku") << QStringLiteral("Kabel za vanjsku");
        QTest::newRow("lone cr") << QStringLiteral("a\rb") << QStringLiteral("a b");
        QTest::newRow("several breaks are one space") << QStringLiteral("a\n\n\nb") << QStringLiteral("a b");
        QTest::newRow("unicode separators") << QStringLiteral("a\u2028b\u2029c\u0085d") << QStringLiteral("a b c d");
        QTest::newRow("breaks at the ends go") << QStringLiteral("\n a b \r\n") << QStringLiteral("a b");
        // Without a line break nothing inside is folded, so the double space and the tab stay.
        QTest::newRow("inner blanks kept") << QStringLiteral("a  b\tc") << QStringLiteral("a  b\tc");
    }
    void oneLine()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(tesmor::oneLine(in), out);
    }
};

QTEST_GUILESS_MAIN(TstTextUtils)
#include "tst_text_utils.moc"
