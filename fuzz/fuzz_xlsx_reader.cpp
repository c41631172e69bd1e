// libFuzzer target: the XLSX reader on arbitrary bytes, every sheet, plus
// the workbook paths of the import parsers. Built by fuzz/run.sh only.
#include "features/primke/data/primke_file_parser.h"
#include "features/sales/data/sales_file_parser.h"
#include "utils/xlsx_reader.h"

#include <cmath>
#include <exception>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    tesmor::XlsxLimits limits; // small, so that a bomb is caught quickly
    limits.maxPartBytes = 8 << 20;
    limits.maxSharedStringsBytes = 4 << 20;
    limits.maxTotalBytes = 16 << 20;
    limits.maxCells = 200'000;
    try {
        tesmor::XlsxReader reader(bytes, limits);
        for (int i = 0; i < reader.sheetCount(); ++i)
            reader.readSheet(i, [](const tesmor::XlsxRow &row) {
                for (const auto &c : row.cells) {
                    if ((c.kind == tesmor::XlsxCellKind::Real || c.isDateLike()) && !std::isfinite(c.number))
                        std::abort();
                    (void)c.toString();
                }
                return true;
            });
    } catch (const tesmor::XlsxError &) {
    }
    try {
        for (const SaleRecord &r : SalesFileParser::parseExcel(bytes))
            if (!std::isfinite(r.quantity) || r.docNo < 1)
                std::abort();
    } catch (const std::exception &) { // the reader's and the parsers' errors
    }
    try {
        PrimkeFileParserIsolate::parseSync(bytes, QStringLiteral("f.xlsx"));
    } catch (const std::exception &) { // the reader's and the parsers' errors
    }
    return 0;
}
