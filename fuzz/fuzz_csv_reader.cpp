// libFuzzer target: CSV decoding, delimiter detection, both CSV paths of the
// import parsers. Built by fuzz/run.sh only.
#include "features/primke/data/primke_file_parser.h"
#include "features/sales/data/sales_file_parser.h"
#include "features/wholesale/data/wholesale_file_parser.h"
#include "utils/csv_reader.h"

#include <QDir>
#include <QFile>
#include <cmath>
#include <cstdlib>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = tesmor::csv::unifyLineEnds(tesmor::csv::decode(bytes));
    const QChar delim = tesmor::csv::detectDelimiter(tesmor::csv::firstLine(text));
    size_t fields = 0;
    tesmor::csv::forEachRecord(text, delim, [&](const QStringList &r) {
        if (r.isEmpty())
            std::abort(); // every record has at least one field
        fields += size_t(r.size());
        return true;
    });
    // The in-place byte reader must split and decode exactly as the text
    // readers above do.
    {
        const auto expected = tesmor::csv::readRecords(text, u',');
        // A UTF-16 export is read in place as its UTF-8.
        const QByteArray inPlace =
            tesmor::csv::startsWithUtf16Bom(bytes) ? tesmor::csv::utf8FromUtf16(bytes) : bytes;
        qsizetype bom = 0, size = 0;
        const auto encoding = tesmor::csv::detectEncoding(inPlace, &bom, &size);
        tesmor::csv::RecordScanner scanner(inPlace.constData() + bom, inPlace.constData() + size, ',', true);
        tesmor::csv::RecordDecoder decoder(encoding);
        std::vector<tesmor::csv::RawField> raw;
        size_t i = 0;
        while (scanner.next(raw)) {
            const auto &views = decoder.decode(raw);
            if (i >= expected.size() || qsizetype(views.size()) != expected[i].size())
                std::abort();
            for (size_t k = 0; k < views.size(); ++k)
                if (views[k] != expected[i][qsizetype(k)])
                    std::abort();
            ++i;
        }
        if (i != expected.size())
            std::abort();
    }
    const std::vector<SaleRecord> sales = SalesFileParser::parseCsv(bytes);
    for (const SaleRecord &r : sales)
        if (!std::isfinite(r.quantity) || r.quantity == 0 || r.sku.isEmpty() || r.date.size() != 10)
            std::abort();
    // Read in parts (cut at line ends, maybe inside quotes), the records
    // must be the same.
    if (SalesFileParser::parseCsv(bytes, 3) != sales)
        std::abort();
    // Read from its file in small blocks (cut anywhere: inside sequences,
    // quoted fields and CR LF pairs), the records must be the same.
    {
        static const QString path = QDir::temp().filePath(QStringLiteral("fuzz_csv_%1.csv").arg(getpid()));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            std::abort();
        f.close();
        if (SalesFileParser::parseCsv(tesmor::csv::ExportFile{path, qsizetype(1 + size % 7)}) != sales)
            std::abort();
    }
    for (const SaleRecord &r : WholesaleFileParser::parseCsv(bytes))
        if (!std::isfinite(*r.revenue) || r.quantity == 0)
            std::abort();
    for (const PrimkaLineRow &r : PrimkeFileParserIsolate::parseSync(bytes, QStringLiteral("f.csv")))
        if (r.docNo <= 0 || r.docDate.size() != 10 || !std::isfinite(r.kolicina))
            std::abort();
    return 0;
}
