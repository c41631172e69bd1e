/*
 * Turns a legacy XLS workbook into an XLSX file beside it and hands an import the path to read.
 * ensureXlsx decides whether a conversion is needed, converts into a temporary file in the same
 * folder and renames that over the target as the last step. _convertXlsToXlsx runs the blocking
 * convertFile on a worker thread under a time limit; an atomic flag is all the two sides share
 * while the worker runs. convertFile sends a workbook that Biff8Workbook can open through
 * convertPlain, and reads others cell by cell with freexl. Both routes return an
 * XlsConversionOutcome, whose ok is set in written alone.
 */
#include "core/convert/xls_to_xlsx.h"
#include "utils/hr_format.h"
#include "core/convert/xls_cell_formats.h"
#include "core/convert/xlsx_cells_writer.h"
#include "core/imports/import_cell_readers.h"

#include <QCoro/QCoroSignal>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <freexl.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <memory>

// Exported by libxlsxwriter but missing from its headers: frees a workbook
// without writing it, which is how an abandoned conversion leaves no file.
extern "C" void lxw_workbook_free(lxw_workbook *workbook);

namespace {

using Clock = std::chrono::steady_clock;

// Longer texts from the converter are cut to this length before the user sees them.
constexpr int kLineMax = 160;

// Several codes share one text, and codes not listed fall to the default, so the text alone does
// not identify the failure; describeFreexl adds the number for that reason.
QString freexlErrorText(int code)
{
    switch (code) {
    case FREEXL_FILE_NOT_FOUND:
        return QStringLiteral("datoteka se ne može otvoriti");
    case FREEXL_INSUFFICIENT_MEMORY:
        return QStringLiteral("nema dovoljno memorije");
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
        return QStringLiteral("datoteka nije XLS radna knjiga");
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        return QStringLiteral("datoteka ne sadrži radnu knjigu");
    case FREEXL_UNSUPPORTED_CHARSET:
    case FREEXL_INVALID_CHARACTER:
        return QStringLiteral("nepodržan skup znakova");
    case FREEXL_CRAFTED_FILE:
        return QStringLiteral("datoteka je teško oštećena");
    default:
        return QStringLiteral("datoteka je oštećena ili nepodržana");
    }
}

// Joins the failed step, the readable reason and the raw code, in the form "step: reason (freexl
// code)".
QString describeFreexl(const char *what, int code)
{
    return QStringLiteral("%1: %2 (freexl %3)").arg(QString::fromUtf8(what), freexlErrorText(code)).arg(code);
}

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" or "HH:MM:SS" as freexl writes them,
// turned into a spreadsheet serial number (1900 date system).
std::optional<double> serialFromFreexlText(const char *text, int type)
{
    // No text means no serial. The caller then has nothing to fall back on either, since it writes
    // the raw text only when there is one.
    if (!text)
        return std::nullopt;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // A time of day is a fraction of a day with no date part: "06:30:00" gives (21600 + 1800 + 0)
    // / 86400 = 0.2708.
    if (type == FREEXL_CELL_TIME) {
        if (std::sscanf(text, "%d:%d:%d", &h, &mi, &s) != 3)
            return std::nullopt;
        return (h * 3600.0 + mi * 60.0 + s) / 86400.0;
    }
    // One pattern serves both date forms, because sscanf returns how many fields it filled:
    // "2024-01-01" fills 3, leaves the time at zero and gives 45292; a full date-time fills 6.
    // With 4 or 5 the time is incomplete and the text is refused, not read as midnight.
    const int n = std::sscanf(text, "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
    if (n != 3 && n != 6)
        return std::nullopt;
    lxw_datetime dt{y, mo, d, h, mi, static_cast<double>(s)};
    return lxw_datetime_to_excel_datetime(&dt);
}

// Owns the freexl handle, so every return in convertFile closes it. The texts freexl hands out
// belong to the handle, which must therefore stay open until the last cell has been written.
struct FreexlHandle
{
    const void *h = nullptr;
    ~FreexlHandle()
    {
        if (h)
            freexl_close(h);
    }
};

// Owns the workbook until workbook_close takes over. On an early return the destructor frees it
// without writing, so no output file appears. Whoever closes the workbook must first empty wb,
// because workbook_close frees it too.
struct WorkbookHandle
{
    lxw_workbook *wb = nullptr;
    ~WorkbookHandle()
    {
        if (wb)
            lxw_workbook_free(wb);
    }
};

// Counts UTF-16 units: a text of 161 keeps its first 160, with nothing added to show the cut.
QString cut(const QString &s)
{
    return s.size() > kLineMax ? s.left(kLineMax) : s;
}

// The serial a date cell is written with: the day alone for a date, whole
// seconds for a time and a date-time (what the date text of the .xls
// library gives).
double dateSerial(double v, tesmor::xls::Biff8Workbook::DateKind kind)
{
    using K = tesmor::xls::Biff8Workbook::DateKind;
    // Drops any time of day stored in a cell that shows only a date: 45292.75 becomes 45292.
    if (kind == K::Date)
        return std::floor(v);
    const double day = std::floor(v);
    // Rounding can reach a full 86400 seconds. For a fraction of 0.999999 the product is 86399.91,
    // which rounds to 86400: a date-time then moves on to the next day at midnight, while the
    // modulo below turns a time into 0. The modulo keeps a time below 1, and whole days are
    // dropped as well, so 1.25 is written as 0.25.
    const qint64 seconds = std::llround((v - day) * 86400.0);
    return kind == K::Time ? double(seconds % 86400) / 86400.0 : day + double(seconds) / 86400.0;
}

// The outcome once the workbook is written. A caller that has given up
// meanwhile may already have cleaned up: nothing is left behind.
XlsConversionOutcome written(XlsConversionOutcome out, const QString &outXlsx, bool cancelled)
{
    // The flag may be set while the file is being saved, after the last check before it. The
    // waiting side may by then have looked for the temporary file and found none, so the worker
    // has to delete it here.
    if (cancelled) {
        QFile::remove(outXlsx);
        out.cancelled = true;
        out.error = QStringLiteral("prekinuto");
        return out;
    }
    out.ok = true;
    return out;
}

// The writer's refusal of a cell, said as the general writer says it.
QString refusedCell(quint32 row, quint16 col, XlsxCellsWriter::Refusal why)
{
    // Each refusal other than TooLong is told as an index out of range. Positions are shown
    // counted from 1, so row 0, column 2 reads [1:3].
    const lxw_error code = why == XlsxCellsWriter::Refusal::TooLong ? LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED
                                                                    : LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE;
    return QStringLiteral("Ne mogu zapisati ćeliju [%1:%2]: %3")
        .arg(row + 1).arg(col + 1).arg(QString::fromUtf8(lxw_strerror(code)));
}

// The name a sheet is written under: its own when a workbook takes it,
// else a neutral one, so that the data still comes across.
QString sheetNameFor(const QString &name, size_t index, const QStringList &taken)
{
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    // The limit of 31 counts code points, so a character outside the basic plane counts once
    // although QString stores it as two units. Names are compared without case, as spreadsheets
    // do. An unusable "A/B" at index 2 becomes "List3"; that replacement is not compared with the
    // names taken, which is left to the caller.
    const bool valid = !name.isEmpty() && name.toUcs4().size() <= 31
        && std::none_of(name.begin(), name.end(), [](QChar c) { return forbidden.contains(c); })
        && !name.startsWith(u'\'') && !name.endsWith(u'\'') && !taken.contains(name, Qt::CaseInsensitive);
    return valid ? name : QStringLiteral("List%1").arg(index + 1);
}

// A plain workbook, from its records straight to the cells writer.
template <typename Cancelled>
XlsConversionOutcome convertPlain(const tesmor::xls::Biff8Workbook &book, const QString &outXlsx,
                                  Cancelled &cancelled)
{
    using K = tesmor::xls::Biff8Workbook::DateKind;
    // ok stays false until written sets it, so each early return below counts as a failure or a
    // cancellation. The writer is given the output path only in save, so none of those returns has
    // put anything there.
    XlsConversionOutcome out;
    // The writer starts from the book's own string table, which is why a cell's shared index can
    // be passed to it unchanged further down.
    XlsxCellsWriter writer(book.strings());
    const int dateStyle = writer.numberStyle(QStringLiteral("dd.mm.yyyy"), 0);
    const int dateTimeStyle = writer.numberStyle(QStringLiteral("dd.mm.yyyy hh:mm:ss"), 0);
    const int timeStyle = writer.numberStyle(QStringLiteral("hh:mm:ss"), 0);
    // Numbers keep their number format (money as "0.00", not General).
    std::map<int, int> styleOfFormat;
    // Gives the writer's style for a format id and asks the writer only once per id. Id 0 is
    // General and needs no style. A code from the workbook wins over the built-in meaning: id 4
    // without a code is passed on as index 4, id 164 with "0.00" as that code with index 0.
    const auto numberStyle = [&](int id) {
        if (id == 0)
            return 0;
        auto it = styleOfFormat.find(id);
        if (it == styleOfFormat.end()) {
            const QString code = book.code(id);
            // built-in formats (up to 49) need no FORMAT record
            it = styleOfFormat.emplace(id, writer.numberStyle(code, code.isEmpty() && id <= 49 ? id : 0)).first;
        }
        return it->second;
    };

    QStringList names;
    for (size_t si = 0; si < book.sheets().size(); ++si) {
        const QString name = sheetNameFor(book.sheets()[si].name, si, names);
        // Catches a neutral name that an earlier sheet already bears: if the first sheet is called
        // "List2" and the second has an unusable name, the second also becomes "List2" and the
        // conversion stops here.
        if (names.contains(name, Qt::CaseInsensitive)) {
            out.error = QStringLiteral("Ne mogu dodati list: ") + name;
            return out;
        }
        names << name;
        writer.addSheet(name, book.sheets()[si].cells);
        ++out.sheets;
        // Marks the rows already counted. Cells come in the order of their records, so a row may
        // turn up again later: cells in rows 0, 5 and 0 grow this to six entries and count two
        // rows.
        std::vector<bool> rowsWithValues;
        qint64 seen = 0;
        const bool done = book.readSheet(si, [&](const tesmor::xls::Biff8Workbook::Cell &c) {
            // Looks at the flag on every 4096th cell, which keeps the cost per cell low. The count
            // starts anew on each sheet, so a smaller sheet never checks; the test after the loop
            // covers that case.
            if ((++seen & 4095) == 0 && cancelled()) {
                out.cancelled = true;
                out.error = QStringLiteral("prekinuto");
                return false;
            }
            XlsxCellsWriter::Refusal refused = XlsxCellsWriter::Refusal::None;
            if (c.text) {
                // An empty text is skipped without being counted, as in the freexl route, so both
                // report the same kind of totals.
                if (c.utf8->empty())
                    return true;
                // A text of its own (shared is -1) is not in the shared table and must be added to
                // get an index. It is handed over at once, while the cell's pointer is still good:
                // the reader keeps only the last inline text.
                const quint32 index = c.shared >= 0 ? quint32(c.shared) : writer.addString(*c.utf8);
                refused = writer.text(c.row, c.col, index);
            } else {
                // A date format is recognised only by its kind. The cell gets one of the three
                // fixed styles above, not the format it had in the legacy workbook.
                const K kind = book.dateKind(c.format);
                if (kind == K::None)
                    refused = writer.number(c.row, c.col, c.number, numberStyle(c.format));
                else
                    refused = writer.number(c.row, c.col, dateSerial(c.number, kind),
                                            kind == K::Date ? dateStyle : kind == K::Time ? timeStyle : dateTimeStyle);
            }
            if (refused != XlsxCellsWriter::Refusal::None) {
                out.error = refusedCell(c.row, c.col, refused);
                return false;
            }
            if (c.row >= rowsWithValues.size())
                rowsWithValues.resize(size_t(c.row) + 1, false);
            if (!rowsWithValues[c.row]) {
                rowsWithValues[c.row] = true;
                ++out.rows;
            }
            ++out.cells;
            return true;
        });
        // readSheet returns false both when the callback stops it and when it gives up itself.
        // Either way the workbook is dropped unsaved, so a half-read sheet never passes for a full
        // result.
        if (!done || out.cancelled || !out.error.isEmpty())
            return out;
    }
    if (cancelled()) {
        out.cancelled = true;
        out.error = QStringLiteral("prekinuto");
        return out;
    }
    out.error = writer.save(outXlsx);
    if (!out.error.isEmpty())
        return out;
    return written(out, outXlsx, cancelled());
}

} // namespace

XlsConversionOutcome XlsXlsxConverter::convertFile(const QString &xlsPath, const QString &outXlsx,
                                                   const std::atomic<bool> *cancel)
{
    XlsConversionOutcome out;
    // A null flag means the conversion cannot be cancelled. Relaxed order is enough, because the
    // flag only says stop and no other data is passed along with it.
    const auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };

