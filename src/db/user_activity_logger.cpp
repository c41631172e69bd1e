/*
 * Sends audit events to the server and keeps those that must wait in the preferences. The wrappers
 * fill an ActivityEvent and await log(), which queues it when no user is signed in or a pause is
 * running, and otherwise posts it. A successful post is followed by _flushQueue, which sends the
 * waiting entries in their stored order. A 401 or 403 in either place stores the end of a new
 * pause. Queue and pause are read from the preferences on every call, so they outlast this object.
 */
#include "db/user_activity_logger.h"
#include "utils/platform_name.h"
#include "core/api/api_client.h"
#include "core/preferences.h"
#include "utils/text_utils.h"
#include "utils/log_utils.h"

#include <QDateTime>
#include <QDebug>

namespace {

bool isRefusal(const ApiException &e)
{
    return e.statusCode() && (*e.statusCode() == 401 || *e.statusCode() == 403);
}

void putIfNotBlank(Json &obj, const char *key, const QString &value)
{
    const QString t = tesmor::trim(value);
    if (!t.isEmpty())
        obj[key] = tesmor::json::s(t);
}

// Entry i of `entries` in both lists up to the first difference.
qsizetype commonPrefix(const QStringList &a, const QStringList &b)
{
    qsizetype n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n])
        ++n;
    return n;
}

// The queue's rule: the oldest 399 stay, the newest entry takes the last place.
QStringList capQueue(QStringList q)
{
    // With 402 entries the first 399 stay and entry 402 becomes the 400th; entries 400 and 401 are
    // dropped.
    if (q.size() > UserActivityLogger::kQueueLimit) {
        const QString newest = q.last();
        q = q.mid(0, UserActivityLogger::kQueueLimit - 1);
        q << newest;
    }
    return q;
}

} // namespace

// The default clock is wall time, not a counter from the program's start, because the end of a
// pause is stored and compared again after a restart.
UserActivityLogger::UserActivityLogger(ApiClient &api, Preferences &prefs)
    : m_api(api), m_prefs(prefs), m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
}

// Each event is built as a named local before the co_await: g++ 12 destroys a
// braced temporary inside a co_await expression twice.
QCoro::Task<void> UserActivityLogger::access(QString module, QString details)
{
    // The braces fill ActivityEvent by position, here and in the other wrappers, so a new order of
    // its QString fields would still compile but put texts under the wrong keys.
    ActivityEvent event{module, QStringLiteral("access"), QStringLiteral("Otvaranje modula"), details, {}, {}};
    co_await log(std::move(event));
}

QCoro::Task<void> UserActivityLogger::create(QString module, QString action, QString details,
                                             std::optional<QString> documentType)
{
    ActivityEvent event{module, QStringLiteral("create"), action, details, documentType, {}};
    co_await log(std::move(event));
}

QCoro::Task<void> UserActivityLogger::update(QString module, QString action, QString details,
                                             std::optional<QString> documentType)
{
    ActivityEvent event{module, QStringLiteral("update"), action, details, documentType, {}};
    co_await log(std::move(event));
}

QCoro::Task<void> UserActivityLogger::delete_(QString module, QString action, QString details,
                                              std::optional<QString> documentType, std::optional<QString> documentId)
{
    ActivityEvent event{module, QStringLiteral("delete"), action, details, documentType, documentId};
    co_await log(std::move(event));
}

QCoro::Task<void> UserActivityLogger::export_(QString module, QString action, QString details,
                                              std::optional<QString> documentType)
{
    ActivityEvent event{module, QStringLiteral("export"), action, details, documentType, {}};
    co_await log(std::move(event));
}

Json UserActivityLogger::_payload(const ActivityEvent &e)
{
    Json p = Json::object();
    p["module"] = tesmor::json::s(e.module);
    p["action_type"] = tesmor::json::s(e.actionType);
    p["action"] = tesmor::json::s(e.action);
    if (e.documentType)
        putIfNotBlank(p, "document_type", *e.documentType);
    // The document id is copied even when blank, unlike the type and the details; _formFields
    // drops it when the event is sent.
    if (e.documentId)
        p["document_id"] = tesmor::json::s(*e.documentId);
    putIfNotBlank(p, "details", e.details);
    return p;
}

TextPairs UserActivityLogger::_formFields(const Json &map)
{
    TextPairs out;
    if (!map.is_object())
        return out;
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it->is_null())
            continue;
        const QString v = tesmor::trim(it->is_structured() ? tesmor::json::dumpText(*it) : tesmor::json::text(*it));
        if (!v.isEmpty())
            out.emplace_back(tesmor::json::q(it.key()), v);
    }
    return out;
}

// Both callers ignore the answer, so an exception is the one sign that an event did not go
// through.
QCoro::Task<Json> UserActivityLogger::_sendPayload(Json map)
{
    co_return co_await m_api.postForm(QStringLiteral("/logs/create.php"), _formFields(map));
}

void UserActivityLogger::_enqueue(const Json &payload)
{
    try {
        QStringList q = m_prefs.getStringList(QLatin1String(kQueueKey)).value_or(QStringList());
        // Cutting to 399 first leaves room for the new entry: in a full queue of 400 the last one
        // is replaced, not the oldest.
        q = q.mid(0, kQueueLimit - 1);
        q << tesmor::json::dumpText(payload);
        m_prefs.setStringList(QLatin1String(kQueueKey), q);
    } catch (...) {
        tesmor::logCaught("UserActivityLogger: event not queued");
    }
}

