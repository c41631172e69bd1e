#pragma once
#include "utils/json_utils.h"

#include <QString>
#include <optional>

// A supplier of the offers' own supplier list.
struct Dobavljac
{
    qint64 id = 0;
    QString naziv;
    std::optional<QString> kontakt;
    std::optional<QString> email;
    std::optional<QString> telefon;
    std::optional<QString> adresa;

    static Dobavljac fromJson(const Json &obj);
};
