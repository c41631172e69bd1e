// libFuzzer target: the compound-file and BIFF8 readers of the legacy .xls
// conversion (cell formats, plain workbooks) on arbitrary bytes, both as a
// whole file and as a bare workbook stream, and the conversion of what the
// record reader takes through to the written workbook. Built by fuzz/run.sh only.
#include "core/convert/xls_cell_formats.h"
#include "core/convert/xls_to_xlsx.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>

namespace {

void check(const tesmor::xls::CellFormats &formats, const QString &sheet)
{
    const auto *cells = formats.sheet(sheet);
    if (!cells)
        return;
    tesmor::xls::FormatCursor cursor(cells);
    quint64 last = 0;
    for (const auto &c : *cells) {
        const quint64 key = (quint64(c.row) << 16) | c.col;
        if (key < last || c.format == 0)
            std::abort(); // promised: row order, General left out
        last = key;
        (void)cursor.at(c.row, c.col);
    }
}

// The record reader that streams plain workbooks: every cell it hands out
// is a finite number or a text.
void readAll(const QByteArray &stream)
{
    const auto book = tesmor::xls::Biff8Workbook::open(stream);
    if (!book)
        return;
    for (size_t i = 0; i < book->sheets().size(); ++i)
        book->readSheet(i, [&](const tesmor::xls::Biff8Workbook::Cell &c) {
            if (c.text ? !c.utf8 : !std::isfinite(c.number))
                std::abort();
            (void)book->dateKind(c.format);
            return true;
        });
}

// The whole conversion of a file the record reader takes: a workbook is
// written, or a reason is given.
void convert(const QByteArray &bytes)
{
    static QTemporaryDir dir;
    const QString in = QDir(dir.path()).filePath(QStringLiteral("in.xls"));
    const QString out = QDir(dir.path()).filePath(QStringLiteral("out.xlsx"));
    QFile f(in);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return;
    f.close();
    QFile::remove(out);
    const XlsConversionOutcome res = XlsXlsxConverter::convertFile(in, out);
    if (res.ok != QFileInfo::exists(out) || res.ok == !res.error.isEmpty())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto stream = tesmor::xls::compoundStream(bytes, QStringLiteral("Workbook"))) {
        if (stream->size() > bytes.size())
            std::abort(); // a stream is made of the file's own sectors
        const auto formats = tesmor::xls::CellFormats::fromStream(*stream);
        check(formats, QStringLiteral("Prodaja"));
        readAll(*stream);
        if (tesmor::xls::Biff8Workbook::open(*stream))
            convert(bytes); // the plain path: the legacy library's own faults are not ours to find here
    }
    const auto direct = tesmor::xls::CellFormats::fromStream(bytes);
    check(direct, QStringLiteral("Prodaja"));
    (void)direct.code(164);
    readAll(bytes);
    return 0;
}
