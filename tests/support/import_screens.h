#pragma once
// The three import screens' view models (retail, wholesale, goods receipts)
// of one user signed in to a stand-in server, as the import screens hold
// them: the tests of imports end to end drive their flows.
#include "core/files/sales_cache_manager.h"
#include "core/sales/sales_api.h"
#include "features/primke/data/primke_api.h"
#include "features/primke/vm/primke_import_vm.h"
#include "features/sales/vm/sales_analysis_vm.h"
#include "features/wholesale/data/wholesale_api.h"
#include "features/wholesale/vm/wholesale_analysis_vm.h"
#include "support/manual_one_shot_timer.h"
#include "support/test_env.h"
#include "utils/coro_utils.h"

#include <QTemporaryDir>
#include <memory>

struct ImportScreens
{
    TestEnv env;
    std::unique_ptr<ApiClient> client;
    QTemporaryDir files, cache;
    std::unique_ptr<SalesApi> sales;
    std::unique_ptr<WholesaleApi> wholesale;
    std::unique_ptr<PrimkeApi> primke;
    std::unique_ptr<SalesAnalysisVM> retail;
    std::unique_ptr<WholesaleAnalysisVM> wholesaleVm;
    std::unique_ptr<PrimkeImportVM> receipts;

    // Signed in as `user` (the demo users' password "demo-pass", the
    // server's token "srv-token").
    explicit ImportScreens(const QString &base, const char *user = "korisnik")
    {
        client = env.client(base, QStringLiteral("srv-token"));
        await(client->postJson(QStringLiteral("/auth/login.php"), Json{{"username", user}, {"password", "demo-pass"}}));
        sales = std::make_unique<SalesApi>(*client);
        wholesale = std::make_unique<WholesaleApi>(*client);
        primke = std::make_unique<PrimkeApi>(*client);
    }
    // Made once the settings are in place: the view models read them.
    void open()
    {
        retail = std::make_unique<SalesAnalysisVM>(*sales, env.prefs.get(), cache.filePath(QStringLiteral("mp")));
        wholesaleVm = std::make_unique<WholesaleAnalysisVM>(
            *wholesale, SalesCacheManager(cache.filePath(QStringLiteral("vp"))), std::make_unique<ManualOneShotTimer>(),
            WholesaleAnalysisVM::Clock{}, env.prefs.get());
        receipts = std::make_unique<PrimkeImportVM>(
            *primke, *env.prefs, std::make_shared<SalesCacheManager>(cache.filePath(QStringLiteral("pr"))));
    }
    // The flow and the shown error of the screen of `kind`: "mp", "vp" or "pr".
    imports::ImportFlow &flow(const QString &kind)
    {
        if (kind == u"mp")
            return retail->importFlow();
        if (kind == u"vp")
            return wholesaleVm->importFlow();
        return receipts->importFlow();
    }
    const std::optional<QString> &error(const QString &kind)
    {
        if (kind == u"mp")
            return retail->error();
        if (kind == u"vp")
            return wholesaleVm->error();
        return receipts->error();
    }
};
