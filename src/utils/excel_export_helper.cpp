#include "utils/excel_export_helper.h"
#include "core/api/api_exception.h"
#include "utils/xlsx_workbook_handle.h"

#include <QCoro/QCoroFuture>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtConcurrent>
#include <cmath>
#include <functional>

namespace {

[[noreturn]] void fail(const QString &what, lxw_error err)
{
    throw TesmorException(QStringLiteral("XLSX: %1 (%2)").arg(what, QString::fromUtf8(lxw_strerror(err))));
}

void check(lxw_error err, const char *what)
{
    if (err != LXW_NO_ERROR)
        fail(QString::fromLatin1(what), err);
}

bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

struct Result
{
    QByteArray bytes;
    QString error;
};

} // namespace

namespace {

// Builds a workbook through `fill` in a private folder that goes away with
// us (the writer works only on files) and answers its bytes.
QByteArray writeWorkbook(const std::function<void(lxw_workbook *)> &fill)
{
    QTemporaryDir tmp;
    if (!tmp.isValid())
        throw TesmorException(QStringLiteral("XLSX: ne mogu stvoriti privremenu mapu: ") + tmp.errorString());
    const QString path = tmp.filePath(QStringLiteral("export.xlsx"));
    const QByteArray nativePath = QFile::encodeName(path);

    lxw_workbook_options options{};
    options.tmpdir = nullptr;
    XlsxWorkbookHandle book(workbook_new_opt(nativePath.constData(), &options));
    if (!book)
        throw TesmorException(QStringLiteral("XLSX: ne mogu stvoriti radnu knjigu"));
    fill(book.get());
    const lxw_error closed = book.close();
    if (closed != LXW_NO_ERROR)
        fail(QStringLiteral("zapisivanje nije uspjelo"), closed);

    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw TesmorException(QStringLiteral("XLSX: ne mogu pročitati datoteku: ") + f.errorString());
    return f.readAll();
}

} // namespace

QByteArray ExcelExportHelper::encode(const QStringList &headers, const Rows &rows)
{
    return writeWorkbook([&](lxw_workbook *book) {
        lxw_worksheet *ws = workbook_add_worksheet(book, nullptr); // "Sheet1"
        if (!ws)
            throw TesmorException(QStringLiteral("XLSX: ne mogu stvoriti list"));
        lxw_format *headerFormat = workbook_add_format(book);
        format_set_bold(headerFormat);
        format_set_pattern(headerFormat, LXW_PATTERN_SOLID);
        format_set_bg_color(headerFormat, 0xE0E0E0);

        for (int c = 0; c < headers.size(); ++c)
            check(worksheet_write_string(ws, 0, lxw_col_t(c), headers[c].toUtf8().constData(), headerFormat),
                  "header");
        for (qsizetype r = 0; r < rows.size(); ++r) {
            const QVariantList &row = rows[r];
            const auto sheetRow = lxw_row_t(r + 1);
            for (qsizetype c = 0; c < row.size(); ++c) {
                const QVariant &v = row[c];
                const auto col = lxw_col_t(c);
                lxw_error err;
                if (v.typeId() == QMetaType::Bool) {
                    err = worksheet_write_boolean(ws, sheetRow, col, v.toBool(), nullptr);
                } else if (isNumber(v) && std::isfinite(v.toDouble())) {
                    err = worksheet_write_number(ws, sheetRow, col, v.toDouble(), nullptr);
                } else {
                    // null and non-finite numbers (which no sheet can hold) become empty text
                    const QString text = (v.isNull() || isNumber(v)) ? QString() : v.toString();
                    err = worksheet_write_string(ws, sheetRow, col, text.toUtf8().constData(), nullptr);
                }
                check(err, "cell");
            }
        }
    });
}

QByteArray ExcelExportHelper::encodeTextSheet(const QString &sheetName, const QList<QStringList> &rows)
{
    return writeWorkbook([&](lxw_workbook *book) {
        const QByteArray name = sheetName.toUtf8();
        lxw_worksheet *ws = workbook_add_worksheet(book, name.constData());
        if (!ws)
            throw TesmorException(QStringLiteral("XLSX: ne mogu stvoriti list"));
        for (qsizetype r = 0; r < rows.size(); ++r)
            for (qsizetype c = 0; c < rows[r].size(); ++c)
                check(worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), rows[r][c].toUtf8().constData(),
                                             nullptr),
                      "cell");
    });
}

QString ExcelExportHelper::saveTo(const QString &folder, const QString &fileName, const QByteArray &bytes)
{
    if (!QDir().mkpath(folder))
        throw TesmorException(QStringLiteral("Ne mogu stvoriti mapu: ") + folder);
    const QString path = QDir(folder).filePath(fileName);
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        throw TesmorException(QStringLiteral("Ne mogu spremiti datoteku %1: %2").arg(path, out.errorString()));
    if (out.write(bytes) != bytes.size() || !out.commit())
        throw TesmorException(QStringLiteral("Ne mogu spremiti datoteku %1: %2").arg(path, out.errorString()));
    return path;
}

bool ExcelExportHelper::openWithDesktop(const QString &path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

QCoro::Task<ExcelExportHelper::Saved> ExcelExportHelper::saveAndOpenExcel(QString fileName, QStringList headers,
                                                                          Rows rows, Opener open)
{
    // The future is made in a statement of its own: g++ 12 destroys a lambda
    // built inside a co_await expression twice (a double free of the lists).
    QFuture<Result> work = QtConcurrent::run([headers = std::move(headers), rows = std::move(rows)] {
        Result r;
        try {
            r.bytes = encode(headers, rows);
        } catch (const std::exception &e) {
            r.error = exceptionText(e);
        }
        return r;
    });
    const Result built = co_await work;
    if (!built.error.isEmpty())
        throw TesmorException(built.error);

    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty())
        throw TesmorException(QStringLiteral("Mapa dokumenata nije pronađena."));
    Saved saved;
    saved.path = saveTo(docs, fileName, built.bytes);
    if (open)
        saved.opened = co_await open(saved.path);
    co_return saved;
}
