#pragma once
// What the import readers read, by the file's ending: the one list the
// import choosers offer, so that a file the readers take is never hidden by
// a chooser (a spreadsheet's "Unicode text" export is a ".txt").
#include <QLatin1Char>
#include <QString>
#include <QStringList>

namespace imports {

// ".csv", ".txt", ".xlsx", ".xls": a text export (any delimiter, UTF-8,
// UTF-16 with its mark or Windows-1250) or a workbook (a legacy one is
// converted first). The readers go by the bytes; the ending only offers.
inline QStringList readableEndings()
{
    return {QStringLiteral(".csv"), QStringLiteral(".txt"), QStringLiteral(".xlsx"), QStringLiteral(".xls")};
}

// A chooser's filter of the readable files under `label`:
// "Prodaja (*.csv *.txt *.xlsx *.xls)".
inline QString chooserFilter(const QString &label)
{
    QStringList patterns;
    for (const QString &ending : readableEndings())
        patterns << QLatin1Char('*') + ending;
    return label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

} // namespace imports
