/*
 * Pins down the CSV reading code in layers, each checked against the one before. Literal tables
 * first fix what decoding, line ends, delimiter choice and the text readers give. Those text
 * functions then serve as the reference for the scanner and decoder that work on raw bytes, and
 * the in-memory ExportReader serves as the reference for the one that reads a file in blocks. A
 * wrong change to a text function can therefore show up in the later comparisons too. Qt Test runs
 * a slot once for each row of the slot with the same name plus "_data".
 */
#include "utils/csv_reader.h"

#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <iterator>

using namespace tesmor;

class TstCsvReader : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives raw bytes, the text expected and the encoding that must be reported. Bytes
    // without a mark count as UTF-8 if they are well formed throughout, otherwise as Windows-1250.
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
        // The first letter is valid UTF-8 (C5 A0), but the lone 9A at the end is not, so the whole
        // input is read as Windows-1250. C5 then becomes Ĺ, A0 a no-break space and 9A becomes š.
        QTest::newRow("one bad byte decides for the whole file")
            << QByteArray("Šifra;\x9A") << QStringLiteral("Ĺ\u00A0ifra;š") << csv::TextEncoding::Windows1250;
        // C0 AF would be a two-byte spelling of "/", which UTF-8 forbids. In Windows-1250 the same
        // bytes are the letters Ŕ and Ż.
        QTest::newRow("overlong utf-8 is not utf-8") << QByteArray("\xC0\xAF") << QStringLiteral("ŔŻ")
                                                     << csv::TextEncoding::Windows1250;
        QTest::newRow("empty") << QByteArray() << QString() << csv::TextEncoding::Utf8;
        // A spreadsheet's "Unicode text": UTF-16 with its byte-order mark.
        QTest::newRow("utf-16 le") << QByteArray("\xFF\xFE\x60\x01I\0\x0D\x01;\0\xAC\x20", 12)
                                   << QStringLiteral("ŠIč;€") << csv::TextEncoding::Utf16;
        // The length is given because the text holds zero bytes, at which a plain C string would
        // end. Two bytes of mark and five characters of two bytes make 12.
        QTest::newRow("utf-16 be") << QByteArray("\xFE\xFF\x01\x60\0I\x01\x0D\0;\x20\xAC", 12)
                                   << QStringLiteral("ŠIč;€") << csv::TextEncoding::Utf16;
    }
    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(csv::TextEncoding, encoding);
        // Not initialised here, so the comparison below relies on decode() writing it for every
        // row, the empty one included.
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
        // Read from the left: the lone CR gives one line end, CR LF gives one, then LF and CR give
        // one each, because LF CR is not a pair. That makes two line ends before b and two after
        // it.
        QTest::newRow("mixed") << "a\r\r\nb\n\rc" << "a\n\nb\n\nc";
        QTest::newRow("none") << "ab" << "ab";
    }
    void lineEnds()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(csv::unifyLineEnds(in), out);
    }

    // The delimiter found most often in the first line wins. The rows also fix the order on a tie:
    // tab before semicolon before comma. A line with none of them is a tie at zero, hence the tab.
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
        // The first line has one comma and no semicolon, so the three semicolons of the second
        // line must not count.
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
        // Three delimiters always make four cells, so the empty ones at both ends are kept and
        // column positions do not shift.
        QTest::newRow("empty cells and trailing") << ";a;;" << QStringList{"", "a", "", ""};
        QTest::newRow("no delimiter") << "abc" << QStringList{"abc"};
        QTest::newRow("quotes mean nothing") << "\"a;b\"" << QStringList{"\"a", "b\""};
    }
    void splitSimple()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, cells);
        // The cells come back as views, which own no characters, so they are copied into strings
        // for the comparison.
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
        // A quote opens a quoted field only as the field's first character; here it is an inch
        // sign and stays in the text.
        QTest::newRow("quote inside unquoted field") << "12\" cijev,x" << R{{"12\" cijev", "x"}};
        QTest::newRow("text after closing quote kept") << "\"a\"b,c" << R{{"ab", "c"}};
        QTest::newRow("unclosed quote runs to the end") << "\"a,b\nc" << R{{"a,b\nc"}};
        // Each line end closes a record, so the blank line gives a record with one empty field. In
        // the next row nothing follows the last line end, so no further record begins.
        QTest::newRow("empty line is one empty field") << "a\n\nb" << R{{"a"}, {""}, {"b"}};
        QTest::newRow("final line end adds nothing") << "a\n" << R{{"a"}};
        QTest::newRow("trailing delimiter") << "a," << R{{"a", ""}};
        // No text means no records at all, unlike a blank line, which gives one record with one
        // empty field.
        QTest::newRow("empty text") << "" << R{};
    }
    void quoted()
    {
        QFETCH(QString, text);
        QFETCH(QList<QStringList>, records);
        const auto got = csv::readRecords(text, u',');
        QCOMPARE(QList<QStringList>(got.begin(), got.end()), records);
    }

    // The in-place byte reader gives what decoding, unifying the line ends
    // and the quoted reader above give, for every mix of quotes, line ends
    // and encodings.
    void bytesInPlaceMatchTheTextReaders_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("crlf with quoted crlf") << QByteArray("a,\"b\r\nc\"\r\nd,e\r\n");
        QTest::newRow("lone cr line ends") << QByteArray("a,b\rc,d\r\re");
        QTest::newRow("cr cr lf") << QByteArray("a\r\r\nb");
        // Line ends are unified before quotes are looked at, so the CR inside the quotes must come
        // out as LF in the field, though a quote and not an LF follows it.
        QTest::newRow("quoted cr before closing quote") << QByteArray("\"a\r\"\nb");
        QTest::newRow("utf-8 with bom") << QByteArray("\xEF\xBB\xBF\"\xC5\xA0ifra\",x\n\xC4\x8D,\xF0\x9F\x94\x8C\n");
        QTest::newRow("windows-1250") << QByteArray("\x8Aifra,\"\x9A\"\"x\"\r\n\x81,\xA0\n");
        // The literal is split because a hex escape takes in every hex digit after it: "\xBFa"
        // would be read as one number. The 9A at the end makes the rest invalid UTF-8 in spite of
        // the mark in front.
        QTest::newRow("bom bytes in windows-1250 text") << QByteArray("\xEF\xBB\xBF" "a,\x9A");
        QTest::newRow("unclosed quote over crlf") << QByteArray("\"a\r\nb,c");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("only line ends") << QByteArray("\r\n\n\r");
        // E2 82 begins a three-byte sequence that the end of the input cuts short. The next two
        // rows end in bytes that no further byte could complete: FF starts nothing, and E0 must
        // not be followed by 80.
        QTest::newRow("utf-8 cut off at the end") << QByteArray("a,\xC4\x8D\n\xE2\x82");
        QTest::newRow("a byte that starts no sequence at the end") << QByteArray("a,\xC4\x8D\n\x07\xFF");
        QTest::newRow("overlong start at the end") << QByteArray("a,b\n\xE0\x80");
        // The length of 27 is spelled out because of the three zero bytes inside; without it the
        // array would end after 20 bytes.
        QTest::newRow("nul bytes, quotes, cut-off sequence")
            << QByteArray("SIF:A,BROJ,\"a \"\"b\"\"\"\0\0\0\x03\"\"\xE2", 27);
        // many random mixes of the characters that matter
        const char *alphabet[] = {"a", ",", "\"", "\r", "\n", "\r\n", "\xC4\x8D", "\x9A", " "};
        // The fixed seed gives the same 300 rows on every run, so a failing "random 17" can be run
        // again by its name.
        QRandomGenerator rng(25);
        for (int i = 0; i < 300; ++i) {
            QByteArray b;
            // The upper bound is exclusive: 0 to 29 pieces, so an empty input can occur. The
            // pieces are whole entries of the alphabet, which keeps C4 8D together, while 9A on
            // its own makes an input invalid as UTF-8.
            const int n = int(rng.bounded(30));
            for (int k = 0; k < n; ++k)
                b += alphabet[rng.bounded(int(std::size(alphabet)))];
            QTest::newRow(qPrintable(QStringLiteral("random %1").arg(i))) << b;
        }
    }
    void bytesInPlaceMatchTheTextReaders()
    {
        QFETCH(QByteArray, bytes);
        // The order matters: decoding works on bytes, line ends are unified on the text, and only
        // then are records split. The byte path below has to reach the same result in one pass.
        const auto expected = csv::readRecords(csv::unifyLineEnds(csv::decode(bytes)), u',');
        qsizetype bom = 0, size = 0;
        // Both outputs are offsets from the start of the array: bom is where the text begins after
        // a mark, size is where it ends. The scanner is given exactly that range.
        const csv::TextEncoding encoding = csv::detectEncoding(bytes, &bom, &size);
        csv::RecordScanner scanner(bytes.constData() + bom, bytes.constData() + size, ',', true);
        csv::RecordDecoder decoder(encoding);
        std::vector<csv::RawField> fields;
        std::vector<QStringList> got;
        while (scanner.next(fields)) {
            QStringList record;
            // The decoder hands out views, so the cells are copied before the next round refills
            // fields.
            for (QStringView v : decoder.decode(fields))
                record << v.toString();
            got.push_back(record);
        }
        QCOMPARE(QList<QStringList>(got.begin(), got.end()), QList<QStringList>(expected.begin(), expected.end()));
    }

    // The quick well-formedness check decides the encoding: it must agree
    // with Qt's on every kind of sequence, also where one straddles the
    // eight-byte steps of its ASCII skip.
    void utf8Check_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::newRow("ascii, long") << QByteArray("BROJ;DATUM;SIFRA;NAZIV;KOLICINA\r\n") << true;
        QTest::newRow("croatian") << QByteArray("Utičnica šuko; Žarulja đ ć") << true;
        // Seven ASCII bytes put C4 in the last place of the first eight-byte step and 8D in the
        // first place of the next.
        QTest::newRow("two bytes across a step") << QByteArray("1234567\xC4\x8D") << true;
        // F4 8F BF BF is U+10FFFF, the last code point there is. Further down, F4 90 80 80 would
        // be U+110000 and must fail.
        QTest::newRow("four bytes, highest") << QByteArray("abc\xF4\x8F\xBF\xBF") << true;
        QTest::newRow("noncharacter U+FFFE") << QByteArray("\xEF\xBF\xBE") << true;
        QTest::newRow("cp1250 č") << QByteArray("Uti\xE8nica") << false;
        QTest::newRow("overlong two") << QByteArray("\xC0\xAF") << false;
        QTest::newRow("overlong three") << QByteArray("\xE0\x80\xAF") << false;
        QTest::newRow("overlong four") << QByteArray("\xF0\x80\x80\xAF") << false;
        QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << false;
        QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false;
        QTest::newRow("lead F5") << QByteArray("\xF5\x80\x80\x80") << false;
        // Eight ASCII bytes fill one step exactly, so the stray continuation byte is the first one
        // after the skip.
        QTest::newRow("lone continuation") << QByteArray("abcdefgh\x80") << false;
        QTest::newRow("cut at the end") << QByteArray("abcdefg\xC5") << false;
        QTest::newRow("cut inside, then ascii") << QByteArray("\xE2\x82" "abcdefgh") << false;
        QTest::newRow("empty") << QByteArray() << true;
    }
    void utf8Check()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        QCOMPARE(csv::isValidUtf8(bytes.constData(), bytes.size()), valid);
        // Qt's own check is held to the same expected value, so a mistake in the table shows up as
        // well as one in the quick check.
        QCOMPARE(bytes.isValidUtf8(), valid);
    }

    // A file read in blocks gives the records its bytes give, whatever the
    // block size: sequences, CR LF pairs, quoted fields and records cut by a
    // block's end, blank lines before the header longer than a block, a
    // record longer than a block, the encoding decided by the last byte.
    void fileInBlocksReadsAsTheBytes_data()
    {
        // Called directly, this adds its "bytes" column and all its rows to the table of the
        // current test, so no column is added here. A new row there is tested in blocks as well.
        bytesInPlaceMatchTheTextReaders_data();
        QTest::newRow("blank lines before the header") << QByteArray("\xEF\xBB\xBF\r\n \t\n\n\nDATUM;SKU\n\n05.03.2024;x\n");
        QTest::newRow("a long quoted record") << "a;b\n\"" + QByteArray(300, 'x') + "\r\n" + QByteArray(200, 'y') + "\";z\r\nc;d";
        // Forty lines of 10 bytes are valid UTF-8, and only byte 401 is not. With blocks of 61
        // bytes it lies in the seventh, yet the very first record must already be read as
        // Windows-1250.
        QTest::newRow("one invalid byte at the very end")
            << QByteArray("\xC5\xA0ifra;x\r\n").repeated(40) + "\x9A";
        QTest::newRow("a cut-off sequence at the very end")
            << QByteArray("\xC5\xA0ifra;x\r\n").repeated(40) + "\xF0\x9F\x94";
        // UTF-16 read block by block: blocks end inside characters and
        // surrogate pairs, a quoted field holds a line end.
        QStringEncoder utf16le(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
        QStringEncoder utf16be(QStringEncoder::Utf16BE, QStringEncoder::Flag::WriteBom);
        // The plug sign lies outside the 16-bit range and takes two UTF-16 units, four bytes, so
        // small blocks end within it. The quoted cell spans a CR LF in each of the 30 records.
        const QString unicodeText = QString::fromUtf8("ŠIFRA\tNAZIV\tCIJENA\r\n")
                                    + QString::fromUtf8("K1\t\"Kabel za\r\nvanjsku 🔌\"\t599,77\r\n").repeated(30);
        QTest::newRow("utf-16 le export") << QByteArray(utf16le(unicodeText));
        QTest::newRow("utf-16 be export") << QByteArray(utf16be(unicodeText));
    }
    void fileInBlocksReadsAsTheBytes()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("export.csv"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        f.close();
        // Reads a reader to its end, so each reader can be passed only once. Cells are copied
        // because they are views.
        auto all = [](csv::ExportReader &r) {
            QList<QStringList> out;
            while (r.next()) {
                QStringList record;
                for (QStringView v : r.cells())
                    record << v.toString();
                out << record;
            }
            return out;
        };
        for (const bool quoting : {true, false}) {
            csv::ExportReader whole(bytes, csv::detectDelimiter, quoting);
            const QList<QStringList> expected = all(whole);
            // Odd sizes cut UTF-16 units in half, 8 matches the step of the UTF-8 check, and 4096
            // holds even the largest row, about 2 KB, in one block.
            for (const qsizetype block : {1, 2, 3, 5, 8, 61, 4096}) {
                csv::ExportReader inBlocks(csv::ExportFile{path, block}, csv::detectDelimiter, quoting);
                // Asked of the block reader before its first record, but of the other after its
                // last. The answer must therefore cover the whole file from the start.
                QCOMPARE(inBlocks.containsQuote(), whole.containsQuote());
                QCOMPARE(all(inBlocks), expected);
            }
        }
    }

    void fileThatCannotBeReadThrows()
    {
        // The constructor itself has to throw; next() is never called here.
        QVERIFY_THROWS_EXCEPTION(csv::ReadError,
                                 csv::ExportReader(csv::ExportFile{QStringLiteral("/nonexistent/promet.csv")},
                                                   csv::detectDelimiter, true));
    }

    void exportBytesSkipBlankLinesBeforeTheHeader()
    {
        const QByteArray bytes = "\xEF\xBB\xBF\r\n \t\n\nDATUM;SKU\n\n05.03.2024;x\n";
        const csv::ExportBytes in = csv::exportBytes(bytes);
        QCOMPARE(csv::headerLine(in), QStringLiteral("DATUM;SKU"));
        QCOMPARE(QByteArray(in.begin, in.end - in.begin), QByteArray("DATUM;SKU\n\n05.03.2024;x\n"));
        // The text kept has three line ends, and what follows the last one counts too, though it
        // is empty: 3 + 1 = 4. The blank line after the header is kept, as only those before it
        // are skipped.
        QCOMPARE(in.lineCount(), qsizetype(4));
    }
};

QTEST_GUILESS_MAIN(TstCsvReader)
#include "tst_csv_reader.moc"
