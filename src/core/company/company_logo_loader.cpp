/*
 * Finds the logo's URL and then its bytes, turning a missing URL, missing bytes or an exception
 * into an empty array, so the caller needs no error handling of its own.
 */
#include "core/company/company_logo_loader.h"
#include "core/company/company_profile_store.h"
#include "utils/text_utils.h"
#include "utils/log_utils.h"

#include <QDebug>

QCoro::Task<QByteArray> loadCompanyLogo(CompanyProfileStore &store)
{
    try {
        std::optional<CompanyProfile> profile = co_await store.getCachedProfile();
        if (!profile)
            profile = co_await store.getOrFetchProfile();
        const QString url = tesmor::trim(profile->logoUrl.value_or(QString()));
        if (url.isEmpty())
            co_return QByteArray();
        std::optional<QByteArray> bytes = co_await store.getLogoBytes(url);
        // An empty array counts as a miss just like no value; after a second miss the result is
        // empty.
        if (!bytes || bytes->isEmpty())
            bytes = co_await store.getLogoBytes(url, true);
        co_return bytes.value_or(QByteArray());
    } catch (...) {
        tesmor::logCaught("company logo");
    }
    co_return QByteArray();
}
