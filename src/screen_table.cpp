/*
 * Turns a screen key into a new widget built from the application's services. makeScreen()
 * searches one table, built on first use, and calls the factory of the matching row; the helpers
 * before the table put together the service bundles and callbacks that some screens need. Several
 * of those callbacks run long after the screen was made and hold plain pointers to services, so
 * the services have to outlive the screens. A key without a row leads to the daily takings.
 */
#include "screen_table.h"
#include "db/user_rights.h"

#include "admin/screens/dashboard_tab.h"
#include "admin/screens/logs_tab.h"
#include "admin/screens/users_tab.h"
#include "admin/screens/version_admin_screen.h"
#include "app/di.h"
#include "core/imports/import_pipeline.h"
#include "core/imports/import_screen.h"
#include "core/shell/app_notices.h"
#include "core/update/self_update.h"
#include "features/daily_sales/screens/daily_sales_screen.h"
#include "features/daily_sales/vm/daily_sales_vm.h"
#include "features/dashboard/screens/sales_stock_dashboard_screen.h"
#include "features/primke/screens/primke_import_screen.h"
#include "features/sales/screens/sales_analysis_screen.h"
#include "features/settings/screens/settings_screen.h"
#include "features/wholesale/screens/wholesale_analysis_screen.h"
#include "features/zaliha_i_narudzbe/screens/stock_lite_order_screen.h"
#include "features/zaliha_i_narudzbe/screens/stock_orders_admin_screen.h"
#include "features/zaliha_i_narudzbe/screens/stock_overview_screen.h"
#include "naljepnice/screens/custom_label_preview_screen.h"
#include "naljepnice/screens/label_preview_screen.h"
#include "ponude/screens/artikli_cijene_screen.h"
#include "ponude/screens/dobavljaci_screen.h"
#include "ponude/screens/kupci_screen.h"
#include "ponude/screens/nova_ponuda_screen.h"
#include "ponude/screens/pdf_ponude_settings_screen.h"
#include "ponude/screens/ponuda_settings_screen.h"
#include "ponude/screens/ponude_dashboard.h"
#include "ponude/screens/pregled_ponuda_screen.h"
#include "ponude/utils/ponuda_pdf.h"
#include "povrat_robe/screens/povrat_robe_screen.h"
#include "povrat_robe/screens/pregled_povrata_screen.h"
#include "servisni_obrazac/screens/pdf_settings_screen.h"
#include "servisni_obrazac/screens/pregled_servis_dokumenata_screen.h"
#include "servisni_obrazac/screens/servis_form_screen.h"

