#include "utils/csv_reader.h"

#include <QTest>

using namespace tesmor;

Q_DECLARE_METATYPE(csv::TextEncoding)

class TstCsvReader : public QObject
{
    Q_OBJECT
private slots:
    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<csv::TextEncoding>("encoding");
        QTest::newRow("ascii") << QByteArray("BROJ;DATUM") << "BROJ;DATUM" << csv::TextEncoding::Utf8;
        QTest::newRow("utf-8") << QByteArray("ŠIFRA;Količina") << "ŠIFRA;Količina" << csv::TextEncoding::Utf8;
        QTest::newRow("utf-8 with BOM") << QByteArray("\xEF\xBB\xBFŠIFRA") << "ŠIFRA" << csv::TextEncoding::Utf8;
        QTest::newRow("windows-1250 letters")
            << QByteArray("\x8A\x49\x46\x52\x41;\xE8\xE6\xF0\x9A\x9E;\xC8\xC6\xD0\x8A\x8E")
            << QStringLiteral("ŠIFRA;čćđšž;ČĆĐŠŽ") << csv::TextEncoding::Windows1250;
        QTest::newRow("windows-1250 euro and quotes") << QByteArray("\x80 \x84x\x93") << QStringLiteral("€ „x“")
                                                      << csv::TextEncoding::Windows1250;
        QTest::newRow("one bad byte decides for the whole file")
            << QByteArray("Šifra;\x9A") << QStringLiteral("Ĺ\u00A0ifra;š") << csv::TextEncoding::Windows1250;
        QTest::newRow("overlong utf-8 is not utf-8") << QByteArray("\xC0\xAF") << QStringLiteral("ŔŻ")
                                                     << csv::TextEncoding::Windows1250;
        QTest::newRow("empty") << QByteArray() << QString() << csv::TextEncoding::Utf8;
    }
    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(csv::TextEncoding, encoding);
        csv::TextEncoding used;
        QCOMPARE(csv::decode(bytes, &used), text);
        QCOMPARE(used, encoding);
    }

    void lineEnds_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("crlf") << "a\r\nb\r\n" << "a\nb\n";
        QTest::newRow("lone cr") << "a\rb" << "a\nb";
        QTest::newRow("mixed") << "a\r\r\nb\n\rc" << "a\n\nb\n\nc";
        QTest::newRow("none") << "ab" << "ab";
    }
    void lineEnds()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(csv::unifyLineEnds(in), out);
    }

    void delimiter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("delimiter");
        QTest::newRow("semicolons") << "BROJ;DATUM;SIFRA;KOLICINA\n1,5;2" << ";";
        QTest::newRow("commas") << "BROJ,DATUM,SIFRA\nx;y;z;w" << ",";
        QTest::newRow("tie of comma and semicolon") << "a,b;c" << ";";
        QTest::newRow("tabs") << "a\tb\tc,d" << "\t";
        QTest::newRow("tab ties semicolon") << "a\tb;c" << "\t";
        QTest::newRow("nothing") << "BROJ" << "\t";
        QTest::newRow("empty first line") << "\na;b" << "\t";
        QTest::newRow("only first line counts") << "a,b\nc;d;e;f" << ",";
    }
    void delimiter()
    {
        QFETCH(QString, text);
        QFETCH(QString, delimiter);
        QCOMPARE(QString(csv::detectDelimiter(csv::firstLine(text))), delimiter);
    }

    void splitSimple_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("cells");
        QTest::newRow("plain") << "a;b;c" << QStringList{"a", "b", "c"};
        QTest::newRow("empty cells and trailing") << ";a;;" << QStringList{"", "a", "", ""};
        QTest::newRow("no delimiter") << "abc" << QStringList{"abc"};
        QTest::newRow("quotes mean nothing") << "\"a;b\"" << QStringList{"\"a", "b\""};
    }
    void splitSimple()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, cells);
        std::vector<QStringView> out;
        csv::splitSimple(line, u';', out);
        QStringList got;
        for (auto v : out)
            got << v.toString();
        QCOMPARE(got, cells);
    }

    void quoted_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<QStringList>>("records");
        using R = QList<QStringList>;
        QTest::newRow("plain") << "a,b\nc,d" << R{{"a", "b"}, {"c", "d"}};
        QTest::newRow("delimiter inside quotes") << "\"Kabel, 3x1.5\",2" << R{{"Kabel, 3x1.5", "2"}};
        QTest::newRow("doubled quote") << "\"say \"\"hi\"\"\",x" << R{{"say \"hi\"", "x"}};
        QTest::newRow("line end inside quotes") << "\"a\nb\",c\nd" << R{{"a\nb", "c"}, {"d"}};
        QTest::newRow("empty quoted field") << "\"\",x" << R{{"", "x"}};
        QTest::newRow("quote inside unquoted field") << "12\" cijev,x" << R{{"12\" cijev", "x"}};
        QTest::newRow("text after closing quote kept") << "\"a\"b,c" << R{{"ab", "c"}};
        QTest::newRow("unclosed quote runs to the end") << "\"a,b\nc" << R{{"a,b\nc"}};
        QTest::newRow("empty line is one empty field") << "a\n\nb" << R{{"a"}, {""}, {"b"}};
        QTest::newRow("final line end adds nothing") << "a\n" << R{{"a"}};
        QTest::newRow("trailing delimiter") << "a," << R{{"a", ""}};
        QTest::newRow("empty text") << "" << R{};
    }
    void quoted()
    {
        QFETCH(QString, text);
        QFETCH(QList<QStringList>, records);
        const auto got = csv::readRecords(text, u',');
        QCOMPARE(QList<QStringList>(got.begin(), got.end()), records);
    }
};

QTEST_GUILESS_MAIN(TstCsvReader)
#include "tst_csv_reader.moc"
