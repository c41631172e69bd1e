#pragma once
// Shared fixtures of client tests: a private preference file and a client
// pointed at the in-process server.
#include "core/api/api_client.h"
#include "core/preferences.h"
#include "utils/coro_utils.h"
#include "test_server.h"

// QCOMPARE of two Json values weighs every QTest::toString overload, qfloat16
// included, against Json's converting constructor: the type must be complete.
#include <QFloat16>
#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <memory>

struct TestEnv
{
    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs;

    TestEnv() : prefs(std::make_unique<Preferences>(prefsPath())) {}
    QString prefsPath() const { return dir.filePath(QStringLiteral("preferences.json")); }
    // A new store over the same file, as after a restart.
    void restartPrefs() { prefs = std::make_unique<Preferences>(prefsPath()); }

    std::unique_ptr<ApiClient> client(const QString &baseUrl, const QString &token = QStringLiteral("test-token"))
    {
        return std::make_unique<ApiClient>(baseUrl, std::make_shared<StaticTokenStore>(token), *prefs);
    }
};

// Runs a task to its end inside a nested event loop and returns its value or
// rethrows its exception. (QCoro::waitFor hangs when the task throws.)
template <typename T> T await(QCoro::Task<T> &&task) { return tesmor::blockingWait(std::move(task)); }
inline void await(QCoro::Task<void> &&task) { tesmor::blockingWait(std::move(task)); }
