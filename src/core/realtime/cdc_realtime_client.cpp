/*
 * Keeps one event stream open and turns its lines into changes() signals. start() opens the
 * stream; received bytes are split into lines and queued, and pump() handles them one by one, so
 * that waiting for the cursor store cannot reorder them. An empty line completes an event, which
 * moves m_lastId, the point where the next connection resumes. Failures, silence, the stream's end
 * and "bye" all drop the connection and arm the reconnect timer. Connection ids tell late input of
 * an old stream from the current one, and coroutines check that the client still exists after
 * waiting.
 */
#include "core/realtime/cdc_realtime_client.h"
#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/api/api_stream.h"
#include "utils/text_utils.h"
#include "utils/coro_utils.h"
#include "utils/work_group.h"
#include "utils/qt_one_shot_timer.h"

#include <QDateTime>
#include <QDebug>
#include <QUrlQuery>
#include <algorithm>
#include <stop_token>

// Covers one attempt from before the request until the stream is dropped. `stream` stays null
// until the head arrives, which is how isConnected() tells an attempt from an open feed.
struct CdcRealtimeClient::Connection
{
    quint64 id = 0;
    std::stop_source stop;             // abandons the attempt while it waits for the head
    std::unique_ptr<ApiStream> stream; // once the 200 head is in: lines flow
    SseLineSplitter splitter;

    ~Connection() { stop.request_stop(); }
};

CdcRealtimeClient::CdcRealtimeClient(ApiClient &api, QString baseUrl, std::shared_ptr<CdcCursorStore> cursorStore,
                                     QObject *parent)
    : QObject(parent), m_api(api), m_baseUrl(std::move(baseUrl)), m_cursor(std::move(cursorStore)),
      m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    setReconnectTimer(std::make_unique<QtOneShotTimer>());
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(kDefaultIdleLimit);
    connect(&m_idleTimer, &QTimer::timeout, this, &CdcRealtimeClient::onIdle);
}

CdcRealtimeClient::~CdcRealtimeClient()
{
    // A start() still waiting for its answer must not resume inside the destructor.
    blockSignals(true);
    m_running = false;
    m_reconnectTimer->stop();
    _cleanupConnection();
}

void CdcRealtimeClient::setReconnectTimer(std::unique_ptr<OneShotTimer> timer)
{
    m_reconnectTimer = std::move(timer);
    m_reconnectTimer->onTimeout([this] {
        if (m_running)
            tesmor::fireAndForget(startFromTimer(), "realtime feed: reconnect");
    });
}

bool CdcRealtimeClient::isReconnectPending() const { return m_reconnectTimer->isActive(); }

bool CdcRealtimeClient::isConnected() const { return m_conn && m_conn->stream; }

qint64 CdcRealtimeClient::backoffDelayMs(int attempt, qint64 nowMs, qint64 baseMs, qint64 maxMs)
{
    // With base 1000 and max 15000, attempts 1 to 4 give 2000, 4000, 8000 and 15000 (16000
    // capped); later attempts stay there. The clamp also bounds the shift.
    const int n = std::clamp(attempt, 0, 4);
    const qint64 backoff = std::min(baseMs * (qint64(1) << n), maxMs);
    // The second modulo keeps the jitter within 0 to 699 for a negative clock: -1 gives -1, then
    // 699.
    const qint64 jitter = ((nowMs % 700) + 700) % 700;
    return backoff + jitter;
}

void CdcRealtimeClient::setBackoff(std::chrono::milliseconds base, std::chrono::milliseconds max)
{
    m_baseMs = base.count();
    m_maxMs = max.count();
}

void CdcRealtimeClient::setIdleLimit(std::chrono::milliseconds limit)
{
    m_idleTimer.setInterval(limit);
}

