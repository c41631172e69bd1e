// The chunk text written straight from the lines reads back as the JSON
// value of the same chunk, and is byte for byte its dump, for every kind of
// text and number a line holds.
#include "core/sales/sale_chunk_writer.h"

#include <QFloat16>
#include <QTest>
#include <limits>

namespace {

SaleRecord line(const QString &text, double number)
{
    SaleRecord r;
    r.date = QStringLiteral("2025-03-07");
    r.docNo = -12;
    r.sku = text;
    r.productName = text;
    r.jmj = QStringLiteral("KOM");
    r.quantity = number;
    r.mpc = number;
    r.revenue = std::nullopt;
    r.costUnit = 0.1;
    r.vatRate = 25;
    r.docNoLabel = text;
    r.opis = std::nullopt;
    r.discountAmount = -number;
    return r;
}

} // namespace

class TstSaleChunkWriter : public QObject
{
    Q_OBJECT

private slots:
    void readsBackAsTheChunkValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("number");
        QTest::newRow("plain") << "KAB-1" << 2.0;
        QTest::newRow("Croatian letters") << QString::fromUtf8("Žarulja čćđšž ŠĐČĆŽ") << 12.49;
        QTest::newRow("quotes, backslash, controls") << QStringLiteral("a\"b\\c\n\t\r\x01\x1f end") << -3.5;
        QTest::newRow("symbols beyond the basic plane") << QString::fromUtf8("kabel 🔌 ø²") << 1e-7;
        QTest::newRow("large and tiny") << QStringLiteral("x") << 1.2345678901234567e21;
        QTest::newRow("a round hundred thousand") << QStringLiteral("x") << 100000.0;
        QTest::newRow("not a number") << QStringLiteral("y") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("infinite") << QStringLiteral("z") << -std::numeric_limits<double>::infinity();
        QTest::newRow("empty text, zero") << QString() << 0.0;
    }
    void readsBackAsTheChunkValue()
    {
        QFETCH(QString, text);
        QFETCH(double, number);
        const std::vector<SaleRecord> rows{line(text, number), SaleRecord{}, line(text, 7)};
        const QByteArray written = sale_chunk::write(QString::fromUtf8("blagajna \"1\".csv"), 7, 4000, rows);
        const Json read = Json::parse(written.toStdString());
        const Json expected = sale_chunk::body(QString::fromUtf8("blagajna \"1\".csv"), 7, 4000, rows);
        QCOMPARE(read.dump(), expected.dump());
        // Byte for byte what the JSON tree of the chunk was sent as.
        QCOMPARE(written, tesmor::json::dump(expected));
        // The real members stay reals: 2 is written 2.0.
        QVERIFY(read["records"][0]["quantity"].is_number_float());
        QVERIFY(read["records"][2]["quantity"].is_number_float());
        QVERIFY(read["records"][0]["docNo"].is_number_integer());
        QCOMPARE(read.begin().key(), std::string("import_id"));
        QCOMPARE(read["offset"], Json(4000));
    }

    void noLinesIsAnEmptyList()
    {
        QCOMPARE(sale_chunk::write(QStringLiteral("f.csv"), 3, 0, {}),
                 QByteArray(R"({"import_id":3,"offset":0,"filename":"f.csv","records":[]})"));
    }
};

QTEST_GUILESS_MAIN(TstSaleChunkWriter)
#include "tst_sale_chunk_writer.moc"
