/*
 * Turns rows of variants into XLSX bytes through libxlsxwriter and saves such bytes to disk. The
 * one-shot and the streamed way both build the workbook in a temporary folder, close it and read
 * the file back, so the bytes are complete only after the close. Both use the same header and cell
 * writers, and an error code from these or from the close surfaces as a TesmorException. The
 * streamed way keeps its workbook and row count between calls: construct it, append as often as
 * needed, then finish once.
 */
#include "utils/excel_export_helper.h"
#include "core/api/api_exception.h"
#include "core/files/atomic_write.h"
#include "core/files/writable_path.h"
#include "utils/export_cells.h"
#include "utils/xlsx_workbook_handle.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <functional>

namespace {

[[noreturn]] void fail(const QString &what, lxw_error err)
{
    throw TesmorException(QStringLiteral("XLSX: %1 (%2)").arg(what, QString::fromUtf8(lxw_strerror(err))));
}

// Makes a writer's error code an exception, since the C library only returns it; what names the
// failed step in the message.
void check(lxw_error err, const char *what)
{
    if (err != LXW_NO_ERROR)
        fail(QString::fromLatin1(what), err);
}

} // namespace

namespace {

// The formats data cells may need, made once per workbook.
struct CellFormats
{
    // The workbook owns both formats, so nothing is freed here and the pointers are good only
    // while that workbook is open.
    lxw_format *money = nullptr;
    lxw_format *day = nullptr;

    explicit CellFormats(lxw_workbook *book)
    {
        money = workbook_add_format(book);
        format_set_num_format(money, "#,##0.00");
        day = workbook_add_format(book);
        format_set_num_format(day, "dd.mm.yyyy");
    }
};

// One data cell by the rules of the class comment.
void writeCell(lxw_worksheet *ws, lxw_row_t row, lxw_col_t col, const QVariant &v, const CellFormats &formats)
{
    lxw_error err;
    // The branches go by the variant's type, so a text such as "12" stays text and does not become
    // a number. A day cell that holds an invalid date fails its condition and falls through to the
    // last branch.
    if (const std::optional<double> euros = export_cells::moneyOf(v)) {
        err = worksheet_write_number(ws, row, col, *euros, formats.money);
    } else if (const std::optional<QDate> day = export_cells::dayOf(v); day && day->isValid()) {
        // The time fields stay zero, so the cell holds a whole day.
        lxw_datetime when{day->year(), day->month(), day->day(), 0, 0, 0};
        err = worksheet_write_datetime(ws, row, col, &when, formats.day);
    } else if (v.typeId() == QMetaType::Bool) {
        err = worksheet_write_boolean(ws, row, col, v.toBool(), nullptr);
    } else if (export_cells::isNumber(v) && std::isfinite(v.toDouble())) {
        // A sheet stores numbers as doubles, so whole numbers are sure to be exact only up to
        // 2^53.
        err = worksheet_write_number(ws, row, col, v.toDouble(), nullptr);
    } else {
        // null, a day that is none and non-finite numbers (which no sheet can
        // hold) become empty text
        const bool empty = v.isNull() || export_cells::isNumber(v) || export_cells::dayOf(v);
        const QString text = empty ? QString() : v.toString();
        err = worksheet_write_string(ws, row, col, text.toUtf8().constData(), nullptr);
    }
    check(err, "cell");
}

// A cell's position follows its place in the lists, so a short row leaves its last columns
// unwritten and shifts nothing. firstRow counts from zero: 1 leaves room for a header, 0 starts at
// the top. Rows go out in ascending order, which the stream depends on, because in constant-memory
// mode a row already flushed cannot be written again.
void writeRows(lxw_worksheet *ws, lxw_row_t firstRow, const ExcelExportHelper::Rows &rows,
               const CellFormats &formats)
{
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QVariantList &row = rows[r];
        for (qsizetype c = 0; c < row.size(); ++c)
            writeCell(ws, lxw_row_t(firstRow + r), lxw_col_t(c), row[c], formats);
    }
}

void writeHeader(lxw_workbook *book, lxw_worksheet *ws, const QStringList &headers)
{
    lxw_format *headerFormat = workbook_add_format(book);
    format_set_bold(headerFormat);
    format_set_pattern(headerFormat, LXW_PATTERN_SOLID);
    format_set_bg_color(headerFormat, 0xE0E0E0);
    for (int c = 0; c < headers.size(); ++c)
        check(worksheet_write_string(ws, 0, lxw_col_t(c), headers[c].toUtf8().constData(), headerFormat), "header");
}

// Hands the folder back so that the check can stand inside the expression that builds the path.
QTemporaryDir &usableTemporaryDir(QTemporaryDir &tmp)
{
    if (!tmp.isValid())
        throw TesmorException(QStringLiteral("XLSX: ne mogu stvoriti privremenu mapu: ") + tmp.errorString());
    return tmp;
}

// Loads the whole file into memory, so the answer outlives the temporary folder.
QByteArray readWritten(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw TesmorException(QStringLiteral("XLSX: ne mogu pročitati datoteku: ") + f.errorString());
    return f.readAll();
}

// The writer assembles the file only on closing, so a full disk, for example, may show up first in
// this result. Closing explicitly lets that error become an exception before anyone reads the
// file.
void closeWorkbook(XlsxWorkbookHandle &book)
{
    const lxw_error closed = book.close();
    if (closed != LXW_NO_ERROR)
        fail(QStringLiteral("zapisivanje nije uspjelo"), closed);
}

