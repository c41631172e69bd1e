#include "core/realtime/cdc_realtime_client.h"
#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "utils/text_utils.h"
#include "utils/coro_utils.h"

#include <QCoro/QCoroSignal>
#include <QDateTime>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <algorithm>

struct CdcRealtimeClient::Connection
{
    quint64 id = 0;
    QNetworkAccessManager *nam = nullptr;
    QPointer<QNetworkReply> reply;
    bool settled = false;   // start() may read the outcome
    bool streaming = false; // status 200: lines flow
    std::optional<int> status;
    QString transportError;
    QByteArray body;
    SseLineSplitter splitter;
};

CdcRealtimeClient::CdcRealtimeClient(QString baseUrl, std::shared_ptr<CdcCursorStore> cursorStore,
                                     TokenGetter tokenGetter, QObject *parent)
    : QObject(parent), m_baseUrl(std::move(baseUrl)), m_cursor(std::move(cursorStore)),
      m_tokenGetter(std::move(tokenGetter)), m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, [this] {
        if (m_running)
            tesmor::fireAndForget(startFromTimer(), "realtime feed: reconnect");
    });
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(kDefaultIdleLimit);
    connect(&m_idleTimer, &QTimer::timeout, this, &CdcRealtimeClient::onIdle);
}

CdcRealtimeClient::~CdcRealtimeClient()
{
    // A start() still waiting for its answer must not resume inside the destructor.
    blockSignals(true);
    m_running = false;
    m_reconnectTimer.stop();
    _cleanupConnection();
}

CdcRealtimeClient::TokenGetter CdcRealtimeClient::tokenGetterFrom(std::shared_ptr<AuthTokenStore> store)
{
    return [store]() -> QCoro::Task<std::optional<QString>> {
        if (!store)
            co_return std::nullopt;
        co_return co_await store->getToken();
    };
}

bool CdcRealtimeClient::isConnected() const { return m_conn && m_conn->streaming; }

qint64 CdcRealtimeClient::backoffDelayMs(int attempt, qint64 nowMs, qint64 baseMs, qint64 maxMs)
{
    const int n = std::clamp(attempt, 0, 4);
    const qint64 backoff = std::min(baseMs * (qint64(1) << n), maxMs);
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
    query.addQueryItem(QStringLiteral("since"), QString::number(m_lastId));
    url.setQuery(query);
    m_lastUrl = url;

    QString failure;
    std::optional<QString> token;
    try {
        token = co_await m_tokenGetter();
    } catch (const std::exception &e) {
        failure = exceptionText(e);
    }
    if (!self)
        co_return;
    if (!m_running) {
        m_connecting = false;
        co_return;
    }
    const QString scheme = url.scheme().toLower();
    if (failure.isEmpty() && (!url.isValid() || (scheme != u"http" && scheme != u"https")))
        failure = QStringLiteral("Neispravan URL: ") + url.toString();
    // The bearer token must not cross the network in the clear.
    if (failure.isEmpty() && scheme == u"http" && !isLoopbackHost(url.host()))
        failure = QStringLiteral("Nesiguran URL (http) dopušten je samo za lokalni poslužitelj: ") + url.toString();
    if (!failure.isEmpty()) {
        m_connecting = false;
        _cleanupConnection();
        _scheduleReconnect();
        throw ApiException(QStringLiteral("SSE network error"), 0, failure);
    }

    _cleanupConnection();
    auto conn = std::make_unique<Connection>();
    conn->id = ++m_nextConnId;
    conn->nam = new QNetworkAccessManager(this);
    // Redirects stay on the feed's origin, so the token goes nowhere else.
    conn->nam->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);

    QNetworkRequest req(url);
    req.setRawHeader("Accept", "text/event-stream");
    req.setRawHeader("Cache-Control", "no-cache");
    if (token && !token->isEmpty())
        req.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    req.setTransferTimeout(0);

    QNetworkReply *reply = conn->nam->get(req);
    conn->reply = reply;
    const quint64 id = conn->id;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, id] { onMetaData(id); });
    connect(reply, &QNetworkReply::readyRead, this, [this, id] { onReadyRead(id); });
    connect(reply, &QNetworkReply::finished, this, [this, id] { onFinished(id); });
    m_conn = std::move(conn);

    while (m_conn && m_conn->id == id && !m_conn->settled) {
        co_await qCoro(this, &CdcRealtimeClient::_attemptSettled);
        if (!self)
            co_return;
    }
    m_connecting = false;
    if (!m_conn || m_conn->id != id)
        co_return; // stopped (or replaced) while connecting
    if (m_conn->streaming)
        co_return;

    const std::optional<int> status = m_conn->status;
    const QString body = QString::fromUtf8(m_conn->body);
    const QString transportError = m_conn->transportError;
    _cleanupConnection();
    _scheduleReconnect();
    if (status)
        throw TesmorException(
            QStringLiteral("SSE failed: %1 url=%2 body=%3").arg(*status).arg(url.toString(), body));
    throw ApiException(QStringLiteral("SSE network error"), 0, transportError);
}

