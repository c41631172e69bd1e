#pragma once
// The rows an import file holds but a parser leaves out because a value in
// them cannot be read (a date no calendar has, a day serial out of range):
// counted and named, so that the import tells the user instead of reporting
// the smaller count as a success.
#include <QList>
#include <QString>
#include <QStringList>

namespace tesmor::imports {

struct SkippedRows
{
    static constexpr int kNamedRows = 5;

    int count = 0;
    QList<int> firstRows; // the first few, numbered as in the file (the header is row 1)
    QString reason;       // why the first one was left out

    // The header of a file that holds none of the columns its parser
    // needs (or not all it cannot do without): its cells as written. Every
    // row is then left out, and the import's error says what the file holds
    // instead, so a file of another export or an unread encoding is known.
    QStringList foundHeader;
    bool headerRefused = false;

    // `row` 0 when its number is not known.
    void add(int row, const QString &why);
    void add(const SkippedRows &other);
    void refuseHeader(const QStringList &cells);
    bool any() const { return count > 0; }
    // "Preskočeno redaka: 2 (Neispravan datum; redak 3, 7)." — empty when none.
    QString summary() const;
    // "Pronađeni stupci: BROJ, DATUM, …" for a refused header, then the
    // summary(); empty when there is neither.
    QString notes() const;
};

} // namespace tesmor::imports