QCoro::Task<void> UserActivityLogger::log(ActivityEvent event)
{
    Json queued; // what goes to the queue if this event cannot be sent now
    try {
        const bool paused = m_prefs.getBool(QLatin1String(kDisabledKey)).value_or(false);
        const qint64 pausedUntil = m_prefs.getInt(QLatin1String(kDisabledUntilKey)).value_or(0);
        const std::optional<qint64> userId = m_prefs.getInt(QStringLiteral("user_id"));
        const QString username = m_prefs.getString(QStringLiteral("username")).value_or(QString());
        const QString fullName = m_prefs.getString(QStringLiteral("ime_prezime")).value_or(QString());

        const Json payload = _payload(event);
        // Filled before the awaits below, so that a refusal finds the event ready for the queue.
        queued = payload;
        // An entry queued here carries no user, so _flushQueue sends it with the identity of that
        // later time.
        if (!userId || *userId < 1) {
            _enqueue(payload);
            co_return;
        }
        // The event keeps its own user even if it is sent after another sign-in.
        queued["user_id"] = *userId;
        putIfNotBlank(queued, "username", username);
        putIfNotBlank(queued, "ime_prezime", fullName);

        const std::optional<QString> token = co_await m_api.tokenStore()->getToken();
        const QString t = tesmor::trim(token.value_or(QString()));
        Json identity = Json::object();
        if (!t.isEmpty()) {
            identity["token"] = tesmor::json::s(t);
            identity["api_token"] = tesmor::json::s(t);
        }
        identity["user_id"] = *userId;
        putIfNotBlank(identity, "username", username);
        putIfNotBlank(identity, "ime_prezime", fullName);
        identity["platform"] = tesmor::json::s(tesmor::platformName());

        // Once the stored time has passed, the event is sent although the flag is still set: a
        // success clears the flag, a refusal stores a new end.
        if (paused && m_clock() < pausedUntil) {
            _enqueue(queued);
            co_return;
        }
        Json sent = identity;
        for (auto it = payload.begin(); it != payload.end(); ++it)
            sent[it.key()] = it.value();
        co_await _sendPayload(sent);

        // This has to come before the flush: a refusal there stores a new pause, which clearing
        // the flag afterwards would wipe out.
        if (paused) {
            m_prefs.setBool(QLatin1String(kDisabledKey), false);
            m_prefs.remove(QLatin1String(kDisabledUntilKey));
        }
        co_await _flushQueue(identity);
    } catch (const ApiException &e) {
        try {
            if (isRefusal(e)) {
                m_prefs.setBool(QLatin1String(kDisabledKey), true);
                m_prefs.setInt(QLatin1String(kDisabledUntilKey), m_clock() + kPauseMs);
                if (!queued.is_null())
                    _enqueue(queued);
            } else {
                // An event that fails for another reason, such as a 500, is not queued here,
                // whereas _flushQueue keeps an entry that fails that way.
                qDebug() << "UserActivityLogger: event lost:" << e.what();
            }
        } catch (...) {
            tesmor::logCaught("UserActivityLogger: pause not stored");
        }
    } catch (...) {
        tesmor::logCaught("UserActivityLogger: event lost");
    }
}

QCoro::Task<void> UserActivityLogger::_flushQueue(Json identity)
{
    // One flush at a time: a second one would send the same entries twice.
    if (m_flushing)
        co_return;
    // The stored queue stays untouched until the loop has ended, so an app closed midway loses
    // none of its waiting entries.
    const QStringList snapshot = m_prefs.getStringList(QLatin1String(kQueueKey)).value_or(QStringList());
    if (snapshot.isEmpty())
        co_return;
    m_flushing = true;

    QStringList kept;
    qsizetype i = 0;
    for (; i < snapshot.size(); ++i) {
        const std::optional<Json> entry = tesmor::json::parse(snapshot[i]);
        if (!entry || !entry->is_object())
            continue; // broken entries are dropped
        // The entry is laid over the identity, so its own user id wins while the token and the
        // platform are those of the present call.
        Json sent = identity;
        for (auto it = entry->begin(); it != entry->end(); ++it)
            sent[it.key()] = it.value();
        try {
            co_await _sendPayload(sent);
        } catch (const ApiException &e) {
            if (isRefusal(e)) {
                m_prefs.setBool(QLatin1String(kDisabledKey), true);
                m_prefs.setInt(QLatin1String(kDisabledUntilKey), m_clock() + kPauseMs);
                break; // this one and all later ones stay
            }
            kept << snapshot[i];
        } catch (...) {
            tesmor::logCaught("UserActivityLogger: queued event not sent");
            kept << snapshot[i];
        }
    }
    // After a refusal i still points at the refused entry: with five entries and a refusal at
    // index 2, entries 2, 3 and 4 are kept. After a full pass nothing is left to add.
    for (; i < snapshot.size(); ++i)
        kept << snapshot[i];

    // Other calls may have queued events while this flush was sending: they
    // are the entries of the stored queue beyond the part it shares with the
    // snapshot, and must not be overwritten.
    const QStringList now = m_prefs.getStringList(QLatin1String(kQueueKey)).value_or(QStringList());
    // With A, B in the snapshot and A, B, C stored, the shared part is 2 and C is added. In a full
    // queue _enqueue has replaced the last entry, so 399 are shared and the replacement is still
    // found.
    kept += now.mid(commonPrefix(snapshot, now));
    kept = capQueue(kept);
    if (kept.isEmpty())
        m_prefs.remove(QLatin1String(kQueueKey));
    else
        m_prefs.setStringList(QLatin1String(kQueueKey), kept);
    m_flushing = false;
}
