#pragma once
// The intake form's values as the screen edits them and the PDF reads them:
// one map from the keys below to their values (texts, a date-time, flags,
// an optional purchase date, two sets of texts as QStringList).
#include "core/text/field_limits.h"
#include "servisni_obrazac/models/servis_form.h"

#include <QDateTime>
#include <QStringList>
#include <QVariantMap>

namespace servis {

namespace keys {
inline const QString prodajnoMjesto = QStringLiteral("prodajnoMjesto");
inline const QString datumPredaje = QStringLiteral("datumPredaje");
inline const QString ime = QStringLiteral("ime");
inline const QString prezime = QStringLiteral("prezime");
inline const QString email = QStringLiteral("email");
inline const QString msisdn = QStringLiteral("msisdn");
inline const QString proizvodjac = QStringLiteral("proizvodjac");
inline const QString model = QStringLiteral("model");
inline const QString serijskiBroj = QStringLiteral("serijskiBroj");
inline const QString jamstvo = QStringLiteral("jamstvo");
inline const QString datumKupnje = QStringLiteral("datumKupnje");
inline const QString opisKvara = QStringLiteral("opisKvara");
inline const QString ostecenja = QStringLiteral("ostecenja");
inline const QString napomena = QStringLiteral("napomena");
inline const QString oprema = QStringLiteral("oprema");
inline const QString jamstveniList = QStringLiteral("jamstveniList");
} // namespace keys

// The typed texts the server stores, each with its limit in the shared
// table (the form's fields show it; a save checks it first).
struct TypedText
{
    QString key;
    const tesmor::limits::FieldLimit *limit;
};
const QList<TypedText> &typedTexts();
// The limit of the text under `key`; nullptr for a value that is no typed text.
const tesmor::limits::FieldLimit *limitOf(const QString &key);

// The damage and accessory labels, in the order the form and the PDF show them.
const QStringList &damageLabels();
const QStringList &accessoryLabels();

// A new form's values: empty texts and sets, the hand-over date `now`, no
// warranty, no purchase date (a null QVariant), no warranty certificate.
QVariantMap initialValues(const QDateTime &now);

// The record to create from the values: id 0, texts as they are (missing as
// empty), the flags true only when the map holds true, the purchase date
// when one is set, no PDF path.
ServisForm formFromValues(const QVariantMap &values);

} // namespace servis
