// Every list screen of the rail while the server is down: the failed load
// shows its failure in the list's place, where it stays until the next load
// (a snack bar flashed it for a second while the list said "Nema …"), and
// "Pokušaj ponovno" loads again. The rail's screens are all named here, as
// list screens with their empty texts or as screens without a list, so a new
// screen must say which it is.
#include "app/di.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/theme_controller.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/list_load_failure.h"
#include "app/widgets/page_stack.h"
#include "core/company/company_profile_store.h"
#include "core/preferences.h"
#include "screen_table.h"
#include "support/test_env.h"
#include "support/widgets/test_shots.h"
#include "support/widgets/user_input.h"

#include <QLabel>
#include <QScopeGuard>
#include <QSet>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// The texts shown on screen: painted texts and labels that are visible.
QStringList visibleTexts(QWidget *root)
{
    QStringList out;
    for (DsText *t : root->findChildren<DsText *>())
        if (t->isVisibleTo(root) && t->isVisible())
            out << t->text();
    for (QLabel *l : root->findChildren<QLabel *>())
        if (l->isVisibleTo(root) && l->isVisible())
            out << l->text();
    return out;
}

// The list screens and what they say when the server has no rows.
const QMap<QString, QStringList> &listScreens()
{
    static const QMap<QString, QStringList> screens{
        {QStringLiteral("analysis"), {QStringLiteral("Nema rezultata za odabrani filter.")}},
        {QStringLiteral("wholesale_analysis"), {QStringLiteral("Nema rezultata za odabrani filter.")}},
        {QStringLiteral("primke"), {QStringLiteral("Nema primki za prikaz.")}},
        {QStringLiteral("stock"), {QStringLiteral("Nema podataka."), QStringLiteral("Nema rezultata za zadane filtere.")}},
        {QStringLiteral("admin_orders"), {QStringLiteral("Nema narudžbi.")}},
        {QStringLiteral("ret_list"), {QStringLiteral("Nema pronađenih povrata robe")}},
        {QStringLiteral("ponude_list"), {QStringLiteral("Nema pronađenih ponuda")}},
        {QStringLiteral("ponude_items"), {QStringLiteral("Nema pronađenih artikala")}},
        {QStringLiteral("ponude_customers"), {QStringLiteral("Nema kupaca")}},
        {QStringLiteral("ponude_suppliers"), {QStringLiteral("Nema primke dobavljača"), QStringLiteral("Nema draft dobavljača")}},
        {QStringLiteral("pregled_servisa"), {QStringLiteral("Nema pronađenih dokumenata")}},
        {QStringLiteral("admin_users"), {QStringLiteral("Nema korisnika u sustavu.")}},
        {QStringLiteral("admin_logs"), {QStringLiteral("Nema dostupnih logova.")}},
        {QStringLiteral("admin_versions"), {QStringLiteral("Nema spremljenih verzija.")}},
    };
    return screens;
}

// Screens without a list of their own: dashboards, forms, makers, settings.
const QStringList &otherScreens()
{
    static const QStringList keys{"dashboard",   "daily",    "ret_new",   "ponude_main",      "ponude_new",
                                  "labels",      "deklaracije", "servisni_obrazac", "settings",
                                  "settings_ponude", "admin_dash"};
    return keys;
}

} // namespace

class TstListFailures : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TesmorMaterialTheme::ensureFonts(); }

    // Every screen of the table is a list screen or another one.
    void everyScreenIsNamed()
    {
        QStringList named = listScreens().keys() + otherScreens();
        QStringList table;
        for (const ScreenRow &row : screenTable())
            table << row.key;
        named.sort();
        table.sort();
        QCOMPARE(named, table);
    }

    void aFailedLoadStaysInTheListsPlace_data()
    {
        QTest::addColumn<QString>("key");
        for (const QString &key : listScreens().keys())
            QTest::newRow(qPrintable(key)) << key;
    }
    void aFailedLoadStaysInTheListsPlace()
    {
        QFETCH(QString, key);
        // A server that went away: its port refuses connections.
        QString downUrl;
        {
            TestServer gone;
            downUrl = gone.baseUrl();
            gone.stop();
        }
        TestEnv env;
        env.prefs->setInt(QStringLiteral("user_id"), 1);
        env.prefs->setString(QStringLiteral("ime_prezime"), QStringLiteral("Ana Admin"));
        env.prefs->setString(QStringLiteral("role"), QStringLiteral("admin"));
        ThemeController theme(*env.prefs);
        AppServices services(*env.prefs, &theme, downUrl, QStringLiteral("test-token"));
        AppServices::setCurrent(&services);
        auto forget = qScopeGuard([] { AppServices::setCurrent(nullptr); });
        services.companyProfileStore().setCacheFolder(env.dir.filePath(QStringLiteral("cache")));

        QWidget window;
        auto *stack = new PageStack(makeScreen(key, services), &window);
        auto *col = new QVBoxLayout(&window);
        col->setContentsMargins(0, 0, 0, 0);
        col->addWidget(stack);
        window.resize(1366, 768);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The failure shows in the list's place and says why.
        ListLoadFailure *failure = nullptr;
        const auto shownFailure = [&] {
            for (ListLoadFailure *f : window.findChildren<ListLoadFailure *>())
                if (f->isVisible())
                    return f;
            return static_cast<ListLoadFailure *>(nullptr);
        };
        QTRY_VERIFY_WITH_TIMEOUT((failure = shownFailure()), 15000);
        QVERIFY2(failure->text().contains(QStringLiteral("Poslužitelj nije dostupan")), qPrintable(failure->text()));
        QVERIFY(failure->retryButton() && failure->retryButton()->isVisible());
        QTRY_VERIFY(viewSettled(&window));
        // Never the empty state, which would say the server has nothing.
        const QStringList texts = visibleTexts(&window);
        for (const QString &empty : listScreens().value(key))
            QVERIFY2(!texts.contains(empty), qPrintable(key + QStringLiteral(" shows ") + empty));
        saveTestShot(&window, QStringLiteral("list_failure_") + key);

        // It stays until the next load: "Pokušaj ponovno" starts one, which
        // fails the same way and shows the failure again.
        userClickCentre(failure->retryButton(), QRectF(failure->retryButton()->rect()));
        QTRY_VERIFY_WITH_TIMEOUT(shownFailure(), 15000);
    }
};

QTEST_MAIN(TstListFailures)
#include "tst_list_failures.moc"
