// What each role is offered where a write belongs to managers or to the
// administrator alone, in the application's own window against the stand-in
// server's demo users: a control the server would refuse is not offered (it
// is inactive and says why), and one it takes is. One table: the place, the
// route's right as the server's rights table holds it, and how the place
// says whether it offers the write.
#include "app/root/tesmor_app.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/widgets/ds_neu_button.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_email_field.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/page_stack.h"
#include "features/daily_sales/screens/daily_sales_screen.h"
#include "features/daily_sales/screens/daily_sales_view.h"
#include "features/daily_sales/vm/daily_sales_vm.h"
#include "features/daily_sales/widgets/unos/email_recipients_card.h"
#include "features/daily_sales/widgets/unos/unos_tab.h"
#include "features/settings/screens/daily_sales_data_tools_screen.h"
#include "features/settings/screens/daily_sales_schedule_screen.h"
#include "features/settings/screens/order_recipients_screen.h"
#include "features/settings/vm/schedule_editor_vm.h"
#include "features/settings/widgets/settings_tiles.h"
#include "glavni.h"
#include "support/widgets/demo_shell.h"
#include "support/widgets/user_input.h"

#include <QLineEdit>
#include <QTest>
#include <functional>
#include <map>
#include <optional>

namespace {

// Who the server lets write there (server/rights.cpp).
enum class Needs { manager, admin };

bool allowed(const QString &role, Needs needs)
{
    return role == u"admin" || (needs == Needs::manager && role == u"manager");
}

using Shell = DemoShell;

// The settings page a hub tile opens, pressed with Space as a user does.
template<typename Page>
Page *settingsPage(Shell &s, const QString &title)
{
    SettingsNavTile *tile = nullptr;
    if (!QTest::qWaitFor([&] {
            for (SettingsNavTile *t : s.main->findChildren<SettingsNavTile *>())
                if (t->title() == title && t->isVisible() && t->focusPolicy() != Qt::NoFocus)
                    tile = t;
            return tile != nullptr;
        }, 15000))
        return nullptr;
    tile->setFocus(Qt::TabFocusReason);
    userKey(tile, Qt::Key_Space);
    Page *page = nullptr;
    (void)QTest::qWaitFor([&] { return (page = s.main->findChild<Page *>()) && page->isVisible(); }, 15000);
    return page;
}

struct Place
{
    QString key; // the rail entry it is reached from
    Needs needs;
    // Whether the place offers its write (nullopt: it did not open).
    std::function<std::optional<bool>(Shell &)> offers;
};

std::map<QString, Place> places()
{
    std::map<QString, Place> t;
    // POST and DELETE "/daily_sales_recipients.php".
    t[QStringLiteral("daily report recipients")] = {
        QStringLiteral("daily"), Needs::manager, [](Shell &s) -> std::optional<bool> {
            auto *screen = qobject_cast<DailySalesScreen *>(s.main->shownScreen());
            if (!screen || !QTest::qWaitFor([screen] { return !screen->viewModel()->recipients().isEmpty(); }, 15000))
                return std::nullopt;
            EmailRecipientsCard *card = screen->view()->unosTab()->cards().recipients;
            DsNeuButton *remove = nullptr;
            if (!QTest::qWaitFor([&] { return (remove = card->removeButton(0)) != nullptr; }, 15000))
                return std::nullopt;
            const bool add = card->addButton()->isActive() && card->field()->lineEdit()->isEnabled();
            const bool removal = remove->isActive();
            // Both or neither, and the reason shows exactly when neither.
            if (add != removal || card->rightsNote()->isVisible() == add)
                return std::nullopt;
            return add;
        }};
    // POST "/daily_sales_clear.php".
    t[QStringLiteral("daily takings wipe")] = {
        QStringLiteral("settings"), Needs::admin, [](Shell &s) -> std::optional<bool> {
            auto *page = settingsPage<DailySalesDataToolsScreen>(s, QStringLiteral("Otvori Daily Sales alate"));
            if (!page || page->wipeRightsNote()->isVisible() == page->wipeButton()->isActive())
                return std::nullopt;
            return page->wipeButton()->isActive();
        }};
    // POST "/daily_sales_schedule_update.php".
    t[QStringLiteral("report schedule")] = {
        QStringLiteral("settings"), Needs::manager, [](Shell &s) -> std::optional<bool> {
            auto *page = settingsPage<DailySalesScheduleScreen>(s, QStringLiteral("Postavke automatskog izvještavanja"));
            if (!page)
                return std::nullopt;
            return page->vm().mayEdit();
        }};
    // POST and DELETE "/order_recipients.php".
    t[QStringLiteral("order recipients")] = {
        QStringLiteral("settings"), Needs::manager, [](Shell &s) -> std::optional<bool> {
            auto *page = settingsPage<OrderRecipientsScreen>(s, QStringLiteral("Uredi primatelje narudžbi"));
            if (!page)
                return std::nullopt;
            return page->addButton()->isVisibleTo(page);
        }};
    return t;
}

} // namespace

class TstServerOfferedRights : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TesmorMaterialTheme::ensureFonts(); }

    void offeredOnlyWhereTheServerTakesIt_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("place");
        const std::pair<QString, QString> users[] = {{QStringLiteral("korisnik"), QStringLiteral("user")},
                                                     {QStringLiteral("manager"), QStringLiteral("manager")},
                                                     {QStringLiteral("admin"), QStringLiteral("admin")}};
        for (const auto &[name, c] : places())
            for (const auto &[user, role] : users)
                QTest::newRow(qPrintable(name + u' ' + role)) << user << role << name;
    }
    void offeredOnlyWhereTheServerTakesIt()
    {
        QFETCH(QString, user);
        QFETCH(QString, role);
        QFETCH(QString, place);
        DemoApp demo;
        QVERIFY(demo.start(user));
        QCOMPARE(demo.env.prefs->getString(QStringLiteral("role")).value_or(QString()), role);
        const Place p = places().at(place);
        Shell s(demo, p.key);
        QVERIFY(s.ready());
        const std::optional<bool> offered = p.offers(s);
        QVERIFY2(offered.has_value(), "the place opened and says one thing");
        QCOMPARE(*offered, allowed(role, p.needs));
    }
};

QTEST_MAIN(TstServerOfferedRights)
#include "tst_server_offered_rights.moc"
