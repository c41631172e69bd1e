#pragma once
// Shared fixtures of client tests: a private preference file and a client
// pointed at the in-process server.
#include "core/api/api_client.h"
#include "core/api/api_transport.h"
#include "core/api/cookie_client.h"
#include "core/preferences.h"
#include "utils/coro_utils.h"
#include "test_server.h"

// QCOMPARE of two Json values weighs every QTest::toString overload, qfloat16
// included, against Json's converting constructor: the type must be complete.
#include <QFloat16>
#include <QCoro/QCoroTask>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

// True once every request the client has sent is answered and the code that
// awaited it has run on (it runs from the answer's own signal, so by the time
// QTRY_VERIFY looks again it is done). The client sends a request the moment
// its caller asks, so after the event that could have sent one (a click, an
// answer, a latch opened), `QTRY_VERIFY(allAnswered(client))` proves that any
// such request has reached the server and its answer has been handled: only
// then may a test assert that nothing was sent or that nothing changed. An
// open change stream (its head in, its body flowing) is not waited for.
inline bool allAnswered(const ApiClient &client)
{
    const auto replies = client.cookieClient().transport().findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly);
    return std::all_of(replies.cbegin(), replies.cend(), [](const QNetworkReply *r) {
        const bool openStream = r->request().rawHeader("Accept") == "text/event-stream"
                                && r->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        return r->isFinished() || openStream;
    });
}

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
