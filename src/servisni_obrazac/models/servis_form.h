#pragma once
// One service intake form: the device a customer handed in at a point of
// sale, who handed it in, the warranty, the damage and accessories noted and
// the fault, as the server keeps it.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <nlohmann/json_fwd.hpp>
#include <optional>

using Json = nlohmann::ordered_json;

struct ServisForm
{
    qint64 id = 0; // 0: not stored yet
    QString prodajnoMjesto;
    QDateTime datumPredaje;
    QString ime;
    QString prezime;
    QString email;
    QString msisdn;
    QString proizvodjac;
    QString model;
    QString serijskiBroj;
    bool jamstvo = false;
    std::optional<QDateTime> datumKupnje;
    QString opisKvara;
    QString napomena;
    // Sets that keep the order their items were first added in, without
    // duplicates (see addToSet).
    QStringList ostecenja;
    QStringList oprema;
    bool jamstveniList = false;
    std::optional<QString> pdfRelPath;

    // One form object of the server, read leniently: missing texts are
    // empty, a missing hand-over date is now. Throws (a TesmorException with
    // "Exception: Neispravan odgovor API-a (...)") only when "ostecenja" or
    // "oprema" is neither an array nor null.
    static ServisForm fromJson(const Json &j);
    // The body that creates this form on the server, keys in the server's
    // order; no id and no PDF path.
    Json toCreateBody(qint64 createdByUserId) const;

    // A stored path that is not blank.
    bool hasPdf() const;
    // proizvodjac + " " + model, trimmed.
    QString deviceText() const;
    // ime + " " + prezime, trimmed.
    QString customerText() const;

    // Adds `item` to an insertion-ordered set unless it is there already.
    static void addToSet(QStringList &set, const QString &item);
};
