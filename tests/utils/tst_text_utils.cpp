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
        QCOMPARE(tesmor::isBlank(in), out.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstTextUtils)
#include "tst_text_utils.moc"
