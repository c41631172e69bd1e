/*
 * Supplies the fixed tables behind the intake form and links its editable value map to the
 * ServisForm record. initialValues puts an entry under each form key, the screen edits that map,
 * and formFromValues turns it into the record to be created. The keys in the map and those read
 * back must stay the same, since a missing key is not an error but silently gives an empty or
 * false value.
 */
#include "servisni_obrazac/models/servis_values.h"

namespace servis {

// Built on the first call and kept for the rest of the program, so the returned reference stays
// valid. The rows point into the shared limit table and do not copy the limits.
const QList<TypedText> &typedTexts()
{
    namespace l = tesmor::limits::servis;
    static const QList<TypedText> list{
        {keys::prodajnoMjesto, &l::prodajnoMjesto}, {keys::ime, &l::ime},
        {keys::prezime, &l::prezime},               {keys::email, &l::email},
        {keys::msisdn, &l::msisdn},                 {keys::proizvodjac, &l::proizvodjac},
        {keys::model, &l::model},                   {keys::serijskiBroj, &l::serijskiBroj},
        {keys::opisKvara, &l::opisKvara},           {keys::napomena, &l::napomena}};
    return list;
}

// Matches the key exactly. A date, flag or set such as "datumKupnje" has no row and gives nullptr,
// so the result must be tested before use.
const tesmor::limits::FieldLimit *limitOf(const QString &key)
{
    for (const TypedText &t : typedTexts())
        if (t.key == key)
            return t.limit;
    return nullptr;
}

const QStringList &damageLabels()
{
    static const QStringList labels{QStringLiteral("KABEL"),    QStringLiteral("KUĆIŠTE"), QStringLiteral("RUČKA"),
                                    QStringLiteral("BATERIJA"), QStringLiteral("TIPKE"),   QStringLiteral("OSTALO")};
    return labels;
}

const QStringList &accessoryLabels()
{
    // BATERIJA is a damage label too; the two do not clash because each set is stored under its
    // own key.
    static const QStringList labels{QStringLiteral("BATERIJA"), QStringLiteral("KOFER"), QStringLiteral("PUNJAČ")};
    return labels;
}

QVariantMap initialValues(const QDateTime &now)
{
    QVariantMap m;
    // Goes over pointers to the shared key strings. A new text field needs its key here as well as
    // in typedTexts and formFromValues.
    for (const QString *k : {&keys::prodajnoMjesto, &keys::ime, &keys::prezime, &keys::email, &keys::msisdn,
                             &keys::proizvodjac, &keys::model, &keys::serijskiBroj, &keys::opisKvara, &keys::napomena})
        m.insert(*k, QString());
    m.insert(keys::datumPredaje, now);
    m.insert(keys::jamstvo, false);
    // Keeps the key present while its null value fails the type test in formFromValues, so no
    // purchase date is set.
    m.insert(keys::datumKupnje, QVariant());
    m.insert(keys::ostecenja, QStringList());
    m.insert(keys::oprema, QStringList());
    m.insert(keys::jamstveniList, false);
    return m;
}

ServisForm formFromValues(const QVariantMap &values)
{
    auto text = [&](const QString &k) { return values.value(k).toString(); };
    auto flag = [&](const QString &k) {
        // The type is tested because QVariant would also convert a number 1 or the text "true" to
        // true; here both count as false.
        const QVariant v = values.value(k);
        return v.typeId() == QMetaType::Bool && v.toBool();
    };
    // Rebuilds the list through addToSet, so a label that is in the map twice reaches the record
    // once.
    auto set = [&](const QString &k) {
        QStringList out;
        for (const QString &s : values.value(k).toStringList())
            ServisForm::addToSet(out, s);
        return out;
    };
    ServisForm f;
    f.prodajnoMjesto = text(keys::prodajnoMjesto);
    // A missing value gives an invalid QDateTime; the current time is filled in by initialValues,
    // not here.
    f.datumPredaje = values.value(keys::datumPredaje).toDateTime();
    f.ime = text(keys::ime);
    f.prezime = text(keys::prezime);
    f.email = text(keys::email);
    f.msisdn = text(keys::msisdn);
    f.proizvodjac = text(keys::proizvodjac);
    f.model = text(keys::model);
    f.serijskiBroj = text(keys::serijskiBroj);
    f.jamstvo = flag(keys::jamstvo);
    const QVariant kupnja = values.value(keys::datumKupnje);
    // Needs a real, valid date-time: a null value, or a plain QDate, leaves the purchase date
    // unset.
    if (kupnja.typeId() == QMetaType::QDateTime && kupnja.toDateTime().isValid())
        f.datumKupnje = kupnja.toDateTime();
    f.opisKvara = text(keys::opisKvara);
    f.napomena = text(keys::napomena);
    f.ostecenja = set(keys::ostecenja);
    f.oprema = set(keys::oprema);
    f.jamstveniList = flag(keys::jamstveniList);
    return f;
}

} // namespace servis
