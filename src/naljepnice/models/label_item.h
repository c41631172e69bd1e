#pragma once
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

// One article line of the shelf-label maker, already normalised: code, name
// and unit trimmed, the retail price with VAT as a number. Imported rows
// carry the id that names them in the stored choice of rows to print.
struct LabelItem
{
    QString sku;
    QString naziv;
    QString jmj;
    double mpc = 0;
    QString importId; // "__import_id"; empty for an article found by search

    // The text a label shows for the column `key`: "sku", "naziv" and "jmj"
    // as they are, "mpc" as the shortest decimal that reads back with at
    // least one decimal (12 gives "12.0"); any other key gives "".
    QString columnText(QStringView key) const;

    bool operator==(const LabelItem &o) const = default;
};

// One cell of a sheet: an article, or nothing (a skipped or empty cell,
// drawn with its grid lines only).
using LabelCell = std::optional<LabelItem>;
using LabelPage = QList<LabelCell>;