    // A plain workbook streams from its records straight to the writer; the
    // .xls library reads everything else (and says what is wrong with a
    // file that cannot be read).
    std::optional<QByteArray> stream;
    {
        // A failure here is not reported: without a stream the freexl route below runs and gives
        // the reason. The block also closes the file before freexl opens it by path.
        QFile f(xlsPath);
        bool read = false;
        const QByteArray file = f.open(QIODevice::ReadOnly) ? tesmor::imports::readFileBytes(f, &read) : QByteArray();
        if (read && !file.isEmpty())
            stream = tesmor::xls::compoundStream(file, QStringLiteral("Workbook"));
    }
    const std::optional<tesmor::xls::Biff8Workbook> plain =
        stream ? tesmor::xls::Biff8Workbook::open(*stream) : std::nullopt;

    // The choice is final. If convertPlain fails, its error is returned and freexl is not tried
    // afterwards.
    if (plain)
        return convertPlain(*plain, outXlsx, cancelled);

    FreexlHandle xls;
    unsigned int sheetCount = 0;
    int rc = FREEXL_OK;
    {
        const QByteArray inName = QFile::encodeName(xlsPath);
        rc = freexl_open(inName.constData(), &xls.h);
        if (rc != FREEXL_OK) {
            out.error = describeFreexl("Ne mogu otvoriti XLS", rc);
            return out;
        }
        unsigned int info = 0;
        // A password-protected workbook gets its own message, before any sheet is read.
        if (freexl_get_info(xls.h, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) {
            out.error = QStringLiteral("XLS je zaštićen lozinkom");
            return out;
        }
        rc = freexl_get_info(xls.h, FREEXL_BIFF_SHEET_COUNT, &sheetCount);
        if (rc != FREEXL_OK) {
            out.error = describeFreexl("Ne mogu pročitati listove", rc);
            return out;
        }
    }

    const QByteArray outName = QFile::encodeName(outXlsx);
    WorkbookHandle book;
    // The library only notes the name here and creates the file in workbook_close, so the returns
    // before that leave nothing at outXlsx.
    book.wb = workbook_new(outName.constData());
    if (!book.wb) {
        out.error = QStringLiteral("Ne mogu stvoriti XLSX: ") + outXlsx;
        return out;
    }
    // Formats belong to the workbook and are freed with it, so they need no cleanup of their own.
    lxw_format *dateFmt = workbook_add_format(book.wb);
    format_set_num_format(dateFmt, "dd.mm.yyyy");
    lxw_format *dateTimeFmt = workbook_add_format(book.wb);
    format_set_num_format(dateTimeFmt, "dd.mm.yyyy hh:mm:ss");
    lxw_format *timeFmt = workbook_add_format(book.wb);
    format_set_num_format(timeFmt, "hh:mm:ss");

    // Numbers keep their number format (money as "0.00", not General).
    const tesmor::xls::CellFormats formats =
        stream ? tesmor::xls::CellFormats::fromStream(*stream) : tesmor::xls::CellFormats();
    std::map<int, lxw_format *> numberFormats;
    // Makes a format on first use and keeps it by id, since adding one per cell would fill the
    // workbook with duplicates. Null stands for General and is also stored for an id above 49 that
    // has no code. The id fits uint8_t because that branch only sees ids up to 49.
    const auto numberFormat = [&](int id) -> lxw_format * {
        if (id == 0)
            return nullptr;
        auto it = numberFormats.find(id);
        if (it != numberFormats.end())
            return it->second;
        lxw_format *f = nullptr;
        const QByteArray code = formats.code(id).toUtf8();
        if (!code.isEmpty()) {
            f = workbook_add_format(book.wb);
            format_set_num_format(f, code.constData());
        } else if (id <= 49) { // built-in formats need no FORMAT record
            f = workbook_add_format(book.wb);
            format_set_num_format_index(f, uint8_t(id));
        }
        return numberFormats[id] = f;
    };

    for (unsigned int si = 0; si < sheetCount; ++si) {
        const char *rawName = nullptr;
        freexl_get_worksheet_name(xls.h, static_cast<unsigned short>(si), &rawName);
        QByteArray name = rawName ? QByteArray(rawName) : QByteArray();
        // A name the writer refuses (too long, duplicate, forbidden character)
        // falls back to a neutral one so the data still comes across.
        if (name.isEmpty() || workbook_validate_sheet_name(book.wb, name.constData()) != LXW_NO_ERROR)
            name = QStringLiteral("List%1").arg(si + 1).toUtf8();
        lxw_worksheet *ws = workbook_add_worksheet(book.wb, name.constData());
        if (!ws) {
            out.error = QStringLiteral("Ne mogu dodati list: ") + QString::fromUtf8(name);
            return out;
        }
        ++out.sheets;
        // The lookup uses the name from the legacy file, not the one written, since a sheet
        // renamed to "List1" would not be found. The cursor only moves forward, so each sheet
        // needs a new one and cells must be visited row by row, left to right. Asking for number
        // cells alone is fine: with formats at (0,1) and (2,0), asking for (2,0) steps over the
        // first.
        tesmor::xls::FormatCursor cellFormat(formats.sheet(QString::fromUtf8(rawName)));

        // freexl reads from one active sheet, so this must come before the size and the cells are
        // asked for.
        rc = freexl_select_active_worksheet(xls.h, static_cast<unsigned short>(si));
        if (rc != FREEXL_OK) {
            out.error = describeFreexl("Ne mogu otvoriti list", rc);
            return out;
        }
        unsigned int rows = 0;
        unsigned short cols = 0;
        rc = freexl_worksheet_dimensions(xls.h, &rows, &cols);
        if (rc != FREEXL_OK) {
            out.error = describeFreexl("Ne mogu pročitati veličinu lista", rc);
            return out;
        }
        for (unsigned int r = 0; r < rows; ++r) {
            if (cancelled()) {
                out.cancelled = true;
                out.error = QStringLiteral("prekinuto");
                return out;
            }
            // Set only after a cell has been written, so a row of blanks and empty texts does not
            // count. The continue statements in the switch go straight to the next column and skip
            // both this and the cell count.
            bool any = false;
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue v;
                rc = freexl_get_cell_value(xls.h, r, c, &v);
                if (rc != FREEXL_OK) {
                    out.error = describeFreexl("Ne mogu pročitati ćeliju", rc)
                        + QStringLiteral(" [%1:%2]").arg(r + 1).arg(c + 1);
                    return out;
                }
                lxw_error we = LXW_NO_ERROR;
                switch (v.type) {
                case FREEXL_CELL_INT:
                    we = worksheet_write_number(ws, r, c, v.value.int_value, numberFormat(cellFormat.at(r, c)));
                    break;
                case FREEXL_CELL_DOUBLE:
                    we = worksheet_write_number(ws, r, c, v.value.double_value, numberFormat(cellFormat.at(r, c)));
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                    if (v.value.text_value && *v.value.text_value)
                        we = worksheet_write_string(ws, r, c, v.value.text_value, nullptr);
                    else
                        continue;
                    break;
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME: {
                    // freexl gives dates as text, so they are turned back into serials to stay
                    // usable as dates in the XLSX.
                    const auto serial = serialFromFreexlText(v.value.text_value, v.type);
                    lxw_format *fmt = v.type == FREEXL_CELL_DATE ? dateFmt
                        : v.type == FREEXL_CELL_TIME             ? timeFmt
                                                                 : dateTimeFmt;
                    if (serial)
                        we = worksheet_write_number(ws, r, c, *serial, fmt);
                    else if (v.value.text_value) // keep what was there rather than lose it
                        we = worksheet_write_string(ws, r, c, v.value.text_value, nullptr);
                    break;
                }
                default:
                    continue; // empty cell
                }
                if (we != LXW_NO_ERROR) {
                    out.error = QStringLiteral("Ne mogu zapisati ćeliju [%1:%2]: %3")
                                    .arg(r + 1).arg(c + 1).arg(QString::fromUtf8(lxw_strerror(we)));
                    return out;
                }
                any = true;
                ++out.cells;
            }
            if (any)
                ++out.rows;
        }
    }
    if (out.sheets == 0)
        workbook_add_worksheet(book.wb, nullptr); // a workbook needs one sheet

