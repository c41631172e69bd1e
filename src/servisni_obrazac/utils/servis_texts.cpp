/*
 * Turns a service form into the display texts of the list's cards and of the details, and orders a
 * list of forms. The functions keep no state and work on what they are given, sortForms on its own
 * copy of the rows. Blank texts are dropped from a subtitle but become kDash in the details, so a
 * row there keeps its place.
 */
#include "servisni_obrazac/utils/servis_texts.h"

#include "utils/text_utils.h"

#include <algorithm>

namespace servis {

namespace {
// Tests for empty only: a text of spaces passes through unchanged, unlike in textBlock, which
// trims first.
QString orDash(const QString &s) { return s.isEmpty() ? kDash : s; }
QString detailDate(const QDateTime &d) { return d.toString(QStringLiteral("dd.MM.yyyy.")); }
} // namespace

QString cardTitle(const ServisForm &f)
{
    const QString device = f.deviceText();
    return device.isEmpty() ? QStringLiteral("Servisni obrazac") : device;
}

QString cardSubtitle(const ServisForm &f)
{
    QStringList parts;
    for (const QString &p : {f.customerText(), tesmor::trim(f.msisdn)})
        if (!p.isEmpty())
            parts << p;
    const QString serial = tesmor::trim(f.serijskiBroj);
    if (!serial.isEmpty())
        parts << QStringLiteral("SN: ") + serial;
    return parts.join(QStringLiteral(" • "));
}

QString listDate(const ServisForm &f) { return f.datumPredaje.toString(QStringLiteral("dd.MM.yyyy")); }

QString warrantyText(const ServisForm &f)
{
    return f.jamstvo ? QStringLiteral("U garanciji") : QStringLiteral("Van garancije");
}

QList<QPair<QString, QString>> detailRows(const ServisForm &f)
{
    return {
        {QStringLiteral("Datum predaje"), detailDate(f.datumPredaje)},
        {QStringLiteral("Prodajno mjesto"), orDash(f.prodajnoMjesto)},
        {QStringLiteral("Korisnik"), orDash(f.customerText())},
        {QStringLiteral("E-mail"), orDash(f.email)},
        {QStringLiteral("Telefon"), orDash(f.msisdn)},
        {QStringLiteral("Serijski broj"), orDash(f.serijskiBroj)},
        {QStringLiteral("Garancija"), f.jamstvo ? QStringLiteral("Da") : QStringLiteral("Ne")},
        {QStringLiteral("Datum kupnje"), f.datumKupnje ? detailDate(*f.datumKupnje) : kDash},
    };
}

QStringList sortedChips(const QStringList &items)
{
    QStringList out = items;
    // Capitals sort before small letters: "Torba" comes before "kabel", since T is 0x54 and k is
    // 0x6B.
    std::sort(out.begin(), out.end(), [](const QString &a, const QString &b) { return QString::compare(a, b) < 0; });
    return out;
}

QString textBlock(const QString &text)
{
    const QString t = tesmor::trim(text);
    return t.isEmpty() ? kDash : t;
}

QList<ServisForm> sortForms(QList<ServisForm> rows, const QString &key)
{
    // A key other than these two gives every form the same empty text, so the date below decides.
    // The trim matters when one half is missing: an empty ime with "Horvat" gives "horvat", not "
    // horvat".
    auto textOf = [&key](const ServisForm &f) -> QString {
        if (key == u"uredaj")
            return tesmor::trim(f.proizvodjac + u' ' + f.model).toLower();
        if (key == u"korisnik")
            return tesmor::trim(f.ime + u' ' + f.prezime).toLower();
        return QString();
    };
    // Descending: b before a when b's key is greater.
    std::stable_sort(rows.begin(), rows.end(), [&](const ServisForm &a, const ServisForm &b) {
        const int c = QString::compare(textOf(a), textOf(b));
        if (c != 0)
            return c > 0;
        return a.datumPredaje > b.datumPredaje;
    });
    return rows;
}

} // namespace servis
