#include "xlsx_fixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <xlsxwriter.h>
#include <zip.h>

namespace fixtures {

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
        void *copy = malloc(size_t(std::max<qsizetype>(data.size(), 1)));
        memcpy(copy, data.constData(), size_t(data.size()));
        zip_source_t *src = zip_source_buffer(z, copy, zip_uint64_t(data.size()), 1);
        zip_file_add(z, e.first.toUtf8().constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    }
    zip_close(z);
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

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
        const int fileNo = reverseFiles ? n - i : i + 1;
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

struct Writer
{
    lxw_workbook *wb = nullptr;
    lxw_worksheet *ws = nullptr;
    lxw_format *date = nullptr, *dateTime = nullptr, *time = nullptr;

    Writer(const QString &path, const QString &sheet, bool constantMemory)
    {
        // Constant-memory mode writes inline strings, the default mode a
        // shared-string table.
        lxw_workbook_options opts = {};
        opts.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
        wb = workbook_new_opt(path.toUtf8().constData(), &opts);
        ws = workbook_add_worksheet(wb, sheet.toUtf8().constData());
        date = workbook_add_format(wb);
        format_set_num_format(date, "dd.mm.yyyy");
        dateTime = workbook_add_format(wb);
        format_set_num_format(dateTime, "dd.mm.yyyy hh:mm");
        time = workbook_add_format(wb);
        format_set_num_format(time, "hh:mm:ss");
    }

    void row(int r, const QVariantList &cells)
    {
        for (int c = 0; c < cells.size(); ++c) {
            const QVariant &v = cells[c];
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
                lxw_datetime dt = {t.date().year(), t.date().month(), t.date().day(), t.time().hour(),
                                   t.time().minute(), double(t.time().second())};
                worksheet_write_datetime(ws, rr, cc, &dt, dateTime);
                break;
            }
            case QMetaType::QTime: {
                const QTime t = v.toTime();
                lxw_datetime dt = {0, 0, 0, t.hour(), t.minute(), double(t.second())};
                worksheet_write_datetime(ws, rr, cc, &dt, time);
                break;
            }
            default:
                if (v.canConvert<Formula>() && v.userType() == qMetaTypeId<Formula>()) {
                    const Formula f = v.value<Formula>();
                    worksheet_write_formula_num(ws, rr, cc, f.formula.toUtf8().constData(), nullptr, f.cached);
                } else {
                    worksheet_write_number(ws, rr, cc, v.toDouble(), nullptr);
                }
            }
        }
    }

    bool close() { return workbook_close(wb) == LXW_NO_ERROR; }
};

} // namespace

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

} // namespace fixtures