    if (cancelled()) {
        out.cancelled = true;
        out.error = QStringLiteral("prekinuto");
        return out;
    }
    // Ownership is given up before the close, because workbook_close frees the workbook whether or
    // not it succeeds; the handle would otherwise free it a second time.
    lxw_workbook *wb = std::exchange(book.wb, nullptr);
    const lxw_error closed = workbook_close(wb);
    if (closed != LXW_NO_ERROR) {
        // A failed close can leave a partial file, which must not be taken for a result.
        QFile::remove(outXlsx);
        out.error = QStringLiteral("Ne mogu zapisati XLSX: ") + QString::fromUtf8(lxw_strerror(closed));
        return out;
    }
    return written(out, outXlsx, cancelled());
}

// Parameters are taken by value because the coroutine outlives the call that starts it. log and
// line are called without a test, so neither may be empty. log gets the full error, line the one
// cut for the user.
QCoro::Task<bool> XlsXlsxConverter::_convertXlsToXlsx(LogFn log, LogFn line, QString xlsPath, QString outXlsx,
                                                      std::chrono::milliseconds timeLimit)
{
    line(QStringLiteral("Čitam XLS i zapisujem XLSX…"));
    // The flag is shared, not local, because after a timeout this coroutine returns while the
    // worker may still be reading it. The lambda holds its own copies of the pointer and the paths
    // for the same reason.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    QFuture<XlsConversionOutcome> future = QtConcurrent::run(
        [xlsPath, outXlsx, cancel] { return XlsXlsxConverter::convertFile(xlsPath, outXlsx, cancel.get()); });
    const auto started = Clock::now();

    QFutureWatcher<XlsConversionOutcome> watcher;
    watcher.setFuture(future);
    // The wait ends on the finished signal or at the time limit. Which of the two happened is read
    // from the future afterwards, so a worker that finishes just at the limit still counts as
    // done.
    if (!future.isFinished())
        co_await qCoro(&watcher, &QFutureWatcher<XlsConversionOutcome>::finished, timeLimit);

    if (!future.isFinished()) {
        // The worker stops at its next check and removes whatever it wrote.
        cancel->store(true);
        // Whole seconds, rounded down: 180.4 s is shown as 180.
        const auto secs = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started).count();
        const QString err = QStringLiteral("vrijeme isteklo nakon %1 s").arg(secs);
        log(QStringLiteral("XLS conversion error (time limit): ") + err);
        line(cut(QStringLiteral("Greška konverzije: ") + err));
        co_return false;
    }
    const XlsConversionOutcome res = future.result();
    if (!res.ok) {
        log(QStringLiteral("XLS conversion error: ") + res.error);
        line(cut(QStringLiteral("Greška konverzije: ") + res.error));
        co_return false;
    }
    const QString summary = QStringLiteral("Listova: %1, redaka: %2, ćelija: %3").arg(tesmor::formatIntHr(res.sheets)).arg(tesmor::formatIntHr(res.rows)).arg(tesmor::formatIntHr(res.cells));
    log(QStringLiteral("XLS conversion done: ") + summary);
    line(cut(summary));
    co_return true;
}

