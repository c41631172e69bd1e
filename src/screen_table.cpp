#include "screen_table.h"

#include "app/di.h"
#include "core/shell/nav_rail.h"
#include "feature_placeholder_screen.h"
#include "features/daily_sales/screens/daily_sales_screen.h"
#include "features/dashboard/screens/sales_stock_dashboard_screen.h"
#include "features/primke/screens/primke_import_screen.h"
#include "features/sales/screens/sales_analysis_screen.h"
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
#include "ponude/screens/ponuda_settings_screen.h"
#include "ponude/screens/ponude_dashboard.h"
#include "ponude/screens/pregled_ponuda_screen.h"
#include "povrat_robe/screens/povrat_robe_screen.h"
#include "povrat_robe/screens/pregled_povrata_screen.h"
#include "servisni_obrazac/screens/pregled_servis_dokumenata_screen.h"
#include "servisni_obrazac/screens/servis_form_screen.h"

namespace {

// The rail's label of a key: the title a placeholder shows.
QString railLabel(const QString &key)
{
    for (const RailEntry &e : rail::table(true))
        if (!e.isHeader && e.key == key)
            return e.label;
    return QString();
}

// A feature whose screen is not part of the program yet, under the name its
// screen class will have.
// The goods-return screens' services: the registry's, the platform's folder
// dialog and viewer.
PovratServices povratServices(AppServices &s)
{
    return PovratServices{.api = s.ponudaApi(),
                          .logger = s.userActivityLogger(),
                          .profiles = s.companyProfileStore(),
                          .prefs = s.preferences(),
                          .chooser = {},
                          .opener = {},
                          .documentsFolder = QString(),
                          .pdfOptions = {}};
}

ScreenRow placeholder(const char *key, const char *screenClass)
{
    const QString k = QString::fromLatin1(key);
    const QString name = QString::fromLatin1(screenClass);
    return {k, [k, name](AppServices &) -> QWidget * { return new FeaturePlaceholderScreen(name, railLabel(k)); }};
}

// The quick order screen of the stock feature, as the sales dashboard opens
// it with its filter, on the page stack.
SalesStockDashboardScreen::OrdersPageFactory dashboardOrders(AppServices &s)
{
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
        page->setOnBack(std::move(onBack));
        return page;
    };
}

QList<ScreenRow> buildTable()
{
    return {
        {QStringLiteral("dashboard"),
         [](AppServices &s) -> QWidget * {
             return new SalesStockDashboardScreen(s.dashboardApi(), s.stockApi(), s.ponudaApi(), dashboardOrders(s));
         }},
        {QStringLiteral("daily"),
         [](AppServices &s) -> QWidget * { return new DailySalesScreen(s.dailySalesApi(), dailyOrders(s)); }},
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
             return new ArtikliCijeneScreen(s.ponudaApi(), s.stockApi(), s.userActivityLogger());
         }},
        {QStringLiteral("ponude_customers"),
         [](AppServices &s) -> QWidget * { return new KupciScreen(s.ponudaApi(), s.userActivityLogger()); }},
        {QStringLiteral("ponude_suppliers"),
         [](AppServices &s) -> QWidget * { return new DobavljaciScreen(s.ponudaApi(), s.userActivityLogger()); }},
        {QStringLiteral("labels"),
         [](AppServices &s) -> QWidget * {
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
        placeholder("settings", "SettingsScreen"),
        {QStringLiteral("settings_ponude"),
         [](AppServices &s) -> QWidget * {
             return new PonudaSettingsScreen(s.companyProfileApi(), s.companyProfileStore(), s.ponudaApi(),
                                             s.preferences());
         }},
        placeholder("admin_dash", "DashboardTab"),
        placeholder("admin_users", "UsersTab"),
        placeholder("admin_logs", "LogsTab"),
        placeholder("admin_versions", "VersionAdminScreen"),
    };
}

} // namespace

const QList<ScreenRow> &screenTable()
{
    static const QList<ScreenRow> rows = buildTable();
    return rows;
}

QWidget *makeScreen(const QString &key, AppServices &services)
{
    const ScreenRow *daily = nullptr;
    for (const ScreenRow &row : screenTable()) {
        if (row.key == key)
            return row.make(services);
        if (row.key == QLatin1String("daily"))
            daily = &row;
    }
    return daily->make(services);
}
