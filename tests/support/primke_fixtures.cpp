/*
 * Computes goods-receipt rows from the row index alone, so the same row count yields the same data
 * on every run. The CSV, XLSX and XLS builders share the tables and the dayOf() and cents()
 * helpers, but each spells out the columns itself. A change to a column therefore has to be made
 * in all three and in kHeader.
 */
#include "primke_fixtures.h"

#include "biff8_writer.h"
#include "xlsx_fixtures.h"

#include <QDate>
#include <QFile>
#include <QStringEncoder>
#include <QStringList>
#include <QTemporaryDir>

namespace fixtures {

namespace {
// Supplier, place and tax number all go by i % 7, so a supplier keeps its place and number. The
// literal 7, and the 6 for articles, must match the array lengths.
const char *const kSuppliers[] = {"Čvor elektro d.o.o.", "Đurić elektro j.d.o.o.", "Šoltanka rasvjeta d.o.o.",
                                  "Žarko kabeli d.o.o.", "Ćosić i sinovi d.o.o.", "Kabel-Trade d.o.o.",
                                  "Elektromaterijal d.o.o."};
const char *const kPlaces[] = {"Čakovec", "Đakovo", "Split", "Požega", "Šibenik", "Zagreb", "Osijek"};
const char *const kArticles[] = {"Kabel PP-Y 3×1,5", "Utičnica šuko bijela", "Sklopka FID 40A", "Žarulja LED E27",
                                 "Čahura E14", "Razvodna kutija Ø 80"};
const QStringList kHeader = {"BROJ",      "DATUM",       "NAZIV_DOBAVLJACA", "MJESTO",    "PDV_ID_BR_OIB", "SIFRA_ROBE",
                             "NAZIV_ROBE_USLUGE", "JMJ", "KOLICINA",         "NABCIJENA", "MPC"};

// Ten rows share a day, as they share a document number. 2024 has 366 days, so row 3650 falls on
// 31 December and row 3660 starts again at 1 January.
QDate dayOf(int i) { return QDate(2024, 1, 1).addDays((i / 10) % 366); }
// Purchase price in whole cents, from 150 to 9149: row 5 gives 335, which is 3.35. The retail
// price is twice that.
qint64 cents(int i) { return 150 + (i * 37) % 9000; }
} // namespace

QString primkeSupplier(int i) { return QString::fromUtf8(kSuppliers[i % 7]); }

QByteArray primkeCsv1250(int rows)
{
    QString out = kHeader.join(u';') + QStringLiteral("\r\n");
    for (int i = 0; i < rows; ++i) {
        const qint64 c = cents(i);
        // Decimal commas are put together from whole cents, with the remainder padded to two
        // digits: row 0 has 150 cents, giving "1,50" and "3,00". Fields are not quoted, so a ';'
        // inside an article name would shift the columns.
        out += QStringLiteral("%1;%2;%3;%4;%5;A-%6;%7;%8;%9;%10,%11;%12,%13\r\n")
                   .arg(100 + i / 10)
                   .arg(dayOf(i).toString(QStringLiteral("dd.MM.yyyy")))
                   .arg(primkeSupplier(i), QString::fromUtf8(kPlaces[i % 7]))
                   .arg(12345678900LL + i % 7)
                   .arg(i % 997)
                   .arg(QString::fromUtf8(kArticles[i % 6]).remove(u';'))
                   .arg(i % 5 == 0 ? QStringLiteral("m") : QStringLiteral("kom"))
                   .arg(1 + i % 20)
                   .arg(c / 100)
                   .arg(c % 100, 2, 10, QLatin1Char('0'))
                   .arg(c * 2 / 100)
                   .arg(c * 2 % 100, 2, 10, QLatin1Char('0'));
    }
    QStringEncoder cp1250("windows-1250");
    return cp1250(out);
}

// Appends to `c` without clearing it, so the list has to come in empty.
void primkeRow(int r, QVariantList &c)
{
    if (r == 0) {
        for (const QString &h : kHeader)
            c << h;
        return;
    }
    const int i = r - 1;
    // The article code repeats after 997 rows but the name after 6, so one code can carry
    // different names: rows 0 and 997 are both A-0.
    c << 100 + i / 10 << dayOf(i) << primkeSupplier(i) << QString::fromUtf8(kPlaces[i % 7])
      << QString::number(12345678900LL + i % 7) << QStringLiteral("A-%1").arg(i % 997)
      << QString::fromUtf8(kArticles[i % 6]) << (i % 5 == 0 ? QStringLiteral("m") : QStringLiteral("kom"))
      << 1 + i % 20 << cents(i) / 100.0 << cents(i) * 2 / 100.0;
}

bool writePrimkeXlsx(const QString &path, int rows)
{
    return writeWorkbookFile(path, rows + 1, &primkeRow);
}

QByteArray primkeXlsx(int rows)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("primke.xlsx"));
    if (!writePrimkeXlsx(path, rows))
        return {};
    // The bytes are read before `dir` goes out of scope and removes the file.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray primkeXls(int rows)
{
    Biff8Writer book;
    const int sheet = book.addSheet(QStringLiteral("Primke"));
    for (int col = 0; col < kHeader.size(); ++col)
        book.setText(sheet, 0, col, kHeader[col]);
    for (int i = 0; i < rows; ++i) {
        // Row 0 holds the header, so data row i lands one lower; the column numbers follow
        // kHeader.
        const int r = i + 1;
        book.setNumber(sheet, r, 0, 100 + i / 10);
        book.setDate(sheet, r, 1, dayOf(i), Biff8Writer::DateStyle::CustomDate);
        book.setText(sheet, r, 2, primkeSupplier(i));
        book.setText(sheet, r, 3, QString::fromUtf8(kPlaces[i % 7]));
        book.setText(sheet, r, 4, QString::number(12345678900LL + i % 7));
        book.setText(sheet, r, 5, QStringLiteral("A-%1").arg(i % 997));
        book.setText(sheet, r, 6, QString::fromUtf8(kArticles[i % 6]));
        book.setText(sheet, r, 7, i % 5 == 0 ? QStringLiteral("m") : QStringLiteral("kom"));
        book.setNumber(sheet, r, 8, 1 + i % 20);
        book.setMoney(sheet, r, 9, cents(i) / 100.0);
        book.setMoney(sheet, r, 10, cents(i) * 2 / 100.0);
    }
    return book.build();
}

} // namespace fixtures