void XlsXlsxConverter::_handleOriginalXls(const LogFn &, const QString &)
{
    // The import reads the sibling XLSX; the legacy file is the user's and stays untouched.
}

QCoro::Task<ConversionResult> XlsXlsxConverter::ensureXlsx(QString path, bool forceReconvert, LogFn log,
                                                           ProgressFn onProgress,
                                                           std::chrono::milliseconds timeLimit)
{
    // Calling an empty std::function throws, so a missing log is replaced once here, while
    // onProgress is tested at each report.
    if (!log)
        log = [](const QString &) {};
    const auto report = [&](int pct, const QString &text, ConversionStatus st) {
        log(QStringLiteral("[%1%] ").arg(pct) + text);
        if (onProgress)
            onProgress(pct, text, st);
    };

    report(0, QStringLiteral("Provjeravam datoteku..."), ConversionStatus::checking);
    const QFileInfo in(path);
    // This and the extension check throw before the try block, so the caller gets the exception
    // but no failed status through onProgress.
    if (!in.isFile())
        throw XlsXlsxConversionException(QStringLiteral("Datoteka ne postoji: ") + path);

    const QString fileName = in.fileName();
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // The last dot counts and case does not: "a.b.XLS" gives ".xls" and the base "a.b". A name
    // that only starts with a dot, such as ".xls", has no extension here and is refused below.
    const QString ext = dot > 0 ? fileName.mid(dot).toLower() : QString();
    if (ext == QLatin1String(".xlsx")) {
        report(100, QStringLiteral("Već je XLSX format"), ConversionStatus::skipped);
        co_return ConversionResult{path};
    }
    if (ext != QLatin1String(".xls"))
        throw XlsXlsxConversionException(QStringLiteral("Nepodržana ekstenzija: \"%1\" (očekujem .xls ili .xlsx)").arg(ext));

    report(10, QStringLiteral("Pripremam konverziju..."), ConversionStatus::checking);
    const QDir dir = in.dir();
    const QString base = fileName.left(dot);
    const QString target = dir.filePath(base + QStringLiteral(".xlsx"));
    const QFileInfo targetInfo(target);

    // An existing XLSX is reused when it is at least as new as the XLS, equal times included. If
    // either time is unknown the file is converted again, since a stale copy could not be told
    // apart.
    if (targetInfo.exists() && !forceReconvert) {
        const QDateTime xlsTime = in.lastModified();
        const QDateTime xlsxTime = targetInfo.lastModified();
        if (!xlsTime.isValid() || !xlsxTime.isValid()) {
            log(QStringLiteral("Ne mogu usporediti datume (reconvertiram): ")
                + QStringLiteral("vrijeme izmjene nije dostupno"));
        } else if (xlsTime <= xlsxTime) {
            report(100, QStringLiteral("XLSX je noviji ili isti od XLS"), ConversionStatus::skipped);
            co_return ConversionResult{target};
        } else {
            log(QStringLiteral("XLS je noviji od XLSX → reconvertiram: ") + target);
        }
    } else if (targetInfo.exists()) {
        log(QStringLiteral("forceReconvert=true → reconvertiram i prepisujem: ") + target);
    }

    report(20, QStringLiteral("Pripremam konverziju..."), ConversionStatus::staging);
    // Placed in the target's folder so that the final step is a rename within one volume, and
    // stamped with the time in milliseconds to keep it apart from files of earlier runs. The
    // import never sees a half-written file under the target name.
    const QString tmpOut =
        dir.filePath(base + QStringLiteral("__tmp_") + QString::number(QDateTime::currentMSecsSinceEpoch()) + QStringLiteral(".xlsx"));

    std::exception_ptr failure;
    try {
        report(30, QStringLiteral("Pokrećem Excel konverziju..."), ConversionStatus::converting);
        // A named function, not a temporary of the co_await expression: this
        // compiler destroys such temporaries twice.
        const LogFn line = [&](const QString &text) { report(50, text, ConversionStatus::converting); };
        const bool ok = co_await _convertXlsToXlsx(log, line, in.filePath(), tmpOut, timeLimit);
        // The throw lands in the catch below, which reports failed again with the exception's
        // text, so a listener can receive that status twice.
        if (!ok || !QFileInfo::exists(tmpOut)) {
            report(0, QStringLiteral("Konverzija nije uspjela"), ConversionStatus::failed);
            throw XlsXlsxConversionException(QStringLiteral("Konverzija nije uspjela (Excel COM)."));
        }

        report(70, QStringLiteral("Prebacujem rezultat..."), ConversionStatus::finalizing);
        // QFile::rename does not replace an existing file, so the old target has to go first.
        // exists follows links and is false for a link to a missing file, hence the separate link
        // test.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
            QFile old(target);
            if (!old.remove()) {
                log(QStringLiteral("Ne mogu obrisati postojeći .xlsx (možda je otvoren): ") + old.errorString());
                throw XlsXlsxConversionException(
                    QStringLiteral("Postojeći .xlsx je zaključan/otvoren pa ne mogu zamijeniti: ") + target);
            }
            log(QStringLiteral("Obrisan postojeći cilj: ") + target);
        }

        report(80, QStringLiteral("Dovršavam zamjenu..."), ConversionStatus::finalizing);
        QFile tmp(tmpOut);
        if (!tmp.rename(target))
            throw XlsXlsxConversionException(QStringLiteral("Ne mogu preimenovati privremeni XLSX u ") + target
                                             + QStringLiteral(": ") + tmp.errorString());

        report(90, QStringLiteral("Čistim privremene datoteke..."), ConversionStatus::cleanup);
        _handleOriginalXls(log, in.filePath());
        report(100, QStringLiteral("Konverzija završena"), ConversionStatus::completed);
        co_return ConversionResult{target};
    } catch (const std::exception &e) {
        report(0, QStringLiteral("Greška: ") + exceptionText(e), ConversionStatus::failed);
        // The exception is kept so that the temporary file can be removed before the caller sees
        // the failure.
        failure = std::current_exception();
    }
    // After a timeout the worker may not have created the file yet. It then removes its own output
    // in written, so both sides have to clean up.
    if (QFileInfo::exists(tmpOut))
        QFile::remove(tmpOut);
    std::rethrow_exception(failure);
}
