#pragma once
#include "core/realtime/cdc_change.h"
#include "core/realtime/cdc_cursor_store.h"
#include "core/realtime/sse_line_splitter.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class ApiClient;
class OneShotTimer;

// Client of the server's change feed ("/realtime_changes.php", server-sent
// events). Delivers every completed "change" event through changes(), resumes
// after the last delivered id on every new connection, and reconnects with a
// capped exponential back-off plus jitter when the connection fails, ends, goes
// silent for too long, or the server says "bye".
//
// The stream is opened through the server client (ApiClient::openStream):
// its bearer token (to the configured origin only), no cookies, the time
// limit until the answer's head, plain http only to loopback. Once open, the
// idle limit below is the stream's only time limit.
class CdcRealtimeClient : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<qint64()>; // milliseconds since the epoch

    static constexpr std::chrono::milliseconds kBaseDelay{1000};
    static constexpr std::chrono::milliseconds kMaxDelay{15000};
    // The stand-in server sends a keep-alive comment every 15 s; three missed
    // ones mean the connection is dead even if the socket still looks open.
    static constexpr std::chrono::milliseconds kDefaultIdleLimit{45000};

    // `api` outlives the client.
    CdcRealtimeClient(ApiClient &api, QString baseUrl, std::shared_ptr<CdcCursorStore> cursorStore,
                      QObject *parent = nullptr);
    ~CdcRealtimeClient() override;

    // Begins or resumes the feed. Throws when the server answers with a status
    // other than 200 or cannot be reached, after scheduling a reconnect.
    QCoro::Task<void> start();
    // Stops the feed and cancels a pending reconnect; the cursor is kept.
    QCoro::Task<void> stop();
    // stop(), then ends the stream (changesClosed()). The client is not used afterwards.
    QCoro::Task<void> dispose();

    // ---- State, for callers and tests.
    bool isRunning() const { return m_running; }
    bool isConnected() const;
    bool isDisposed() const { return m_disposed; }
    std::optional<QString> topic() const { return m_topic; }
    qint64 lastId() const { return m_lastId; }
    int attemptCount() const { return m_attempts; }
    bool isReconnectPending() const;
    // The wait of the pending (or last) reconnect, in milliseconds.
    qint64 lastReconnectDelayMs() const { return m_lastDelayMs; }
    QUrl lastUrl() const { return m_lastUrl; }

    // Wait before the reconnect numbered `attempt` (1 = first after a good
    // connection): base * 2^min(attempt, 4), capped at max, plus now % 700.
    static qint64 backoffDelayMs(int attempt, qint64 nowMs, qint64 baseMs = kBaseDelay.count(),
                                 qint64 maxMs = kMaxDelay.count());

    // Tests shorten the waits and fix the clock.
    void setBackoff(std::chrono::milliseconds base, std::chrono::milliseconds max);
    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setIdleLimit(std::chrono::milliseconds limit);
    // The reconnect's timer (a precise real one by default); tests move its time by hand.
    void setReconnectTimer(std::unique_ptr<OneShotTimer> timer);

    void _cleanupConnection();
    void _scheduleReconnect();

signals:
    // The broadcast stream: one signal per delivered change, always emitted
    // from the event loop, never inside the call that received it.
    void changes(const CdcChange &change);
    // The stream has ended (after dispose()).
    void changesClosed();

private:
    struct Connection;
    struct Item
    {
        enum Kind { Line, End } kind;
        quint64 connId;
        QString line;
    };

    void onReceived(quint64 connId, const QByteArray &bytes);
    void onEnded(quint64 connId);
    void onIdle();
    void enqueue(Item item);
    QCoro::Task<void> pump();
    QCoro::Task<void> handleLine(const QString &line);
    QCoro::Task<void> completeEvent();
    void connectionLost(const char *why);
    QCoro::Task<void> startFromTimer();

    ApiClient &m_api;
    QString m_baseUrl;
    std::shared_ptr<CdcCursorStore> m_cursor;
    qint64 m_baseMs = kBaseDelay.count();
    qint64 m_maxMs = kMaxDelay.count();
    Clock m_clock;

    std::unique_ptr<Connection> m_conn;
    bool m_connecting = false;
    quint64 m_nextConnId = 0;
    bool m_running = false;
    bool m_disposed = false;
    std::optional<QString> m_topic;
    qint64 m_lastId = 0;
    int m_attempts = 0;
    qint64 m_lastDelayMs = 0;
    QUrl m_lastUrl;
    std::unique_ptr<OneShotTimer> m_reconnectTimer;
    QTimer m_idleTimer;

    // Lines wait here so that a slow cursor store keeps them in order.
    std::deque<Item> m_queue;
    bool m_pumping = false;
    std::optional<QString> m_eventName;
    std::optional<QString> m_data;
};