namespace {

// The goods-return screens' services: the registry's, the platform's folder
// dialog and viewer.
PovratServices povratServices(AppServices &s)
{
    // An empty chooser or opener is what withPlatformDefaults() replaces, and an empty folder name
    // stands for the platform's documents folder. The first four members are references, so they
    // bind to the registry's own objects and copy nothing. C++20 wants the named members in the
    // order the struct declares them.
    return PovratServices{.api = s.ponudaApi(),
                          .logger = s.userActivityLogger(),
                          .profiles = s.companyProfileStore(),
                          .prefs = s.preferences(),
                          .chooser = {},
                          .opener = {},
                          .documentsFolder = QString(),
                          .pdfOptions = {}};
}

// The quick order screen of the stock feature, as the sales dashboard opens
// it with its filter, on the page stack.
SalesStockDashboardScreen::OrdersPageFactory dashboardOrders(AppServices &s)
{
    // The returned factory is called after this function has ended, when the dashboard opens the
    // page. It therefore holds pointers to the two services themselves, which must still exist at
    // that moment. Each call creates another page with the filter flags of that call.
    StockApi *stock = &s.stockApi();
    Preferences *prefs = &s.preferences();
    return [stock, prefs](bool onlyCriticalA, bool onlyNeedReorder) -> QWidget * {
        return new StockLiteOrderScreen(*stock, *prefs, onlyCriticalA, onlyNeedReorder);
    };
}

// The same screen as the daily takings open it: unfiltered, going back to them.
DailySalesScreen::OrdersPageFactory dailyOrders(AppServices &s)
{
    StockApi *stock = &s.stockApi();
    Preferences *prefs = &s.preferences();
    return [stock, prefs](std::function<void()> onBack) -> QWidget * {
        auto *page = new StockLiteOrderScreen(*stock, *prefs);
        // The way back is given per call and moved into this one page, so two pages opened one
        // after the other do not share a callback.
        page->setOnBack(std::move(onBack));
        return page;
    };
}

// The report flow of the daily-sales tools: a daily-sales view model of the
// page's own over the registry's API, refreshed (never started, so it opens
// no change feed) and released with the page.
class DailySalesReportSession : public DailyReportSession
{
public:
    explicit DailySalesReportSession(DailySalesApi &api) : m_vm(api) {}
    // The session is given a day but the view model takes a date with a time, so the day is passed
    // as its midnight in local time: 17 May 2024 becomes 17 May 2024 00:00.
    void setSelectedDate(const QDate &date) override { m_vm.setSelectedDate(QDateTime(date, QTime(0, 0))); }
    // The view model's task is handed on as it is. It works on m_vm, so the session has to stay
    // alive until the task has finished.
    QCoro::Task<void> refresh() override { return m_vm.refresh(); }
    QStringList recipients() const override { return m_vm.recipients(); }
    QCoro::Task<void> sendEmailReport() override
    {
        // Whether it went is in error(): the tools page reads it after.
        co_await m_vm.sendEmailReport();
    }
    std::optional<QString> error() const override { return m_vm.error(); }

private:
    DailySalesVM m_vm;
};

SettingsServices settingsServices(AppServices &s)
{
    // The lambdas below run after this function has returned, so they capture these pointers by
    // value; that copies the pointer, not the service. Each call of reportSessions makes a session
    // with its own view model, so a date set in one does not change another.
    DailySalesApi *daily = &s.dailySalesApi();
    Preferences *prefs = &s.preferences();
    // The theme controller comes as a pointer and is dereferenced here, so it must already exist
    // when the settings screen is built.
    return SettingsServices{
        .sales = s.salesApi(),
        .stock = s.stockApi(),
        .dailySales = *daily,
        .prefs = *prefs,
        .theme = *s.themeController(),
        .reportSessions = [daily] { return std::make_unique<DailySalesReportSession>(*daily); },
        .pdfSettingsPage = [prefs]() -> QWidget * { return new PdfSettingsScreen(*prefs); },
        .pdfPonudePage = [prefs]() -> QWidget * { return new PdfPonudeSettingsScreen(*prefs); },
        .pdfKeys = PdfSummaryKeys{servis::kFolderKey, servis::kPrefixKey, servis::kDefaultPrefix,
                                  QString::fromLatin1(ponude::kPdfFolderKey)},
    };
}

// The versions screen; its "Natrag" selects the main screen's default entry,
// the daily takings.
QWidget *versionsScreen(AppServices &s, std::function<void(const QString &)> selectRail)
{
    // Without a selectRail `back` stays empty, which the screen can test. Wrapping an empty
    // function would look usable and throw std::bad_function_call when called. The lambda takes a
    // copy because the parameter is gone by the time the user goes back.
    std::function<void()> back;
    if (selectRail)
        back = [selectRail] { selectRail(QStringLiteral("daily")); };
    // The file share rules are obtained anew for each versions screen, not once for the whole run.
    return new VersionAdminScreen(s.appInfoService(), s.preferences(), s.userActivityLogger(), fileShareRulesFromEnv(),
                                  back);
}

QList<ScreenRow> buildTable()
{
    // Each row holds a key and a factory, and admin_versions adds a second factory that also takes
    // the rail callback. The lambdas capture nothing and receive the services with each call, so
    // the table can live as long as the program without holding on to a registry. A new screen
    // needs only a new row with a key of its own; the position of a row does not matter to
    // makeScreen().
    return {
        {QStringLiteral("dashboard"),
         [](AppServices &s) -> QWidget * {
             // Only the factory for the orders page is made here. The page itself is created when
             // the dashboard asks for it.
             return new SalesStockDashboardScreen(s.dashboardApi(), s.stockApi(), s.ponudaApi(), dashboardOrders(s));
         }},
        {QStringLiteral("daily"),
         [](AppServices &s) -> QWidget * {
             // The rights are obtained when the screen is made, not when the table is built, so a
             // screen opened after a change of user does not start from what held when the table
             // was first used.
             return new DailySalesScreen(s.dailySalesApi(), dailyOrders(s), UserRights::of(s.preferences()));
         }},
        {QStringLiteral("analysis"),
         [](AppServices &s) -> QWidget * { return new SalesAnalysisScreen(s.salesApi(), s.preferences()); }},
        {QStringLiteral("wholesale_analysis"),
         [](AppServices &s) -> QWidget * { return new WholesaleAnalysisScreen(s.wholesaleApi(), s.preferences()); }},
        {QStringLiteral("primke"),
         [](AppServices &s) -> QWidget * { return new PrimkeImportScreen(s.primkeApi(), s.preferences()); }},
        {QStringLiteral("stock"),
         [](AppServices &s) -> QWidget * {
             return new StockOverviewScreen(s.stockApi(), s.preferences(), &s.userActivityLogger());
         }},
        {QStringLiteral("admin_orders"),
         [](AppServices &s) -> QWidget * { return new StockOrdersAdminScreen(s.stockApi(), s.preferences()); }},
        {QStringLiteral("ret_new"),
         [](AppServices &s) -> QWidget * { return new PovratRobeScreen(povratServices(s)); }},
        {QStringLiteral("ret_list"),
         [](AppServices &s) -> QWidget * { return new PregledPovrataScreen(povratServices(s)); }},
        {QStringLiteral("ponude_main"),
         [](AppServices &s) -> QWidget * {
             return new PonudeDashboard(s.ponudaApi(), s.preferences(), s.companyProfileStore());
         }},
        {QStringLiteral("ponude_new"),
         [](AppServices &s) -> QWidget * {
             // Naming the members ties each service to its place by name, and a member renamed in
             // the struct stops the build here.
             return new NovaPonudaScreen(NovaPonudaServices{.api = s.ponudaApi(),
                                                            .prefs = s.preferences(),
                                                            .logger = s.userActivityLogger(),
                                                            .profiles = s.companyProfileStore(),
                                                            .chooser = {},
                                                            .opener = {},
                                                            .documentsFolder = QString()});
         }},
        {QStringLiteral("ponude_list"),
         [](AppServices &s) -> QWidget * {
             return new PregledPonudaScreen(s.ponudaApi(), s.userActivityLogger(), s.preferences(),
                                            s.companyProfileStore());
         }},
        {QStringLiteral("ponude_items"),
         [](AppServices &s) -> QWidget * {
             return new ArtikliCijeneScreen(s.ponudaApi(), s.stockApi(), s.userActivityLogger(),
                                            UserRights::of(s.preferences()));
         }},
        {QStringLiteral("ponude_customers"),
         [](AppServices &s) -> QWidget * {
             return new KupciScreen(s.ponudaApi(), s.userActivityLogger(), UserRights::of(s.preferences()));
         }},
        {QStringLiteral("ponude_suppliers"),
         [](AppServices &s) -> QWidget * {
             return new DobavljaciScreen(s.ponudaApi(), s.userActivityLogger(), UserRights::of(s.preferences()));
         }},
        {QStringLiteral("labels"),
         [](AppServices &s) -> QWidget * {
             // These values are matched by position, unlike the named members of
             // NovaPonudaServices, so their order has to follow the declaration of the struct.
             return new LabelPreviewScreen(
                 LabelMakerServices{s.ponudaApi(), s.preferences(), s.userActivityLogger(), QString()});
         }},
        {QStringLiteral("deklaracije"),
         [](AppServices &s) -> QWidget * {
             return new CustomLabelPreviewScreen(DeclarationMakerServices{s.preferences(), s.userActivityLogger()});
         }},
        {QStringLiteral("servisni_obrazac"),
         [](AppServices &s) -> QWidget * {
             return new ServisFormScreen(s.servisApi(), s.preferences(), s.userActivityLogger());
         }},
        {QStringLiteral("pregled_servisa"),
         [](AppServices &s) -> QWidget * {
             return new PregledServisDokumenataScreen(s.servisApi(), s.preferences(), s.userActivityLogger());
         }},
        {QStringLiteral("settings"),
         [](AppServices &s) -> QWidget * { return new SettingsScreen(settingsServices(s)); }},
        {QStringLiteral("settings_ponude"),
         [](AppServices &s) -> QWidget * {
             return new PonudaSettingsScreen(s.companyProfileApi(), s.companyProfileStore(), s.ponudaApi(),
                                             s.preferences());
         }},
        {QStringLiteral("admin_dash"),
         [](AppServices &s) -> QWidget * { return new DashboardTab(s.userService(), s.userActivityLogger()); }},
        {QStringLiteral("admin_users"),
         [](AppServices &s) -> QWidget * {
             return new UsersTab(s.userService(), s.preferences(), s.userActivityLogger());
         }},
        {QStringLiteral("admin_logs"), [](AppServices &s) -> QWidget * { return new LogsTab(s.userService()); }},
        {QStringLiteral("admin_versions"),
         [](AppServices &s) -> QWidget * { return versionsScreen(s, {}); },
         [](AppServices &s, const std::function<void(const QString &)> &selectRail) -> QWidget * {
             // Both factories build the same screen. The first passes an empty function, which
             // leaves the screen without a way back; this one lets it select the daily takings in
             // the rail.
             return versionsScreen(s, selectRail);
         }},
    };
}

} // namespace

