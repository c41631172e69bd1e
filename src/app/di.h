#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class ApiClient;
class AppNotices;
class AppInfoService;
class AuthService;
class CompanyProfileApi;
class CompanyProfileStore;
class DailySalesApi;
class DashboardApi;
class DocParseApi;
class PonudaApi;
class Preferences;
class PrimkeApi;
class SalesApi;
class ServisApi;
class StockApi;
class SupportApi;
class ThemeController;
class UserActivityLogger;
class UserService;
class WholesaleApi;

// The registry of application-wide services: the loaded ThemeController first,
// then the eleven services of buildProviders, then the feature APIs that the
// main screen's feature screens are built with; each is built on its first
// request and kept until the registry goes away. The one owner of every
// service: only the application root reads it through AppServices::current();
// screens and dialogs take what they use in their constructors, handed out by
// the screen table (src/screen_table.cpp).
class AppServices
{
public:
    AppServices(Preferences &prefs, ThemeController *theme, QString baseUrl, QString apiToken);
    ~AppServices();
    AppServices(const AppServices &) = delete;
    AppServices &operator=(const AppServices &) = delete;

    // The registry installed by start-up (or by a test), nullptr otherwise;
    // read by the application root only (scripts/check-registry).
    static AppServices *current();
    static void setCurrent(AppServices *registry);

    Preferences &preferences() const { return m_prefs; }
    ThemeController *themeController() const { return m_theme; }

    ApiClient &apiClient();
    CompanyProfileApi &companyProfileApi();
    CompanyProfileStore &companyProfileStore();
    SupportApi &supportApi();
    UserService &userService();
    UserActivityLogger &userActivityLogger();
    AuthService &authService();
    AppInfoService &appInfoService();
    DailySalesApi &dailySalesApi();
    PonudaApi &ponudaApi();
    DocParseApi &docParseApi();

    // The feature APIs, after the eleven.
    SalesApi &salesApi();
    WholesaleApi &wholesaleApi();
    PrimkeApi &primkeApi();
    StockApi &stockApi();
    DashboardApi &dashboardApi();
    ServisApi &servisApi();

    // The application's messages (the outcome of work whose screen is gone),
    // shown by the main screen wherever the user is. Not a service of
    // start-up: it is made with the registry and never counted among them.
    AppNotices &notices() { return *m_notices; }

    // Names of the services built so far, in the order they were built.
    const QStringList &createdServices() const { return m_created; }

private:
    template <typename T, typename F> T &lazy(std::unique_ptr<T> &slot, const char *name, F make);
    template <typename T> T &overClient(std::unique_ptr<T> &slot, const char *name);

    Preferences &m_prefs;
    ThemeController *m_theme;
    QString m_baseUrl;
    QString m_apiToken;
    QStringList m_created;

    std::unique_ptr<AppNotices> m_notices;
    std::unique_ptr<ApiClient> m_apiClient;
    std::unique_ptr<CompanyProfileApi> m_companyProfileApi;
    std::unique_ptr<CompanyProfileStore> m_companyProfileStore;
    std::unique_ptr<SupportApi> m_supportApi;
    std::unique_ptr<UserService> m_userService;
    std::unique_ptr<UserActivityLogger> m_userActivityLogger;
    std::unique_ptr<AuthService> m_authService;
    std::unique_ptr<AppInfoService> m_appInfoService;
    std::unique_ptr<DailySalesApi> m_dailySalesApi;
    std::unique_ptr<PonudaApi> m_ponudaApi;
    std::unique_ptr<DocParseApi> m_docParseApi;
    std::unique_ptr<SalesApi> m_salesApi;
    std::unique_ptr<WholesaleApi> m_wholesaleApi;
    std::unique_ptr<PrimkeApi> m_primkeApi;
    std::unique_ptr<StockApi> m_stockApi;
    std::unique_ptr<DashboardApi> m_dashboardApi;
    std::unique_ptr<ServisApi> m_servisApi;
};

// The names of the eleven lazy registrations, in their order.
QStringList buildProviders();
