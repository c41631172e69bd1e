#pragma once
#include "core/offers/ponuda_stavka.h"
#include "utils/json_utils.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// An offer header with its items.
struct Ponuda
{
    std::optional<qint64> id;
    QString brojPonude;
    QString kupac;
    QDateTime datum;
    double ukupno = 0;
    double ukupniRuc = 0;
    std::optional<QString> napomena;
    QList<PonudaStavka> stavke; // empty for offers read from the list
    std::optional<QString> dobavljacNaziv;
    std::optional<QString> vezaDokument;
    bool prihvacena = false;
    int daniValjanja = 30;
    std::optional<QString> createdByName;
    // The author's user id: with the signed-in user's rights it decides who
    // may accept or delete the offer.
    std::optional<qint64> createdByUserId;

    // One row of the offer list. Throws tesmor::ReaderError when "datum" is
    // missing or no date, when an id member is neither an integer nor null,
    // or when "ukupno"/"ukupni_ruc" holds anything but a number or null.
    static Ponuda fromJson(const Json &row);
};
