#pragma once
#include "utils/json_utils.h"

#include <QString>
#include <optional>

// A customer or offer recipient. Its e-mail is read and dropped.
struct Kupac
{
    qint64 id = 0; // 0 when missing or not an integer text (12.0 gives 0)
    QString naziv;
    std::optional<QString> adresa;
    std::optional<QString> oib;
    std::optional<QString> mjesto;
    std::optional<QString> telefon;

    static Kupac fromJson(const Json &obj);
};
