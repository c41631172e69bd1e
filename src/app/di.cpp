#include "app/di.h"

#include "core/api/api_client.h"
#include "core/company/company_profile_api.h"
#include "core/company/company_profile_store.h"
#include "core/support/support_api.h"
#include "db/app_info_service.h"
#include "db/auth_service.h"
#include "db/user_activity_logger.h"
#include "db/user_service.h"
#include "features/daily_sales/data/daily_sales_api.h"
#include "ponude/data/doc_parse_api.h"
#include "ponude/data/ponuda_api.h"

namespace {
AppServices *g_current = nullptr;
}

AppServices::AppServices(Preferences &prefs, ThemeController *theme, QString baseUrl, QString apiToken)
    : m_prefs(prefs), m_theme(theme), m_baseUrl(std::move(baseUrl)), m_apiToken(std::move(apiToken))
{
}

AppServices::~AppServices()
{
    if (g_current == this)
        g_current = nullptr;
    // Services go in the reverse order of their registration; the client last.
    m_docParseApi.reset();
    m_ponudaApi.reset();
    m_dailySalesApi.reset();
    m_appInfoService.reset();
    m_authService.reset();
    m_userActivityLogger.reset();
    m_userService.reset();
    m_supportApi.reset();
    m_companyProfileStore.reset();
    m_companyProfileApi.reset();
    if (m_apiClient)
        m_apiClient->dispose();
    m_apiClient.reset();
}

AppServices *AppServices::current() { return g_current; }
void AppServices::setCurrent(AppServices *registry) { g_current = registry; }

template <typename T, typename F> T &AppServices::lazy(std::unique_ptr<T> &slot, const char *name, F make)
{
    if (!slot) {
        slot = make();
        m_created << QString::fromLatin1(name);
    }
    return *slot;
}

QStringList buildProviders()
{
    return {QStringLiteral("ApiClient"),          QStringLiteral("CompanyProfileApi"),
            QStringLiteral("CompanyProfileStore"), QStringLiteral("SupportApi"),
            QStringLiteral("UserService"),        QStringLiteral("UserActivityLogger"),
            QStringLiteral("AuthService"),        QStringLiteral("AppInfoService"),
            QStringLiteral("DailySalesApi"),      QStringLiteral("PonudaApi"),
            QStringLiteral("DocParseApi")};
}

ApiClient &AppServices::apiClient()
{
    return lazy(m_apiClient, "ApiClient", [&] {
        return std::make_unique<ApiClient>(m_baseUrl, std::make_shared<StaticTokenStore>(m_apiToken), m_prefs);
    });
}
CompanyProfileApi &AppServices::companyProfileApi()
{
    return lazy(m_companyProfileApi, "CompanyProfileApi", [&] { return std::make_unique<CompanyProfileApi>(apiClient()); });
}
CompanyProfileStore &AppServices::companyProfileStore()
{
    return lazy(m_companyProfileStore, "CompanyProfileStore",
                [&] { return std::make_unique<CompanyProfileStore>(companyProfileApi(), m_prefs); });
}
SupportApi &AppServices::supportApi()
{
    return lazy(m_supportApi, "SupportApi", [&] { return std::make_unique<SupportApi>(apiClient()); });
}
UserService &AppServices::userService()
{
    return lazy(m_userService, "UserService", [&] { return std::make_unique<UserService>(apiClient()); });
}
UserActivityLogger &AppServices::userActivityLogger()
{
    return lazy(m_userActivityLogger, "UserActivityLogger",
                [&] { return std::make_unique<UserActivityLogger>(apiClient(), m_prefs); });
}
AuthService &AppServices::authService()
{
    return lazy(m_authService, "AuthService", [&] { return std::make_unique<AuthService>(apiClient(), m_prefs); });
}
AppInfoService &AppServices::appInfoService()
{
    return lazy(m_appInfoService, "AppInfoService", [&] { return std::make_unique<AppInfoService>(apiClient()); });
}
DailySalesApi &AppServices::dailySalesApi()
{
    return lazy(m_dailySalesApi, "DailySalesApi", [&] { return std::make_unique<DailySalesApi>(apiClient()); });
}
PonudaApi &AppServices::ponudaApi()
{
    return lazy(m_ponudaApi, "PonudaApi", [&] { return std::make_unique<PonudaApi>(apiClient()); });
}
DocParseApi &AppServices::docParseApi()
{
    return lazy(m_docParseApi, "DocParseApi", [&] { return std::make_unique<DocParseApi>(apiClient()); });
}
