/*
 * Exchanges the company profile and logo with the server and turns refused or unusable answers
 * into a TesmorException. A caller that gets a value can rely on its basic shape: an object for
 * the profile, trimmed non-empty text for the logo URL.
 */
#include "core/company/company_profile_api.h"
#include "core/api/api_client.h"
#include "utils/text_utils.h"

QCoro::Task<Json> CompanyProfileApi::fetchProfileRaw()
{
    const Json answer = co_await m_api.getJson(QStringLiteral("/company/profile_get.php"));
    const Json &profile = tesmor::json::at(tesmor::json::at(answer, "data"), "profile");
    if (!profile.is_object())
        throw TesmorException(QStringLiteral("Missing profile"));
    // Copies the object out, since `profile` may refer into `answer`, which ends with this
    // coroutine.
    co_return Json(profile);
}

QCoro::Task<void> CompanyProfileApi::saveProfile(Json profile)
{
    const Json answer = co_await m_api.postJson(QStringLiteral("/company/profile_save.php"), std::move(profile));
    // A refused save is no success: the caller shows the server's reason.
    if (tesmor::json::okRefused(answer))
        throw TesmorException(
            tesmor::json::refusalText(answer, QString::fromUtf8("Server nije spremio profil tvrtke.")));
}

QCoro::Task<QString> CompanyProfileApi::uploadLogoFile(QString filePath)
{
    // Arguments as named locals: g++ 12 mishandles braced lists inside co_await.
    TextPairs files;
    files.emplace_back(QStringLiteral("file"), filePath);
    const Json answer = co_await m_api.postMultipart(QStringLiteral("/company/logo_upload.php"), TextPairs(), files);
    const Json &url = tesmor::json::at(tesmor::json::at(answer, "data"), "logo_url");
    // An object or array in logo_url counts as no URL, just like text of nothing but spaces, and
    // ends in the exception below.
    const QString text = tesmor::trim(url.is_structured() ? QString() : tesmor::json::text(url));
    if (text.isEmpty())
        throw TesmorException(QStringLiteral("Missing logo_url"));
    co_return text;
}
