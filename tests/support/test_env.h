#pragma once
// Shared fixtures of client tests: a private preference file and a client
// pointed at the in-process server.
#include "core/api/api_client.h"
#include "core/preferences.h"
#include "test_server.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <exception>
#include <memory>
#include <optional>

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

namespace testenv_detail {
// QCoro::waitFor never leaves its loop when the task raises: catch inside the
// awaited task and raise again outside, so a failing call fails the test
// instead of hanging it.
template <typename T>
QCoro::Task<std::optional<T>> catching(QCoro::Task<T> task, std::exception_ptr &error)
{
    try {
        co_return co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    co_return std::nullopt;
}
inline QCoro::Task<bool> catchingVoid(QCoro::Task<void> task, std::exception_ptr &error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    co_return true;
}
} // namespace testenv_detail

// Runs a task to its end inside a nested event loop and returns its value;
// an exception of the task is raised here.
template <typename T> T await(QCoro::Task<T> &&task)
{
    std::exception_ptr error;
    std::optional<T> value = QCoro::waitFor(testenv_detail::catching<T>(std::move(task), error));
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}
inline void await(QCoro::Task<void> &&task)
{
    std::exception_ptr error;
    QCoro::waitFor(testenv_detail::catchingVoid(std::move(task), error));
    if (error)
        std::rethrow_exception(error);
}
