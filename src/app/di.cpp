/*
 * Builds the application's services on demand and owns them until the registry is destroyed. Each
 * accessor hands its slot, its name and a way to build the service to lazy, which fills the slot
 * on the first call and returns the same object afterwards. Services reach the server through the
 * one client from apiClient(), so asking for any of them builds the client first. The destructor
 * relies on the same dependency, taking the services down before the client.
 */
#include "app/di.h"

#include "core/api/api_client.h"
#include "core/shell/app_notices.h"
#include "core/company/company_profile_api.h"
#include "core/company/company_profile_store.h"
#include "core/support/support_api.h"
#include "db/app_info_service.h"
#include "db/auth_service.h"
#include "db/user_activity_logger.h"
#include "db/user_service.h"
#include "core/daily_sales/daily_sales_api.h"
#include "features/dashboard/data/dashboard_api.h"
#include "features/primke/data/primke_api.h"
#include "core/sales/sales_api.h"
#include "features/wholesale/data/wholesale_api.h"
#include "core/stock/stock_api.h"
#include "ponude/data/doc_parse_api.h"
#include "core/offers/ponuda_api.h"
#include "servisni_obrazac/data/servis_api.h"

namespace {
// Does not own the registry; whoever installs one also has to destroy it.
AppServices *g_current = nullptr;
}

// Nothing but the notices is built here. The preferences are held by reference and passed on to
// several services, so they must outlive the registry.
AppServices::AppServices(Preferences &prefs, ThemeController *theme, QString baseUrl, QString apiToken)
    : m_prefs(prefs), m_theme(theme), m_baseUrl(std::move(baseUrl)), m_apiToken(std::move(apiToken)),
      m_notices(std::make_unique<AppNotices>())
{
}

AppServices::~AppServices()
{
    // Clears the pointer only if it is still this registry's, so destroying an older one leaves a
    // newer one installed.
    if (g_current == this)
        g_current = nullptr;
    // Services go in the reverse order of their registration; the client last.
    m_servisApi.reset();
    m_dashboardApi.reset();
    m_stockApi.reset();
    m_primkeApi.reset();
    m_wholesaleApi.reset();
    m_salesApi.reset();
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
    // The client exists only if something asked for it. It is disposed of after the services that
    // were built with a reference to it.
    if (m_apiClient)
        m_apiClient->dispose();
    m_apiClient.reset();
}

AppServices *AppServices::current() { return g_current; }
void AppServices::setCurrent(AppServices *registry) { g_current = registry; }

// The name is recorded after make() returns, so dependencies come first: asking a fresh registry
// for companyProfileStore() records ApiClient, CompanyProfileApi, CompanyProfileStore. If make()
// throws, the slot stays empty and the next call tries again. The returned reference is valid as
// long as the registry.
template <typename T, typename F> T &AppServices::lazy(std::unique_ptr<T> &slot, const char *name, F make)
{
    if (!slot) {
        slot = make();
        m_created << QString::fromLatin1(name);
    }
    return *slot;
}

// A service that holds the one server client only.
template <typename T> T &AppServices::overClient(std::unique_ptr<T> &slot, const char *name)
{
    return lazy(slot, name, [&] { return std::make_unique<T>(apiClient()); });
}

// Only lists names and builds nothing. They must be kept equal by hand to the strings the
// accessors below pass to lazy.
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
    // The token goes into a store that the client shares, so the services get the client and are
    // not handed the token itself.
    return lazy(m_apiClient, "ApiClient", [&] {
        return std::make_unique<ApiClient>(m_baseUrl, std::make_shared<StaticTokenStore>(m_apiToken), m_prefs);
    });
}
CompanyProfileApi &AppServices::companyProfileApi()
{
    return overClient(m_companyProfileApi, "CompanyProfileApi");
}
CompanyProfileStore &AppServices::companyProfileStore()
{
    // companyProfileApi() is called inside the factory, so it is built only when the store itself
    // is.
    return lazy(m_companyProfileStore, "CompanyProfileStore",
                [&] { return std::make_unique<CompanyProfileStore>(companyProfileApi(), m_prefs); });
}
SupportApi &AppServices::supportApi()
{
    return overClient(m_supportApi, "SupportApi");
}
UserService &AppServices::userService()
{
    return overClient(m_userService, "UserService");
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
    return overClient(m_appInfoService, "AppInfoService");
}
DailySalesApi &AppServices::dailySalesApi()
{
    return overClient(m_dailySalesApi, "DailySalesApi");
}
PonudaApi &AppServices::ponudaApi()
{
    return lazy(m_ponudaApi, "PonudaApi", [&] { return std::make_unique<PonudaApi>(apiClient(), m_prefs); });
}
DocParseApi &AppServices::docParseApi()
{
    return overClient(m_docParseApi, "DocParseApi");
}

// These six are recorded in createdServices() like the others once built, although buildProviders
// does not list them.
SalesApi &AppServices::salesApi() { return overClient(m_salesApi, "SalesApi"); }
WholesaleApi &AppServices::wholesaleApi() { return overClient(m_wholesaleApi, "WholesaleApi"); }
PrimkeApi &AppServices::primkeApi() { return overClient(m_primkeApi, "PrimkeApi"); }
StockApi &AppServices::stockApi() { return overClient(m_stockApi, "StockApi"); }
DashboardApi &AppServices::dashboardApi() { return overClient(m_dashboardApi, "DashboardApi"); }
ServisApi &AppServices::servisApi() { return overClient(m_servisApi, "ServisApi"); }
