#pragma once
// The cells of an exported table, written alike into a workbook
// (ExcelExportHelper) and into a CSV file (csvText): one QVariant a cell,
// holding a text (QString), a whole number (int, qint64), a quantity or other
// real (double), an amount of money (money(): rounded to cents) or a day
// (date()). A workbook gets number cells for the numbers (money shown with two
// decimals, dates as dates), a CSV file the texts below, so that a figure
// reads the same in both and nobody meets 1550.8799999999999.
#include <QDate>
#include <QString>
#include <QVariant>
#include <optional>

namespace export_cells {

// An amount in euros, already rounded to cents.
struct Money
{
    double euros = 0;
};

// A calendar day.
struct Day
{
    QDate date;
};

// Halves away from zero on the double as it is (1.005 gives 1.00, as the
// offers round); a value that is not finite gives 0.
double roundedToCents(double euros);
// A money cell of `euros` rounded to cents.
QVariant money(double euros);
// A money cell, or an empty text when there is no amount.
QVariant money(const std::optional<double> &euros);
// The amount of a money cell; nothing for any other cell.
std::optional<double> moneyOf(const QVariant &cell);
// The day of a day cell; nothing for any other cell.
std::optional<QDate> dayOf(const QVariant &cell);

// A stored date ("yyyy-MM-dd", with or without a time after it) as a day
// cell; a text that is no date stays the trimmed text, none or a blank one
// is an empty text.
QVariant date(const std::optional<QString> &stored);

// The shortest decimal text that reads back as the number, with a point and
// always a fractional part (3 as 3.0), in exponent form (1e+21, 1e-7) from
// 1e21 up and below 1e-6; empty for a value that is not finite.
QString realText(double v);

// A whole number or a real of any of the variant's number types.
bool isNumber(const QVariant &cell);

// A cell as a CSV file writes it: money with two decimals and a point
// ("1550.88"), a date as dd.MM.yyyy, a whole number in digits, a real by
// realText, a text as it is, anything empty as "".
QString csvText(const QVariant &cell);

} // namespace export_cells