QCoro::Task<void> CdcRealtimeClient::start()
{
    if (m_disposed)
        co_return;
    m_running = true;
    // Also stops a reconnect timer that fires after a manual start() from opening a second stream.
    if (m_conn || m_connecting)
        co_return; // already connected or connecting
    m_connecting = true;
    m_topic = QStringLiteral("daily_sales");
    const QString topic = *m_topic;
    QPointer<CdcRealtimeClient> self(this);

    std::optional<qint64> stored;
    try {
        stored = co_await m_cursor->getLastId(topic);
    } catch (const std::exception &e) {
        qDebug() << "CdcRealtimeClient: cursor store failed:" << e.what();
    }
    // The client may have been destroyed during the wait, so no member may be touched before this
    // check. It is repeated after each wait.
    if (!self)
        co_return;
    if (!m_running) {
        m_connecting = false;
        co_return;
    }
    // The client's own cursor, kept across reconnects, wins over the store.
    if (stored && *stored > 0 && m_lastId == 0)
        m_lastId = *stored;

    QUrl url(m_baseUrl + QStringLiteral("/realtime_changes.php"), QUrl::TolerantMode);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("topic"), topic);
    // With m_lastId 42 the query reads topic=daily_sales&since=42.
    query.addQueryItem(QStringLiteral("since"), QString::number(m_lastId));
    url.setQuery(query);
    m_lastUrl = url;

    _cleanupConnection();
    m_conn = std::make_unique<Connection>();
    // A fresh number for each attempt; signals and queued items carry it, so leftovers of an
    // earlier connection can be recognised.
    const quint64 id = m_conn->id = ++m_nextConnId;
    const TextPairs headers{{QStringLiteral("Accept"), QStringLiteral("text/event-stream")},
                            {QStringLiteral("Cache-Control"), QStringLiteral("no-cache")}};
    std::unique_ptr<ApiStream> stream;
    std::optional<ApiException> failure;
    try {
        stream = co_await m_api.openStream(url, headers, m_conn->stop.get_token());
    } catch (const ApiException &e) {
        // Kept for later, because the client may be gone or stopped by now, and then the failure
        // must neither schedule a reconnect nor be thrown.
        failure = e;
    }
    if (!self)
        co_return;
    if (!m_conn || m_conn->id != id) {
        m_connecting = false;
        co_return; // stopped (or replaced) while connecting: the stream closes with `stream`
    }
    m_connecting = false;
    if (failure) {
        _cleanupConnection();
        // The retry is armed before the throw, so the feed recovers whatever the caller does with
        // the exception.
        _scheduleReconnect();
        if (failure->statusCode().value_or(0) > 0)
            throw TesmorException(QStringLiteral("SSE failed: %1 url=%2 body=%3")
                                      .arg(*failure->statusCode())
                                      .arg(url.toString(), failure->body().value_or(QString())));
        throw ApiException(*failure);
    }

    ApiStream *open = stream.get();
    m_conn->stream = std::move(stream);
    connect(open, &ApiStream::received, this, [this, id](const QByteArray &bytes) { onReceived(id, bytes); });
    connect(open, &ApiStream::ended, this, [this, id] { onEnded(id); });
    // The opened stream resets the back-off, so the next loss waits as attempt 1 again.
    m_attempts = 0;
    m_eventName.reset();
    m_data.reset();
    m_idleTimer.start();
}

QCoro::Task<void> CdcRealtimeClient::stop()
{
    m_running = false;
    m_reconnectTimer->stop();
    _cleanupConnection();
    co_return;
}

QCoro::Task<void> CdcRealtimeClient::dispose()
{
    if (m_disposed)
        co_return;
    co_await stop();
    // A pump() still waiting for the cursor store sees this flag when it resumes and emits no
    // further change.
    m_disposed = true;
    m_queue.clear();
    // Queued like the changes, so listeners see the end after every change.
    QMetaObject::invokeMethod(this, [this] { emit changesClosed(); }, Qt::QueuedConnection);
}

// reset() empties m_conn before it destroys the connection, so code that runs during the
// destruction already finds none. A half-read event is dropped too and cannot mix with the next
// stream's lines.
void CdcRealtimeClient::_cleanupConnection()
{
    m_idleTimer.stop();
    m_eventName.reset();
    m_data.reset();
    // Closes the stream, or abandons the attempt that waits for its head.
    m_conn.reset();
}

void CdcRealtimeClient::_scheduleReconnect()
{
    // At most one reconnect is pending. Nothing is scheduled while stopped or before the first
    // start() has set the topic.
    m_reconnectTimer->stop();
    if (!m_running || !m_topic)
        return;
    ++m_attempts;
    m_lastDelayMs = backoffDelayMs(m_attempts, m_clock(), m_baseMs, m_maxMs);
    m_reconnectTimer->start(int(m_lastDelayMs));
}

QCoro::Task<void> CdcRealtimeClient::startFromTimer()
{
    try {
        co_await start();
    } catch (const std::exception &e) {
        // Logging is enough here: for a failed request start() has already scheduled the next
        // attempt.
        qDebug() << "CdcRealtimeClient: reconnect failed:" << e.what();
    }
}