// Builds a workbook through `fill` in a private folder that goes away with
// us (the writer works only on files) and answers its bytes.
QByteArray writeWorkbook(const std::function<void(lxw_workbook *)> &fill)
{
    // Declared before the workbook handle and so destroyed after it: when fill throws, the handle
    // goes first, while the folder still exists.
    QTemporaryDir tmp;
    const QString path = usableTemporaryDir(tmp).filePath(QStringLiteral("export.xlsx"));
    const QByteArray nativePath = QFile::encodeName(path);

    lxw_workbook_options options{};
    options.tmpdir = nullptr;
    XlsxWorkbookHandle book(workbook_new_opt(nativePath.constData(), &options));
    if (!book)
        throw TesmorException(QStringLiteral("XLSX: ne mogu stvoriti radnu knjigu"));
    fill(book.get());
    closeWorkbook(book);
    return readWritten(path);
}

} // namespace

QByteArray ExcelExportHelper::encode(const QStringList &headers, const Rows &rows)
{
    // Capturing by reference is fine here, as writeWorkbook runs the lambda before it returns.
    return writeWorkbook([&](lxw_workbook *book) {
        lxw_worksheet *ws = workbook_add_worksheet(book, nullptr); // "Sheet1"
        if (!ws)
            throw TesmorException(QStringLiteral("XLSX: ne mogu stvoriti list"));
        writeHeader(book, ws, headers);
        writeRows(ws, 1, rows, CellFormats(book));
    });
}

QByteArray ExcelExportHelper::encodeSheet(const QString &sheetName, const Rows &rows)
{
    return writeWorkbook([&](lxw_workbook *book) {
        const QByteArray name = sheetName.toUtf8();
        // The writer answers null for a name that a sheet cannot have, such as one of more than 31
        // characters, and that ends in the exception below.
        lxw_worksheet *ws = workbook_add_worksheet(book, name.constData());
        if (!ws)
            throw TesmorException(QStringLiteral("XLSX: ne mogu stvoriti list"));
        writeRows(ws, 0, rows, CellFormats(book));
    });
}

struct ExcelExportHelper::Stream::Impl
{
    // Members are destroyed in reverse order: formats, then the workbook, then this folder.
    // Declared below book, the folder would vanish while the workbook still had its files in it.
    QTemporaryDir tmp;
    QString path;
    std::unique_ptr<XlsxWorkbookHandle> book;
    lxw_worksheet *ws = nullptr;
    std::unique_ptr<CellFormats> formats;
    // Data rows appended so far, without the header.
    qint64 rows = 0;
};

ExcelExportHelper::Stream::Stream(const QStringList &headers) : d(std::make_unique<Impl>())
{
    d->path = usableTemporaryDir(d->tmp).filePath(QStringLiteral("export.xlsx"));
    const QByteArray nativePath = QFile::encodeName(d->path);
    const QByteArray tmpdir = QFile::encodeName(d->tmp.path());
    lxw_workbook_options options{};
    // Each row goes to a temporary file of the private folder as soon as
    // the next one starts.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char *>(tmpdir.constData());
    d->book = std::make_unique<XlsxWorkbookHandle>(workbook_new_opt(nativePath.constData(), &options));
    if (!*d->book)
        throw TesmorException(QStringLiteral("XLSX: ne mogu stvoriti radnu knjigu"));
    d->ws = workbook_add_worksheet(d->book->get(), nullptr);
    if (!d->ws)
        throw TesmorException(QStringLiteral("XLSX: ne mogu stvoriti list"));
    d->formats = std::make_unique<CellFormats>(d->book->get());
    // The header has to go out before the first append, as its row cannot be revisited later.
    writeHeader(d->book->get(), d->ws, headers);
}

// Defaulted here, where Impl is complete, because unique_ptr needs the full type to delete it.
ExcelExportHelper::Stream::~Stream() = default;

void ExcelExportHelper::Stream::append(const Rows &rows)
{
    if (!*d->book)
        throw TesmorException(QStringLiteral("XLSX: radna knjiga je već zatvorena"));
    // The offset of 1 skips the header: after 250 data rows the next batch starts at zero-based
    // sheet row 251. The count moves on only once the whole batch is written, so a batch that
    // throws leaves it unchanged.
    writeRows(d->ws, lxw_row_t(1 + d->rows), rows, *d->formats);
    d->rows += rows.size();
}

qint64 ExcelExportHelper::Stream::rowCount() const { return d->rows; }

QByteArray ExcelExportHelper::Stream::finish()
{
    if (!*d->book)
        throw TesmorException(QStringLiteral("XLSX: radna knjiga je već zatvorena"));
    closeWorkbook(*d->book);
    return readWritten(d->path);
}

QString ExcelExportHelper::documentsFolder()
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty())
        throw TesmorException(QStringLiteral("Mapa dokumenata nije pronađena."));
    return docs;
}

QString ExcelExportHelper::saveTo(const QString &folder, const QString &fileName, const QByteArray &bytes)
{
    // mkpath also makes missing parent folders and succeeds when the folder is already there.
    if (!QDir().mkpath(folder))
        throw TesmorException(QStringLiteral("Ne mogu stvoriti mapu: ") + folder);
    // Never over an earlier export: a second one in the same minute (or one
    // still open in a spreadsheet program) gets "-2", "-3", ….
    const QString path = firstFreeFilePath(QDir(folder).filePath(fileName));
    writeFileAtomically(path, bytes);
    return path;
}

