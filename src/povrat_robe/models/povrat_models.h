#pragma once
// The records of goods returns: an item of a return, the supplier and
// article hits of the form's suggestion searches, and a stored return as the
// returns list shows it. Raw JSON stops here.
#include "utils/json_utils.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

// One line of a return: the same keys travel to the server and to the PDF.
struct PovratStavka
{
    QString sifra;
    QString naziv;
    std::optional<double> kolicina; // absent prints as 0,00

    // The server's item map: "sifra" and "naziv" as text (absent: empty);
    // "kolicina" a number or absent. A quantity of another kind cannot be
    // printed: throws TesmorException.
    static PovratStavka fromJson(const Json &j);
    // {"sifra", "naziv", "kolicina"} as the insert sends them.
    Json toJson() const;
    bool operator==(const PovratStavka &) const = default;
};

// A supplier suggestion: from the local catalogue ("source" "local" or
// missing) or known from goods receipts (any other source).
struct DobavljacHit
{
    std::optional<qint64> id; // only when "id" is a whole JSON number
    QString naziv, oib, mjesto, email, telefon;
    bool local = true;

    static DobavljacHit fromJson(const Json &j);
    // The suggestion's second line: "OIB: …", place, e-mail, "📞 …", joined by " • ".
    QString subtitle() const;
    bool operator==(const DobavljacHit &) const = default;
};

// An article suggestion; either text may be missing.
struct ArtiklHit
{
    std::optional<QString> sifra, naziv;
    static ArtiklHit fromJson(const Json &j);
};

// A stored return, one row of the returns list.
struct PovratRow
{
    std::optional<qint64> id;             // only a whole number can be printed or deleted
    std::optional<QString> brojDokumenta; // only a text can be printed
    std::optional<QString> dobavljacNaziv;
    std::optional<QString> korisnik;
    std::optional<QString> napomena;
    std::optional<QString> datumRaw; // "datum" as the server sent it
    std::optional<QDate> datum;      // that text read as an ISO-8601 date or date-time

    static PovratRow fromJson(const Json &j);
};