const QList<ScreenRow> &screenTable()
{
    // Built on the first call and then kept to the end of the program, so references and pointers
    // to its rows stay valid. The language makes this first initialisation safe even when threads
    // race for it.
    static const QList<ScreenRow> rows = buildTable();
    return rows;
}

// The factories create their widgets without a parent, so the caller has to take ownership of the
// result. `selectRail` may be empty; the screen is then built by its plain factory.
QWidget *makeScreen(const QString &key, AppServices &services,
                    const std::function<void(const QString &key)> &selectRail)
{
    const ScreenRow *daily = nullptr;
    const ScreenRow *chosen = nullptr;
    // One pass finds both the wanted row and the fallback. It does not stop at the first match, so
    // if a key stood in the table twice, the later row would win.
    for (const ScreenRow &row : screenTable()) {
        if (row.key == key)
            chosen = &row;
        if (row.key == QLatin1String("daily"))
            daily = &row;
    }
    // An unknown key such as "foo" opens the daily takings instead of failing. `daily` is used
    // without a null check, so the key of that row and the text compared above must change
    // together.
    if (!chosen)
        chosen = daily;
    // The rail factory is used only if the row has one and a callback was given. admin_versions
    // with a callback takes makeWithRail, admin_versions without one takes make, and "stock" takes
    // make either way. Testing the row's side matters because calling an empty std::function
    // throws.
    QWidget *screen = chosen->makeWithRail && selectRail ? chosen->makeWithRail(services, selectRail)
                                                         : chosen->make(services);
    // An import the user leaves tells its outcome where the user is then.
    if (auto *importing = dynamic_cast<imports::ImportScreen *>(screen))
        importing->importFlow().setAway(services.notices().sayer());
    // The notice hook is attached before the caller can show the screen. For a screen that is not
    // an import the cast gives null and nothing is attached.
    return screen;
}
