/*
 * Builds .xlsx files for tests in three ways: from hand-written XML parts, through libxlsxwriter,
 * and by generating the sheet XML as text. The hand-written and generated routes collect named
 * parts in a list and hand it to zipOf(), which packs them into an archive. The libxlsxwriter
 * route goes through Writer, which keeps a current sheet, takes rows of QVariant cells and writes
 * the file on close(). Functions that return bytes work in a temporary folder that is deleted when
 * they return, so the file is read back before that. In both row-based routes a cell's QVariant
 * type decides how it is stored, and an invalid QVariant leaves a gap.
 */
#include "xlsx_fixtures.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <cstdio>
#include <string>
#include <xlsxwriter.h>
#include <zip.h>

namespace fixtures {

// Packs the entries, in list order, into a zip file in a temporary folder and returns its bytes.
// An archive that cannot be created gives an empty array, which writeStreamedWorkbookFile() treats
// as failure.
QByteArray zipOf(const QList<QPair<QString, QByteArray>> &entries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.zip"));
    int err = 0;
    zip_t *z = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        return {};
    for (const auto &e : entries) {
        // libzip reads the buffers at zip_close; keep copies alive until then
        const QByteArray &data = e.second;
        // At least one byte is requested, because malloc(0) may return null; the source is still
        // given the real size, so an empty entry stays empty. The block must come from malloc: the
        // final 1 passed to zip_source_buffer() hands it to libzip, which releases it with free().
        void *copy = malloc(size_t(std::max<qsizetype>(data.size(), 1)));
        memcpy(copy, data.constData(), size_t(data.size()));
        zip_source_t *src = zip_source_buffer(z, copy, zip_uint64_t(data.size()), 1);
        // With ZIP_FL_OVERWRITE a later entry replaces an earlier one of the same name instead of
        // failing as a duplicate.
        zip_file_add(z, e.first.toUtf8().constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    }
    // The archive is written to disk here, so the file can be read back only after this call.
    zip_close(z);
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Wraps raw row XML in the parts a workbook needs. Sheet names are escaped, but the row,
// shared-string and style fragments go in verbatim, so the caller supplies well-formed XML and can
// build cells that a library would not write. An empty `sst` or `styles` leaves out both the part
// and its relationship.
QByteArray handWorkbook(const QList<QPair<QString, QByteArray>> &sheets, const QByteArray &sst,
                        const QByteArray &styles, bool reverseFiles)
{
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    const QByteArray relNs = "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"";
    const QByteArray relType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    QByteArray wb = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook " + ns + "><sheets>";
    QByteArray rels = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships " + relNs + ">";
    QList<QPair<QString, QByteArray>> sheetFiles;
    const int n = int(sheets.size());
    for (int i = 0; i < n; ++i) {
        // With reverseFiles the file numbers run against the workbook order: of three sheets, the
        // first is stored in sheet3.xml and the last in sheet1.xml. Only the relationship ids then
        // tell which file belongs to which sheet name.
        const int fileNo = reverseFiles ? n - i : i + 1;
        // Sheet ids start at rId10, which keeps them apart from rId1 (shared strings) and rId2
        // (styles) in the same relationships part.
        const QByteArray id = "rId" + QByteArray::number(i + 10);
        wb += "<sheet name=\"" + sheets[i].first.toHtmlEscaped().toUtf8() + "\" sheetId=\"" + QByteArray::number(i + 1)
            + "\" r:id=\"" + id + "\"/>";
        rels += "<Relationship Id=\"" + id + "\" Type=\"" + relType + "worksheet\" Target=\"worksheets/sheet"
              + QByteArray::number(fileNo) + ".xml\"/>";
        sheetFiles.append({QStringLiteral("xl/worksheets/sheet%1.xml").arg(fileNo),
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet " + ns + "><sheetData>"
                               + sheets[i].second + "</sheetData></worksheet>"});
    }
    wb += "</sheets></workbook>";
    // This condition must match the one that adds the sharedStrings.xml entry below, or the
    // relationship would point at a part that is not in the archive. The same holds for the
    // styles.
    if (!sst.isEmpty())
        rels += "<Relationship Id=\"rId1\" Type=\"" + relType + "sharedStrings\" Target=\"sharedStrings.xml\"/>";
    if (!styles.isEmpty())
        rels += "<Relationship Id=\"rId2\" Type=\"" + relType + "styles\" Target=\"styles.xml\"/>";
    rels += "</Relationships>";

    QList<QPair<QString, QByteArray>> entries;
    entries.append({QStringLiteral("[Content_Types].xml"),
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
                    "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"});
    entries.append({QStringLiteral("_rels/.rels"),
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships " + relNs + "><Relationship Id=\"rId1\" Type=\""
                        + relType + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"});
    // The list was filled in workbook order, so for three sheets it holds sheet3, sheet2, sheet1.
    // Turning it round puts sheet1.xml first in the archive, so neither archive order nor file
    // number gives the order of the sheets.
    if (reverseFiles)
        std::reverse(sheetFiles.begin(), sheetFiles.end());
    entries += sheetFiles;
    entries.append({QStringLiteral("xl/workbook.xml"), wb});
    entries.append({QStringLiteral("xl/_rels/workbook.xml.rels"), rels});
    if (!sst.isEmpty())
        entries.append({QStringLiteral("xl/sharedStrings.xml"),
                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst " + ns + ">" + sst + "</sst>"});
    if (!styles.isEmpty())
        entries.append({QStringLiteral("xl/styles.xml"),
                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet " + ns + ">" + styles + "</styleSheet>"});
    return zipOf(entries);
}

namespace {

// Thin layer over libxlsxwriter that maps QVariant cells to typed cells. The workbook owns the
// sheets and formats, and close() frees them together with it, so none of these pointers may be
// used afterwards.
struct Writer
{
    lxw_workbook *wb = nullptr;
    // The sheet row() writes to: the first one after construction, then the one added last by
    // sheet().
    lxw_worksheet *ws = nullptr;
    lxw_format *date = nullptr, *dateTime = nullptr, *time = nullptr;

    // Creates the workbook with its first sheet already in place, so sheet() is needed only from
    // the second one on.
    Writer(const QString &path, const QString &sheet, bool constantMemory)
    {
        // Constant-memory mode writes inline strings, the default mode a
        // shared-string table.
        lxw_workbook_options opts = {};
        opts.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
        wb = workbook_new_opt(path.toUtf8().constData(), &opts);
        ws = workbook_add_worksheet(wb, sheet.toUtf8().constData());
        // Excel stores dates and times as plain numbers; the number format is what marks a cell as
        // a date, a date with time or a time.
        date = workbook_add_format(wb);
        format_set_num_format(date, "dd.mm.yyyy");
        dateTime = workbook_add_format(wb);
        format_set_num_format(dateTime, "dd.mm.yyyy hh:mm");
        time = workbook_add_format(wb);
        format_set_num_format(time, "hh:mm:ss");
    }

    // Adds a sheet and makes it current; later row() calls go there and no call returns to an
    // earlier sheet.
    void sheet(const QString &name) { ws = workbook_add_worksheet(wb, name.toUtf8().constData()); }

    // Writes one row, zero-based, into the current sheet; a cell's position in the list is its
    // column. In constant-memory mode libxlsxwriter flushes a row once a later one begins, so rows
    // must then come in ascending order.
    void row(int r, const QVariantList &cells)
    {
        for (int c = 0; c < cells.size(); ++c) {
            const QVariant &v = cells[c];
            // The column number still advances, so {1, invalid, 3} fills A and C and leaves B
            // without a cell.
            if (!v.isValid())
                continue;
            const auto rr = lxw_row_t(r);
            const auto cc = lxw_col_t(c);
            switch (v.typeId()) {
            case QMetaType::QString:
                worksheet_write_string(ws, rr, cc, v.toString().toUtf8().constData(), nullptr);
                break;
            case QMetaType::Bool:
                worksheet_write_boolean(ws, rr, cc, v.toBool(), nullptr);
                break;
            case QMetaType::QDate: {
                const QDate d = v.toDate();
                lxw_datetime dt = {d.year(), d.month(), d.day(), 0, 0, 0};
                worksheet_write_datetime(ws, rr, cc, &dt, date);
                break;
            }
            case QMetaType::QDateTime: {
                const QDateTime t = v.toDateTime();
                // Seconds are stored in the value although the dd.mm.yyyy hh:mm format does not
                // display them; milliseconds are dropped.
                lxw_datetime dt = {t.date().year(), t.date().month(), t.date().day(), t.time().hour(),
                                   t.time().minute(), double(t.time().second())};
                worksheet_write_datetime(ws, rr, cc, &dt, dateTime);
                break;
            }
            case QMetaType::QTime: {
                const QTime t = v.toTime();
                // A zero date makes libxlsxwriter store only the fraction of a day, so 12:00:00
                // becomes 0.5.
                lxw_datetime dt = {0, 0, 0, t.hour(), t.minute(), double(t.second())};
                worksheet_write_datetime(ws, rr, cc, &dt, time);
                break;
            }
            default:
                // Formula is a custom type whose id exists only at run time, so it cannot be a
                // case label. The exact type is compared, which keeps a merely convertible value
                // out of this branch.
                if (v.canConvert<Formula>() && v.userType() == qMetaTypeId<Formula>()) {
                    const Formula f = v.value<Formula>();
                    // The formula is stored with a ready result: the text if there is one,
                    // otherwise the number in `cached`.
                    if (f.cachedText.isEmpty())
                        worksheet_write_formula_num(ws, rr, cc, f.formula.toUtf8().constData(), nullptr, f.cached);
                    else
                        worksheet_write_formula_str(ws, rr, cc, f.formula.toUtf8().constData(), nullptr,
                                                    f.cachedText.toUtf8().constData());
                } else {
                    worksheet_write_number(ws, rr, cc, v.toDouble(), nullptr);
                }
            }
        }
    }

    // Writes the file and frees the workbook, so it must be the last call and made only once.
    // False means libxlsxwriter reported an error while saving.
    bool close() { return workbook_close(wb) == LXW_NO_ERROR; }
};

} // namespace

// Asks `rowAt` for one row at a time, in ascending order, so the caller need not hold the whole
// table. The list is emptied before each call, so a callback that adds nothing gives an empty row
// rather than a repeat of the previous one.
bool writeWorkbookFile(const QString &path, int rowCount, const std::function<void(int, QVariantList &)> &rowAt,
                       const QString &sheetName, bool constantMemory)
{
    Writer w(path, sheetName, constantMemory);
    QVariantList cells;
    for (int r = 0; r < rowCount; ++r) {
        cells.clear();
        rowAt(r, cells);
        w.row(r, cells);
    }
    return w.close();
}

// Single-sheet form: saves through writeWorkbookFile() and returns the file's bytes, or an empty
// array if saving failed.
QByteArray writtenWorkbook(const QList<QVariantList> &rows, const QString &sheetName)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.xlsx"));
    if (!writeWorkbookFile(path, int(rows.size()), [&](int r, QVariantList &c) { c = rows[r]; }, sheetName))
        return {};
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Several sheets in list order, using the default mode with its shared-string table. An empty list
// gives an empty array, and that check must stay ahead of front(), which needs an element.
QByteArray writtenWorkbook(const QList<SheetRows> &sheets)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.xlsx"));
    if (sheets.isEmpty())
        return {};
    Writer w(path, sheets.front().first, false);
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        // The Writer constructor has already added the sheet for index 0.
        if (i > 0)
            w.sheet(sheets[i].first);
        for (int r = 0; r < sheets[i].second.size(); ++r)
            w.row(r, sheets[i].second[r]);
    }
    if (!w.close())
        return {};
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

namespace {

// Character data with &, < and > as entity references; with `references`
// every letter outside ASCII as a numeric character reference.
void appendEscaped(std::string &out, const QString &text, bool references)
{
    // Going byte by byte cannot split a letter: the three escaped characters are ASCII, and the
    // bytes of a multi-byte UTF-8 sequence are all 0x80 or above.
    const QByteArray utf8 = text.toUtf8();
    if (!references) {
        for (const char ch : utf8) {
            switch (ch) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += ch;
            }
        }
        return;
    }
    // Whole code points are needed here: a character outside the basic plane is two QChars, and a
    // reference to half a surrogate pair is not valid XML. U+00E9 becomes &#233; and U+1F600
    // becomes &#128512;.
    for (const char32_t cp : text.toUcs4()) {
        switch (cp) {
        case U'&': out += "&amp;"; break;
        case U'<': out += "&lt;"; break;
        case U'>': out += "&gt;"; break;
        default:
            if (cp < 0x80) {
                out += char(cp);
            } else {
                // The longest reference, &#1114111;, takes 10 characters and a terminator, so it
                // fits. snprintf() returns the length without the terminator, which is exactly
                // what is appended.
                char ref[16];
                out.append(ref, size_t(std::snprintf(ref, sizeof ref, "&#%u;", unsigned(cp))));
            }
        }
    }
}

// Turns a zero-based column into its letters: 0 is A, 25 is Z, 26 is AA, 701 is ZZ.
std::string columnName(int c)
{
    std::string name;
    // Letters have no zero digit, so 1 is subtracted before each division. For column 26, c starts
    // at 27: 26 % 26 gives A, c becomes 1, then 0 % 26 gives the second A and c reaches 0.
    for (++c; c > 0; c = (c - 1) / 26)
        name.insert(name.begin(), char('A' + (c - 1) % 26));
    return name;
}

// cellXfs: 0 General, 1 date, 2 whole number, 3 other numbers, 4 text
constexpr char kStreamedStyles[] =
    "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"dd\\.mm\\.yyyy\"/></numFmts>"
    "<fonts count=\"1\"><font><sz val=\"10\"/><name val=\"Arial\"/></font></fonts>"
    "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
    "<borders count=\"1\"><border/></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"5\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"1\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"4\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"49\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/></cellXfs>";

} // namespace

bool writeStreamedWorkbookFile(const QString &path, int rowCount, const std::function<void(int, QVariantList &)> &rowAt,
                               TextCells texts, const QString &sheetName)
{
    std::string rows;
    // Maps a text to its position in `shared`. The two grow together, so an index always matches
    // the order of the <si> items.
    QHash<QString, int> sharedIndex;
    std::string shared;
    // Counts text cells, repeats included, while sharedIndex counts distinct texts. Cells a, b, a
    // get the indexes 0, 1, 0, with count 3 and uniqueCount 2.
    int sharedRefs = 0;
    int width = 0;
    QVariantList cells;
    char num[64];
    for (int r = 0; r < rowCount; ++r) {
        cells.clear();
        rowAt(r, cells);
        // The widest row so far; the dimension and the column list need it, which is why the
        // sheet's head is built after its rows.
        width = std::max(width, int(cells.size()));
        const std::string rowNo = std::to_string(r + 1);
        rows += "<row r=\"" + rowNo + "\" spans=\"1:" + std::to_string(cells.size()) + "\">";
        for (int c = 0; c < cells.size(); ++c) {
            const QVariant &v = cells[c];
            if (!v.isValid())
                continue;
            // The tag is left open here: each branch below adds its attributes first and then
            // closes the cell. Column 1 of row 2 starts as <c r="B3". The s values are positions
            // in the cellXfs of kStreamedStyles, so the two must change together.
            rows += "<c r=\"" + columnName(c) + rowNo + '"';
            switch (v.typeId()) {
            case QMetaType::QString:
                if (texts == TextCells::Inline) {
                    rows += " s=\"4\" t=\"inlineStr\"><is><t";
                    const QString t = v.toString();
                    // XML readers may drop spaces at the ends of a text unless
                    // xml:space="preserve" is set.
                    if (!t.isEmpty() && (t.front().isSpace() || t.back().isSpace()))
                        rows += " xml:space=\"preserve\"";
                    rows += '>';
                    appendEscaped(rows, t, true);
                    rows += "</t></is></c>";
                } else {
                    const QString t = v.toString();
                    auto it = sharedIndex.constFind(t);
                    if (it == sharedIndex.constEnd()) {
                        // The size is taken before the insertion, so the first text gets index 0
                        // and the next new one 1.
                        it = sharedIndex.insert(t, int(sharedIndex.size()));
                        shared += "<si><t";
                        if (!t.isEmpty() && (t.front().isSpace() || t.back().isSpace()))
                            shared += " xml:space=\"preserve\"";
                        shared += '>';
                        appendEscaped(shared, t, false);
                        shared += "</t></si>";
                    }
                    ++sharedRefs;
                    rows += " s=\"4\" t=\"s\"><v>" + std::to_string(*it) + "</v></c>";
                }
                break;
            case QMetaType::QDate: {
                lxw_datetime dt = {v.toDate().year(), v.toDate().month(), v.toDate().day(), 0, 0, 0};
                // A date becomes its Excel day number, for example 45292 for 1 January 2024; style
                // 1 makes it show as a date.
                std::snprintf(num, sizeof num, "%.16G", lxw_datetime_to_excel_datetime(&dt));
                rows += " s=\"1\" t=\"n\"><v>" + std::string(num) + "</v></c>";
                break;
            }
            case QMetaType::Int:
            case QMetaType::LongLong:
                rows += " s=\"2\" t=\"n\"><v>" + std::to_string(v.toLongLong()) + "</v></c>";
                break;
            default:
                // Sixteen significant digits at most, without trailing zeros: 2.50 is written as
                // 2.5. The G format switches to an exponent for very large or small values, so the
                // text stays well within `num`.
                std::snprintf(num, sizeof num, "%.16G", v.toDouble());
                rows += " s=\"3\" t=\"n\"><v>" + std::string(num) + "</v></c>";
            }
        }
        rows += "</row>\r\n";
    }
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    // The bottom right cell of the used range: 3 rows of at most 5 cells give E3. The lower bounds
    // of 1 make an empty sheet A1 instead of a column before A or a row 0.
    const std::string last = columnName(std::max(width, 1) - 1) + std::to_string(std::max(rowCount, 1));
    std::string cols = "<cols>";
    for (int c = 0; c < width; ++c)
        cols += "<col min=\"" + std::to_string(c + 1) + "\" max=\"" + std::to_string(c + 1)
              + "\" width=\"14.7109375\" customWidth=\"1\"/>";
    cols += "</cols>";
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<worksheet " + ns.toStdString()
                           + "><dimension ref=\"A1:" + last + "\"/><sheetViews><sheetView workbookViewId=\"0\">"
                             "<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"
                             "</sheetView></sheetViews><sheetFormatPr defaultRowHeight=\"12.75\"/>"
                           + cols + "<sheetData>\r\n";
    QByteArray sheet;
    sheet.reserve(qsizetype(head.size() + rows.size() + 64));
    sheet.append(head.data(), qsizetype(head.size()));
    sheet.append(rows.data(), qsizetype(rows.size()));
    // Swapping with an empty string gives the buffer back at once, where clear() would normally
    // keep its capacity; the rows have already been copied into `sheet`.
    std::string().swap(rows);
    sheet += "</sheetData><pageMargins left=\"0.75\" right=\"0.75\" top=\"1\" bottom=\"1\" header=\"0.5\" "
             "footer=\"0.5\"/></worksheet>";

    const QByteArray relNs = "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"";
    const QByteArray relType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const QByteArray xmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
    QByteArray rels = xmlHead + "<Relationships " + relNs + "><Relationship Id=\"rId1\" Type=\"" + relType
                    + "worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + relType
                    + "styles\" Target=\"styles.xml\"/>";
    // A shared table needs three things that depend on the same condition: this relationship, the
    // content type override and the part itself. With inline texts all three are left out.
    if (texts == TextCells::Shared)
        rels += "<Relationship Id=\"rId3\" Type=\"" + relType + "sharedStrings\" Target=\"sharedStrings.xml\"/>";
    rels += "</Relationships>";
    QList<QPair<QString, QByteArray>> entries{
        {QStringLiteral("[Content_Types].xml"),
         xmlHead + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                   "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                   "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                   "<Override PartName=\"/xl/workbook.xml\" "
                   "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                   "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
                   "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
                   "<Override PartName=\"/xl/styles.xml\" "
                   "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
                   + (texts == TextCells::Shared
                          ? QByteArray("<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/"
                                       "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>")
                          : QByteArray())
                   + "</Types>"},
        {QStringLiteral("_rels/.rels"), xmlHead + "<Relationships " + relNs + "><Relationship Id=\"rId1\" Type=\"" + relType
                                            + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {QStringLiteral("xl/workbook.xml"),
         xmlHead + "<workbook " + ns + "><sheets><sheet name=\"" + sheetName.toHtmlEscaped().toUtf8()
             + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {QStringLiteral("xl/_rels/workbook.xml.rels"), rels},
        {QStringLiteral("xl/styles.xml"), xmlHead + "<styleSheet " + ns + ">" + kStreamedStyles + "</styleSheet>"},
        {QStringLiteral("xl/worksheets/sheet1.xml"), sheet},
    };
    // The entry shares the bytes, so the part keeps its content after this.
    sheet.clear();
    // The table goes last into the archive, after the sheet whose cells refer to it by index.
    if (texts == TextCells::Shared)
        entries.append({QStringLiteral("xl/sharedStrings.xml"),
                        xmlHead + "<sst " + ns + " count=\"" + QByteArray::number(sharedRefs) + "\" uniqueCount=\""
                            + QByteArray::number(sharedIndex.size()) + "\">" + QByteArray::fromStdString(shared)
                            + "</sst>"});
    const QByteArray zip = zipOf(entries);
    QFile f(path);
    // The checks run from left to right, so a failed zip leaves an existing file at `path`
    // untouched. A short write also counts as failure.
    return !zip.isEmpty() && f.open(QIODevice::WriteOnly) && f.write(zip) == zip.size();
}

} // namespace fixtures
