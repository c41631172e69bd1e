#pragma once
// Wholesale delivery-note exports as the shop's program writes them.
#include <QByteArray>
#include <QString>

namespace fixtures {

// A delivery-note CSV of `lines` lines: three customers, one document per
// line in February 2025, two pieces of a cable each. `tag` goes before the
// customer codes and the document numbers, so that two exports differ.
inline QByteArray deliveryNotesCsv(int lines, const QString &tag = QString())
{
    QByteArray out = "Sifra;Naziv;Broj;Datum;Sifra_robe;Naziv_robe;Kolicina;Cijena;Iznos_rabata\r\n";
    for (int i = 0; i < lines; ++i)
        out += QStringLiteral("K%1%2;Elektro d.o.o.;%1%3;0%4.02.2025;A%2;Kabel;2;10,50;0\r\n")
                   .arg(tag)
                   .arg(i % 3)
                   .arg(100 + i)
                   .arg(3 + i % 5)
                   .toUtf8();
    return out;
}

} // namespace fixtures
