#pragma once
// The rows an import file holds but a parser leaves out because a value in
// them cannot be read (a date no calendar has, a day serial out of range):
// counted and named, so that the import tells the user instead of reporting
// the smaller count as a success.
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

namespace tesmor::imports {

struct SkippedRows
{
    static constexpr int kNamedRows = 5;

    // The reasons of a line left out for its quantity, shared by the readers:
    // a file whose every line went for them is told as such.
    static QString zeroQuantity() { return QStringLiteral("količina 0"); }
    static QString noQuantity() { return QStringLiteral("bez količine"); }

    int count = 0;
    QList<int> firstRows; // the first few, numbered as in the file (the header is row 1)
    QString reason;       // why the first one was left out

    // The rows left out for each reason, in the order the reasons first
    // came: a file whose rows are left out for several reasons names each.
    struct Reason
    {
        QString why;
        int count = 0;
    };
    QList<Reason> reasons;

    // Rows left out of a document the file names (its day "yyyy-MM-dd" and
    // its number or label as the document key has it), by document: a stored
    // document that this file replaces would lose them.
    using DocumentKey = QPair<QString, QString>;
    QMap<DocumentKey, int> lostByDocument;

    // The header of a file that holds none of the columns its parser
    // needs (or not all it cannot do without): its cells as written. Every
    // row is then left out, and the import's error says what the file holds
    // instead, so a file of another export or an unread encoding is known.
    QStringList foundHeader;
    bool headerRefused = false;

    // Every row left out with what names it in the file (a code) and why,
    // for a file whose left-out rows the user must each find again (a label
    // file of a few thousand rows): what addNamed() gave, all of it.
    struct NamedRow
    {
        int row = 0;
        QString name;
        QString why;
        bool operator==(const NamedRow &) const = default;
    };
    QList<NamedRow> named;

    // `row` 0 when its number is not known.
    void add(int row, const QString &why);
    // add(), and the row kept in `named`.
    void addNamed(int row, const QString &name, const QString &why);
    // add(), the row belonging to the document `document`.
    void addFromDocument(int row, const QString &why, const DocumentKey &document);
    void add(const SkippedRows &other);
    void refuseHeader(const QStringList &cells);
    bool any() const { return count > 0; }
    // Every row left out went for a quantity of 0 (or none), and some did.
    bool onlyZeroQuantities() const;
    // "Preskočeno redaka: 2 (Neispravan datum; redak 3, 7)." — empty when
    // none; with several reasons, each with its count ("Preskočeno redaka: 9
    // (količina 0: 7; Datum nije ispravan: 2; redci 4, 5, 12, 13, 14 …).").
    QString summary() const;
    // "Preskočeno redaka: 2." and a line per named row ("redak 3, A12:
    // Cijena nije upisana"); summary() when no row was named.
    QString namedSummary() const;
    // "Pronađeni stupci: BROJ, DATUM, …" for a refused header, then the
    // summary(); empty when there is neither.
    QString notes() const;
};

} // namespace tesmor::imports
