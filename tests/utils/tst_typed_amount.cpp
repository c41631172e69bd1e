#include "utils/typed_amount.h"

#include <QTest>
#include <cmath>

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
        QTest::newRow("exponent") << "1e3" << true << 1000.0 << true;
        QTest::newRow("exponent with comma") << "1,5E-1" << true << 0.15 << true;
        QTest::newRow("zero") << "0" << true << 0.0 << false;
        QTest::newRow("negative") << "-3" << true << -3.0 << false;
        QTest::newRow("negative zero") << "-0,0" << true << 0.0 << false;
        QTest::newRow("empty") << "" << false << 0.0 << false;
        QTest::newRow("only blanks") << "   " << false << 0.0 << false;
        QTest::newRow("word") << "abc" << false << 0.0 << false;
        QTest::newRow("grouped display format") << "1.234,56" << false << 0.0 << false;
        QTest::newRow("two commas") << "1,2,3" << false << 0.0 << false;
        QTest::newRow("space between digits") << "1 234" << false << 0.0 << false;
        QTest::newRow("currency sign") << "12,50 \u20AC" << false << 0.0 << false;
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
        const auto v = tesmor::readTypedAmount(text);
        QCOMPARE(v.has_value(), readable);
        if (readable)
            QVERIFY2(std::abs(*v - value) < 1e-12, qPrintable(QString::number(*v)));
        const auto a = tesmor::readPositiveAmount(text);
        QCOMPARE(a.has_value(), accepted);
        if (accepted)
            QCOMPARE(*a, *v);
    }
};

QTEST_GUILESS_MAIN(TstTypedAmount)
#include "tst_typed_amount.moc"
