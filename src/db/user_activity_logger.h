#pragma once
#include "core/api/api_client.h"
#include "utils/json_utils.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class ApiClient;
class Preferences;

// One audit event as the caller describes it.
struct ActivityEvent
{
    QString module;     // screen or feature, e.g. "Verzije aplikacije"
    QString actionType; // "access", "create", "update", "delete", "export"
    QString action;     // e.g. "Otvaranje modula"
    QString details;
    std::optional<QString> documentType;
    std::optional<QString> documentId;
};

// The audit trail client. Each event is one form POST to "/logs/create.php";
// while nobody is signed in, or for 5 minutes after the server refused a write
// (401/403), events wait in the preference "logs_write_queue_v1" (at most 400)
// and go out after the next successful write. Logging never raises and never
// shows anything.
//
// A queued event keeps the user who caused it: it is sent later with that
// user's id and names, not with those of whoever is signed in at that time.
class UserActivityLogger
{
public:
    static constexpr const char *kQueueKey = "logs_write_queue_v1";
    static constexpr const char *kDisabledKey = "logs_write_disabled_v1";
    static constexpr const char *kDisabledUntilKey = "logs_write_disabled_until_v1";
    static constexpr int kQueueLimit = 400;
    static constexpr qint64 kPauseMs = 300000;

    UserActivityLogger(ApiClient &api, Preferences &prefs);

    QCoro::Task<void> access(QString module, QString details);
    QCoro::Task<void> create(QString module, QString action, QString details, std::optional<QString> documentType);
    QCoro::Task<void> update(QString module, QString action, QString details,
                             std::optional<QString> documentType = std::nullopt);
    // "delete" and "export" are C++ keywords.
    QCoro::Task<void> delete_(QString module, QString action, QString details,
                              std::optional<QString> documentType = std::nullopt,
                              std::optional<QString> documentId = std::nullopt);
    QCoro::Task<void> export_(QString module, QString action, QString details, std::optional<QString> documentType);

    QCoro::Task<void> log(ActivityEvent event);

    // Milliseconds since the epoch; tests move time forward.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

    // ---- The pieces, public so tests can reach them.
    static Json _payload(const ActivityEvent &event);
    // Every non-null value as trimmed text; empty texts are left out.
    static TextPairs _formFields(const Json &map);
    QCoro::Task<Json> _sendPayload(Json map);
    void _enqueue(const Json &payload);
    QCoro::Task<void> _flushQueue(Json identity);

private:
    ApiClient &m_api;
    Preferences &m_prefs;
    std::function<qint64()> m_clock;
    bool m_flushing = false;
};
