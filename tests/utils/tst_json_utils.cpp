#include "utils/json_utils.h"

#include <QTest>

using namespace tesmor;

class TstJsonUtils : public QObject
{
    Q_OBJECT
private slots:
    void readers_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("asInt");    // "-" for nothing
        QTest::addColumn<QString>("asDouble"); // "-" for nothing
        QTest::addColumn<QString>("asBool");   // "-" for nothing
        QTest::newRow("int") << "7" << "7" << "7" << "7" << "true";
        QTest::newRow("real keeps point") << "3.0" << "3" << "3" << "3" << "true";
        QTest::newRow("real cut toward zero") << "-7.9" << "-7.9" << "-7" << "-7.9" << "true";
        QTest::newRow("numeric text") << "\" 12 \"" << " 12 " << "12" << "12" << "-";
        QTest::newRow("real text to int") << "\"7.9\"" << "7.9" << "7" << "7.9" << "-";
        QTest::newRow("comma text is no number") << "\"7,5\"" << "7,5" << "-" << "-" << "-";
        QTest::newRow("garbage") << "\"x1\"" << "x1" << "-" << "-" << "-";
        QTest::newRow("null") << "null" << "" << "-" << "-" << "-";
        QTest::newRow("bool") << "true" << "true" << "-" << "-" << "true";
        QTest::newRow("text da") << "\"DA\"" << "DA" << "-" << "-" << "true";
        QTest::newRow("zero") << "0" << "0" << "0" << "0" << "false";
        QTest::newRow("object") << "{\"a\":1}" << "" << "-" << "-" << "-";
        QTest::newRow("huge real") << "1e300" << "1e+300" << "-" << "1e+300" << "true";
    }
    void readers()
    {
        QFETCH(QString, json);
        QFETCH(QString, text);
        QFETCH(QString, asInt);
        QFETCH(QString, asDouble);
        QFETCH(QString, asBool);
        const Json v = *json::parse(json);
        QCOMPARE(json::text(v), text);
        const auto i = json::intOpt(v);
        QCOMPARE(i ? QString::number(*i) : QStringLiteral("-"), asInt);
        const auto d = json::doubleOpt(v);
        QCOMPARE(d ? QString::number(*d) : QStringLiteral("-"), asDouble);
        const auto b = json::boolOpt(v);
        QCOMPARE(b ? QString::fromLatin1(*b ? "true" : "false") : QStringLiteral("-"), asBool);
    }

    void commaDecimalVariant()
    {
        QCOMPARE(json::doubleOpt(Json("12,5"), true), std::optional<double>(12.5));
        QCOMPARE(json::doubleOpt(Json("1.234,5"), true), std::nullopt);
    }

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

    void orderAndRealsSurviveARoundTrip()
    {
        const QByteArray in = "{\"z\":1,\"a\":3.0,\"m\":\"č\"}";
        QCOMPARE(json::dump(*json::parse(in)), in);
        QVERIFY(!json::parse(QByteArray("{\"a\":")));
    }
};

QTEST_GUILESS_MAIN(TstJsonUtils)
#include "tst_json_utils.moc"