void CdcRealtimeClient::onReceived(quint64 connId, const QByteArray &bytes)
{
    if (!m_conn || m_conn->id != connId || !m_conn->stream)
        return;
    // Any bytes count as life, even a keep-alive comment that yields no event.
    m_idleTimer.start();
    QStringList lines;
    // All lines are taken before the first enqueue(), which may run pump() at once; a "bye"
    // handled there destroys m_conn and its splitter.
    const bool ok = m_conn->splitter.feed(bytes, lines);
    for (QString &l : lines)
        enqueue({Item::Line, connId, std::move(l)});
    if (!ok) {
        qDebug() << "CdcRealtimeClient: stream is not valid UTF-8";
        enqueue({Item::End, connId, {}});
    }
}

void CdcRealtimeClient::onEnded(quint64 connId)
{
    if (m_conn && m_conn->id == connId && m_conn->stream)
        enqueue({Item::End, connId, {}});
}

void CdcRealtimeClient::onIdle()
{
    if (!m_conn || !m_conn->stream)
        return;
    // Does not go through the queue: lines still waiting there lose their connection and pump()
    // skips them.
    connectionLost("no data within the idle limit");
}

void CdcRealtimeClient::connectionLost(const char *why)
{
    qDebug() << "CdcRealtimeClient: connection lost:" << why;
    if (!m_running)
        return;
    _cleanupConnection();
    _scheduleReconnect();
}

void CdcRealtimeClient::enqueue(Item item)
{
    m_queue.push_back(std::move(item));
    // One pump at a time keeps the order; while it waits, new items only join the queue and its
    // loop picks them up.
    if (!m_pumping) {
        // The feed's own work, whoever's press happened to be running.
        const tesmor::WorkGroup::Apart background;
        tesmor::fireAndForget(pump(), "realtime feed: events");
    }
}

QCoro::Task<void> CdcRealtimeClient::pump()
{
    m_pumping = true;
    QPointer<CdcRealtimeClient> self(this);
    while (!m_queue.empty()) {
        Item item = std::move(m_queue.front());
        m_queue.pop_front();
        // Lines of a connection that is gone, or that arrive while stopped, are ignored.
        if (!m_running || m_disposed || !m_conn || m_conn->id != item.connId)
            continue;
        if (item.kind == Item::End) {
            connectionLost("end of stream");
            continue;
        }
        try {
            co_await handleLine(item.line);
        } catch (const std::exception &e) {
            qDebug() << "CdcRealtimeClient: line handling failed:" << e.what();
        }
        if (!self)
            co_return;
    }
    m_pumping = false;
}

QCoro::Task<void> CdcRealtimeClient::handleLine(const QString &line)
{
    // For example "event: change", then "data: {...}", then an empty line make one event; the
    // first two are only remembered until the third arrives.
    if (line.isEmpty()) {
        co_await completeEvent();
        co_return;
    }
    if (line.startsWith(QLatin1String("event:")))
        m_eventName = tesmor::trim(line.mid(6));
    else if (line.startsWith(QLatin1String("data:")))
        m_data = tesmor::trim(line.mid(5)); // a later data line replaces an earlier one
    // Comments (":"), "id:", "retry:" and anything else change nothing.
}

QCoro::Task<void> CdcRealtimeClient::completeEvent()
{
    // Both parts are taken and cleared at once, so the next event starts empty even if this one is
    // dropped.
    const std::optional<QString> name = std::exchange(m_eventName, std::nullopt);
    const std::optional<QString> data = std::exchange(m_data, std::nullopt);
    if (name == u"change" && data) {
        CdcChange change;
        try {
            const std::optional<Json> doc = tesmor::json::parse(*data);
            if (!doc || !doc->is_object())
                throw TesmorException(QStringLiteral("data is not a JSON object"));
            change = CdcChange::fromJson(*doc);
        } catch (const std::exception &e) {
            qDebug() << "CdcRealtimeClient: dropped a change event:" << e.what() << *data;
            // The cursor is not moved for a dropped event.
            co_return;
        }
        // Set before the store is awaited, so a reconnect during a slow or failed write already
        // asks for what follows this change.
        m_lastId = change.id;
        QPointer<CdcRealtimeClient> self(this);
        try {
            co_await m_cursor->setLastId(change.topic, change.id);
        } catch (const std::exception &e) {
            qDebug() << "CdcRealtimeClient: cursor store failed:" << e.what();
        }
        if (!self || m_disposed)
            co_return;
        QMetaObject::invokeMethod(this, [this, change] { emit changes(change); }, Qt::QueuedConnection);
    } else if (name == u"bye") {
        // Lines queued after "bye" belong to the closed connection, and pump() skips them.
        _cleanupConnection();
        _scheduleReconnect();
    }
}