QCoro::Task<void> CdcRealtimeClient::stop()
{
    m_running = false;
    m_reconnectTimer.stop();
    _cleanupConnection();
    co_return;
}

QCoro::Task<void> CdcRealtimeClient::dispose()
{
    if (m_disposed)
        co_return;
    co_await stop();
    m_disposed = true;
    m_queue.clear();
    // Queued like the changes, so listeners see the end after every change.
    QMetaObject::invokeMethod(this, [this] { emit changesClosed(); }, Qt::QueuedConnection);
}

void CdcRealtimeClient::_cleanupConnection()
{
    m_idleTimer.stop();
    m_eventName.reset();
    m_data.reset();
    if (!m_conn)
        return;
    std::unique_ptr<Connection> conn = std::move(m_conn);
    if (conn->reply) {
        QObject::disconnect(conn->reply, nullptr, this, nullptr);
        conn->reply->abort();
    }
    conn->nam->deleteLater(); // takes the reply with it
    if (!conn->settled)
        emit _attemptSettled();
}

void CdcRealtimeClient::_scheduleReconnect()
{
    m_reconnectTimer.stop();
    if (!m_running || !m_topic)
        return;
    ++m_attempts;
    m_lastDelayMs = backoffDelayMs(m_attempts, m_clock(), m_baseMs, m_maxMs);
    m_reconnectTimer.start(int(m_lastDelayMs));
}

QCoro::Task<void> CdcRealtimeClient::startFromTimer()
{
    try {
        co_await start();
    } catch (const std::exception &e) {
        qDebug() << "CdcRealtimeClient: reconnect failed:" << e.what();
    }
}

void CdcRealtimeClient::onMetaData(quint64 connId)
{
    if (!m_conn || m_conn->id != connId || m_conn->settled || !m_conn->reply)
        return;
    const QVariant status = m_conn->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return;
    const int code = status.toInt();
    if (code >= 300 && code < 400)
        return; // a redirect being followed
    m_conn->status = code;
    if (code != 200)
        return; // the body is read once it is complete
    m_conn->streaming = true;
    m_conn->settled = true;
    m_attempts = 0;
    m_eventName.reset();
    m_data.reset();
    m_idleTimer.start();
    emit _attemptSettled();
}

void CdcRealtimeClient::onReadyRead(quint64 connId)
{
    if (!m_conn || m_conn->id != connId || !m_conn->reply)
        return;
    if (!m_conn->streaming)
        return;
    m_idleTimer.start();
    QStringList lines;
    const bool ok = m_conn->splitter.feed(m_conn->reply->readAll(), lines);
    for (QString &l : lines)
        enqueue({Item::Line, connId, std::move(l)});
    if (!ok) {
        qDebug() << "CdcRealtimeClient: stream is not valid UTF-8";
        enqueue({Item::End, connId, {}});
    }
}

void CdcRealtimeClient::onFinished(quint64 connId)
{
    if (!m_conn || m_conn->id != connId || !m_conn->reply)
        return;
    QNetworkReply *reply = m_conn->reply;
    if (!m_conn->settled) {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && status.toInt() == 200) {
            onMetaData(connId); // a whole stream that arrived at once
        } else {
            if (status.isValid()) {
                m_conn->status = status.toInt();
                m_conn->body = reply->readAll();
            } else {
                m_conn->transportError = reply->errorString();
            }
            m_conn->settled = true;
            emit _attemptSettled();
            return;
        }
    }
    if (m_conn && m_conn->id == connId && m_conn->streaming) {
        onReadyRead(connId);
        enqueue({Item::End, connId, {}});
    }
}

void CdcRealtimeClient::onIdle()
{
    if (!m_conn || !m_conn->streaming)
        return;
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
    if (!m_pumping)
        tesmor::fireAndForget(pump(), "realtime feed: events");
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
            co_return;
        }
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
        _cleanupConnection();
        _scheduleReconnect();
    }
}
