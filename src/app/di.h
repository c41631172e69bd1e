#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class ApiClient;
class AppInfoService;
class AuthService;
class CompanyProfileApi;
class CompanyProfileStore;
class DailySalesApi;
class DocParseApi;
class PonudaApi;
class Preferences;
class SupportApi;
class ThemeController;
class UserActivityLogger;
class UserService;

// The registry of application-wide services: the loaded ThemeController first,
// then the eleven services of buildProviders, each built on its first request
// and kept until the registry goes away. The only global of the program:
// screens reach it through AppServices::current().
class AppServices
{
public:
    AppServices(Preferences &prefs, ThemeController *theme, QString baseUrl, QString apiToken);
    ~AppServices();
    AppServices(const AppServices &) = delete;
    AppServices &operator=(const AppServices &) = delete;

    // The registry installed by start-up (or by a test), nullptr otherwise.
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

    // Names of the services built so far, in the order they were built.
    const QStringList &createdServices() const { return m_created; }

private:
    template <typename T, typename F> T &lazy(std::unique_ptr<T> &slot, const char *name, F make);

    Preferences &m_prefs;
    ThemeController *m_theme;
    QString m_baseUrl;
    QString m_apiToken;
    QStringList m_created;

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
};

// The names of the eleven lazy registrations, in their order.
QStringList buildProviders();
