#pragma once
#include "utils/json_utils.h"

#include <QDateTime>
#include <QString>
#include <optional>

// One published application version.
struct AppVersion
{
    std::optional<qint64> id;
    QString version;
    std::optional<QString> releaseNotes;
    std::optional<QString> instructions;
    std::optional<QString> link;      // download URL of the desktop installer
    std::optional<QString> apkLink;   // download URL of the Android package
    std::optional<QString> winSha256; // SHA-256 of the installer, hexadecimal
    std::optional<QString> apkSha256;
    std::optional<QDateTime> releaseDate;

    static AppVersion fromJson(const Json &obj);
};
