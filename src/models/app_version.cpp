/*
 * Reads one version record from JSON, keeping absent optional fields apart from present ones.
 */
#include "models/app_version.h"
#include "utils/json_utils.h"

namespace {
std::optional<QString> optText(const Json &v)
{
    if (v.is_null() || v.is_discarded())
        return std::nullopt;
    return tesmor::json::recordText(v);
}
} // namespace

AppVersion AppVersion::fromJson(const Json &o)
{
    using namespace tesmor::json;
    AppVersion a;
    if (const auto idText = optText(at(o, "id"))) {
        // The id goes through text and must parse completely as decimal: "12" gives 12, while
        // "12a" leaves it unset.
        bool ok = false;
        const qint64 id = idText->toLongLong(&ok, 10);
        if (ok)
            a.id = id;
    }
    // Unlike the optional fields, a missing version becomes an empty string, so the two cases look
    // alike to callers.
    a.version = optText(at(o, "version")).value_or(QString());
    a.releaseNotes = optText(at(o, "release_notes"));
    a.instructions = optText(at(o, "instructions"));
    a.link = optText(at(o, "link"));
    a.apkLink = optText(at(o, "apk_link"));
    a.winSha256 = optText(at(o, "win_sha256"));
    a.apkSha256 = optText(at(o, "apk_sha256"));
    a.releaseDate = dateTimeOpt(at(o, "release_date"));
    return a;
}
