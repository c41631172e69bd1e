/*
 * Writes one day's sales into an XLSX sheet and returns the file's bytes. The C library writes
 * only to a path, so the sheet goes to a staging file, which is read back and then deleted. Rows
 * are filled from top to bottom through one running `row` counter, so the order of the calls is
 * the layout of the sheet.
 */
#include "features/daily_sales/utils/daily_report_workbook.h"

#include "core/daily_sales/daily_sales_record.h"
#include "utils/json_utils.h"
#include "utils/xlsx_workbook_handle.h"

#include <QFile>

namespace daily_sales {

QByteArray encodeDailyReportWorkbook(const DailySalesRecord &rec, const QString &stagingPath)
{
    const QByteArray stagingName = QFile::encodeName(stagingPath);
    XlsxWorkbookHandle book(workbook_new(stagingName.constData()));
    if (!book)
        throw DailyReportFileError(QStringLiteral("Ne mogu generirati XLSX datoteku."));
    lxw_worksheet *ws = workbook_add_worksheet(book.get(), "Dnevna prodaja");
    if (!ws)
        throw DailyReportFileError(QStringLiteral("Ne mogu generirati XLSX datoteku."));
    auto text = [ws](int row, int col, const QString &s) {
        worksheet_write_string(ws, lxw_row_t(row), lxw_col_t(col), s.toUtf8().constData(), nullptr);
    };
    // Amounts pass through finiteOr first, because a numeric cell has to hold a finite number.
    auto number = [ws](int row, int col, double v) {
        worksheet_write_number(ws, lxw_row_t(row), lxw_col_t(col), tesmor::json::finiteOr(v), nullptr);
    };
    // Rows count from 0: the date in 0, the headings in 2, the employees in 3 to 5, the totals in
    // 6 and the visitors from 9 to 12. A line added above moves all that follow.
    int row = 0;
    text(row, 0, QStringLiteral("Datum"));
    text(row, 1, rec.date);
    ++row;
    text(row++, 0, QString());
    text(row, 0, QStringLiteral("Zaposlenik"));
    text(row, 1, QStringLiteral("Maloprodaja"));
    text(row, 2, QStringLiteral("Veleprodaja"));
    text(row, 3, QStringLiteral("Ukupno"));
    ++row;
    auto addEmp = [&](const QString &name, const SalesPair &p) {
        text(row, 0, name);
        number(row, 1, p.mp);
        number(row, 2, p.vp);
        number(row, 3, p.mp + p.vp);
        ++row;
    };
    addEmp(QStringLiteral("Rosvika"), rec.rosvika);
    addEmp(QStringLiteral("Melvira"), rec.melvira);
    addEmp(QStringLiteral("Web Shop"), rec.web);
    const double mp = rec.rosvika.mp + rec.melvira.mp + rec.web.mp;
    const double vp = rec.rosvika.vp + rec.melvira.vp + rec.web.vp;
    text(row, 0, QStringLiteral("UKUPNO"));
    number(row, 1, mp);
    number(row, 2, vp);
    number(row, 3, mp + vp);
    ++row;
    text(row++, 0, QString());
    text(row++, 0, QString());
    text(row++, 0, QStringLiteral("Posjetitelji"));
    text(row, 0, QStringLiteral("Jutro"));
    number(row++, 1, double(rec.visitors.jutro));
    text(row, 0, QStringLiteral("Poslijepodne"));
    number(row++, 1, double(rec.visitors.poslijepodne));
    text(row, 0, QStringLiteral("Ukupno"));
    number(row++, 1, double(rec.visitors.total()));
    // The library writes the file when the workbook is closed, so the reading below has to come
    // after this.
    const lxw_error closed = book.close();

    QByteArray bytes;
    {
        // The inner scope closes the file before it is removed; some systems refuse to delete an
        // open file. After a failed close nothing is read, and the empty result leads to the
        // exception, still after the removal.
        QFile f(stagingPath);
        if (closed == LXW_NO_ERROR && f.open(QIODevice::ReadOnly))
            bytes = f.readAll();
    }
    QFile::remove(stagingPath);
    if (bytes.isEmpty())
        throw DailyReportFileError(QStringLiteral("Ne mogu generirati XLSX datoteku."));
    return bytes;
}

} // namespace daily_sales
