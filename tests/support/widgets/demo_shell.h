#pragma once
// The application's own window over a signed-in DemoApp, opened on a rail
// entry, as the user sees it at the shop's 1366 × 768 display.
#include "app/root/tesmor_app.h"
#include "glavni.h"
#include "support/widgets/demo_app.h"
#include "support/widgets/test_shots.h"

#include <QTest>
#include <memory>

struct DemoShell
{
    DemoApp &demo;
    std::unique_ptr<TesmorApp> app;
    MainScreen *main = nullptr;

    DemoShell(DemoApp &d, const QString &key) : demo(d)
    {
        demo.env.prefs->setString(QStringLiteral("last_screen"), key);
        app = std::make_unique<TesmorApp>(demo.theme.get());
        app->resize(1366, 768);
        main = new MainScreen(*demo.services);
        app->setHome(main);
        app->show();
        app->activateWindow();
    }
    // The window active, its screen shown and loaded.
    bool ready()
    {
        return QTest::qWaitFor([this] { return app->isActiveWindow() && main->shownScreen(); }, 15000) &&
               QTest::qWaitFor([this] { return viewSettled(app.get()); }, 15000);
    }
    QWidget *window() const { return app.get(); }
};
