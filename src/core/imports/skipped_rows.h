#pragma once
// The rows an import file holds but a parser leaves out because a value in
// them cannot be read (a date no calendar has, a day serial out of range):
// counted and named, so that the import tells the user instead of reporting
// the smaller count as a success.
#include <QList>
#include <QString>

namespace tesmor::imports {

struct SkippedRows
{
    static constexpr int kNamedRows = 5;

    int count = 0;
    QList<int> firstRows; // the first few, numbered as in the file (the header is row 1)
    QString reason;       // why the first one was left out

    // `row` 0 when its number is not known.
    void add(int row, const QString &why);
    void add(const SkippedRows &other);
    bool any() const { return count > 0; }
    // "Preskočeno redaka: 2 (Neispravan datum; redak 3, 7)." — empty when none.
    QString summary() const;
};

} // namespace tesmor::imports
