/*
 * Converts a service form between the server's JSON and the ServisForm record, and derives the
 * short texts shown for it. fromJson fills gaps with defaults and is strict only about the two
 * sets, while toCreateBody writes the same keys back without the id and the PDF path. Both sets
 * pass through addToSet on reading, which keeps them free of duplicates. The flags go out as 1 or
 * 0, not as JSON booleans.
 */
#include "servisni_obrazac/models/servis_form.h"

#include "core/api/api_exception.h"
#include "utils/hr_format.h"
#include "utils/json_utils.h"
#include "utils/text_utils.h"

namespace tj = tesmor::json;

namespace {

// A set member: null or missing is empty, an array gives its items' texts,
// anything else fails the whole form.
QStringList readSet(const Json &j, const char *key)
{
    const Json &v = tj::at(j, key);
    QStringList out;
    if (v.is_null())
        return out;
    if (!v.is_array())
        throw TesmorException(QStringLiteral("Exception: Neispravan odgovor API-a (%1)").arg(QLatin1String(key)));
    // Repeats in the answer collapse here: KABEL, TIPKE, KABEL is kept as KABEL, TIPKE.
    for (const Json &item : v)
        ServisForm::addToSet(out, tj::recordText(item));
    return out;
}

QString textOf(const Json &j, const char *key) { return tj::recordText(tj::at(j, key)); }

} // namespace

// Compares the exact text, so items that differ only in case or spaces are both kept. The linear
// search is what preserves the order of a plain list.
void ServisForm::addToSet(QStringList &set, const QString &item)
{
    if (!set.contains(item))
        set << item;
}

ServisForm ServisForm::fromJson(const Json &j)
{
    ServisForm f;
    f.id = tj::recordInt(tj::at(j, "id"));
    f.prodajnoMjesto = textOf(j, "prodajno_mjesto");
    // Whenever no date can be had, the current moment stands in, so reading the same answer twice
    // can give two different times.
    f.datumPredaje = tj::dateTimeOpt(tj::at(j, "datum_predaje")).value_or(QDateTime::currentDateTime());
    f.ime = textOf(j, "ime");
    f.prezime = textOf(j, "prezime");
    f.email = textOf(j, "email");
    f.msisdn = textOf(j, "msisdn");
    f.proizvodjac = textOf(j, "proizvodjac");
    f.model = textOf(j, "model");
    f.serijskiBroj = textOf(j, "serijski_broj");
    f.jamstvo = tj::flagOneDa(tj::at(j, "jamstvo"));
    // Unlike the hand-over date this has no fallback: an absent purchase date stays unset, and
    // toCreateBody sends it as null.
    f.datumKupnje = tj::dateTimeOpt(tj::at(j, "datum_kupnje"));
    f.opisKvara = textOf(j, "opis_kvara");
    f.napomena = textOf(j, "napomena");
    f.ostecenja = readSet(j, "ostecenja");
    f.oprema = readSet(j, "oprema");
    f.jamstveniList = tj::flagOneDa(tj::at(j, "jamstveni_list"));
    // Null leaves the optional unset, while an empty text is stored as such; hasPdf treats both as
    // no PDF.
    const Json &path = tj::at(j, "pdf_rel_path");
    if (!path.is_null())
        f.pdfRelPath = tj::recordText(path);
    // The audit keys ("created_at", "updated_at", "created_by_user_id",
    // "last_modified_by_user_id", "pdf_file_name", "pdf_generated_at") are
    // not kept: no screen shows them.
    return f;
}

Json ServisForm::toCreateBody(qint64 createdByUserId) const
{
    // Starts from an explicit array so that an empty set is sent as [] and not as null.
    auto array = [](const QStringList &set) {
        Json a = Json::array();
        for (const QString &s : set)
            a.push_back(tj::s(s));
        return a;
    };
    // ordered_json keeps keys in the order they are first assigned, so moving a line below changes
    // the order in the body.
    Json b = Json::object();
    b["created_by_user_id"] = createdByUserId;
    b["prodajno_mjesto"] = tj::s(prodajnoMjesto);
    b["datum_predaje"] = tj::s(tesmor::yyyyMmDd(datumPredaje));
    b["ime"] = tj::s(ime);
    b["prezime"] = tj::s(prezime);
    b["email"] = tj::s(email);
    b["msisdn"] = tj::s(msisdn);
    b["proizvodjac"] = tj::s(proizvodjac);
    b["model"] = tj::s(model);
    b["serijski_broj"] = tj::s(serijskiBroj);
    b["jamstvo"] = jamstvo ? 1 : 0;
    b["datum_kupnje"] = datumKupnje ? Json(tj::s(tesmor::yyyyMmDd(*datumKupnje))) : Json(nullptr);
    b["opis_kvara"] = tj::s(opisKvara);
    b["napomena"] = tj::s(napomena);
    b["ostecenja"] = array(ostecenja);
    b["oprema"] = array(oprema);
    b["jamstveni_list"] = jamstveniList ? 1 : 0;
    return b;
}

// The optional is tested first because reading it while unset would be undefined.
bool ServisForm::hasPdf() const { return pdfRelPath && !tesmor::isBlank(*pdfRelPath); }

// Trimming removes the joining space when one part is empty: "" and "X200" give "X200", and two
// empty parts give an empty text.
QString ServisForm::deviceText() const { return tesmor::trim(proizvodjac + u' ' + model); }

QString ServisForm::customerText() const { return tesmor::trim(ime + u' ' + prezime); }
