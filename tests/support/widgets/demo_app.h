#pragma once
// The application's registry signed in to the stand-in server's demo data,
// for tests that lay out or walk whole screens as the application builds them.
#include "app/di.h"
#include "app/theme/tesmor_neu_theme.h"
#include "app/theme/theme_controller.h"
#include "db/auth_service.h"
#include "support/demo_server.h"
#include "support/test_env.h"

#include <QStringList>

#include <memory>

struct DemoApp
{
    DemoServer server;
    TestEnv env;
    std::unique_ptr<ThemeController> theme;
    std::unique_ptr<AppServices> services;

    // Starts the server (with `serverArgs`) and signs `user` in; false when
    // either fails.
    bool start(const QString &user = QStringLiteral("admin"), const QStringList &serverArgs = {})
    {
        if (!server.start(serverArgs))
            return false;
        theme = std::make_unique<ThemeController>(*env.prefs);
        TesmorNeuTheme::setController(theme.get());
        services = std::make_unique<AppServices>(*env.prefs, theme.get(), server.base(), QStringLiteral("srv-token"));
        return await(services->authService().login(user, QStringLiteral("demo-pass"))).user.has_value();
    }
    ~DemoApp()
    {
        services.reset();
        TesmorNeuTheme::setController(nullptr);
        server.stop();
    }
};
