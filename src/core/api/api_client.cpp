#include "core/api/api_client.h"
#include "core/api/api_stream.h"
#include "core/api/answer_length.h"
#include "core/api/api_transport.h"
#include "core/api/cookie_client.h"
#include "utils/text_utils.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHttpMultiPart>
#include <QNetworkReply>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>
#include <QUrlQuery>
#include <coroutine>

namespace {

// How long a request may take (ApiClient::timeout()).
enum class Limit {
    Whole,   // the whole exchange, body included
    Head,    // until the answer's head; the body then comes without a limit
    Silence, // no byte for that long, from the start to the end of the body
    // Uploads: no byte sent for that long while sending, and then until the
    // answer's head; the body then comes without a limit.
    SendSilence,
};

struct OpTexts
{
    QString verb;
    QString prefix; // "GET", "POST form", ...: the start of every failure text
    Limit limit;
    bool bearer;  // to the configured origin
    bool cookies; // to the configured origin
};

// Resumes the coroutine that awaits it once opened, at once (as awaiting a
// reply's signal does). The handler that opens it may see the frame go: it
// touches nothing of it afterwards.
class Gate
{
public:
    Gate() = default;
    Gate(const Gate &) = delete;
    Gate &operator=(const Gate &) = delete;

    // What `co_await gate.opened()` waits on. The compiler may copy it: it
    // only points at the gate.
    struct Awaiter
    {
        Gate *gate;
        bool await_ready() const noexcept { return gate->m_open; }
        void await_suspend(std::coroutine_handle<> waiter) const noexcept { gate->m_waiter = waiter; }
        void await_resume() const noexcept {}
    };
    Awaiter opened() { return Awaiter{this}; }

    void open()
    {
        if (m_open)
            return;
        m_open = true;
        if (auto waiter = std::exchange(m_waiter, {}))
            waiter.resume(); // `this` may be gone from here on
    }

private:
    bool m_open = false;
    std::coroutine_handle<> m_waiter;
};

// The longest error page a download keeps for its error's text.
constexpr qsizetype kErrorBodyCap = 64 * 1024;

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    const auto port = [](const QUrl &u) {
        const QString scheme = u.scheme().toLower();
        return u.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
    };
    return !a.host().isEmpty() && a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && port(a) == port(b);
}

bool isSocketError(QNetworkReply::NetworkError e)
{
    switch (e) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
        return true;
    default:
        return false;
    }
}

// Qt reports 4xx/5xx answers as errors too (400 even as a "protocol" error);
// those are answers, not failures. Connection and proxy errors (below 200) and
// broken or unknown protocols are failures.
bool isHttpLevelError(QNetworkReply::NetworkError e)
{
    const int c = int(e);
    return e == QNetworkReply::NoError ||
           (c >= 200 && e != QNetworkReply::ProtocolUnknownError && e != QNetworkReply::ProtocolFailure);
}

// What the user reads of a request that got no answer, by the reason.
QString notReachedText(QNetworkReply::NetworkError e, const QUrl &uri)
{
    switch (e) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("Poslužitelj nije dostupan. Veza je odbijena: provjerite radi li poslužitelj i mreža pa "
                              "pokušajte ponovno.");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("Poslužitelj nije dostupan: adresa %1 nije pronađena. Provjerite mrežu i adresu "
                              "poslužitelja.")
            .arg(uri.host());
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("Poslužitelj je prekinuo vezu prije odgovora. Pokušajte ponovno.");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("Sigurna veza s poslužiteljem nije uspostavljena (certifikat nije prihvaćen).");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
        return QStringLiteral("Proxy poslužitelj nije dostupan. Provjerite postavke mreže.");
    default:
        return QStringLiteral("Poslužitelj nije dostupan. Provjerite mrežu pa pokušajte ponovno.");
    }
}

// The same for an exchange that broke off or went wrong on the way.
QString brokenOffText(QNetworkReply::NetworkError e)
{
    if (e == QNetworkReply::ProtocolFailure || e == QNetworkReply::ProtocolUnknownError)
        return QStringLiteral("Poslužitelj je poslao neispravan odgovor. Pokušajte ponovno.");
    return QStringLiteral("Veza s poslužiteljem prekinuta je prije kraja odgovora. Pokušajte ponovno.");
}

// Whole seconds, at least one: a limit as the user reads it.
QString secondsText(std::chrono::milliseconds limit)
{
    return QString::number(std::max<qint64>(1, (qint64(limit.count()) + 999) / 1000));
}

QByteArray contentTypeOf(QNetworkReply *r)
{
    return r->header(QNetworkRequest::ContentTypeHeader).toByteArray().isEmpty()
               ? r->rawHeader("Content-Type")
               : r->header(QNetworkRequest::ContentTypeHeader).toByteArray();
}

} // namespace

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress a;
    return a.setAddress(host) && a.isLoopback();
}

TextPair::TextPair(QString name, qint64 number) : std::pair<QString, QString>(std::move(name), QString::number(number)) {}

ApiClient::ApiClient(QString baseUrl, std::shared_ptr<AuthTokenStore> tokenStore, Preferences &prefs,
                     QObject *parent)
    : QObject(parent), m_baseUrl(std::move(baseUrl)), m_tokenStore(std::move(tokenStore)),
      m_cookies(new CookieClient(prefs, this))
{
}

ApiClient::~ApiClient() = default;

void ApiClient::dispose() { m_cookies->close(); }

QString ApiClient::encodeQuery(const TextPairs &pairs)
{
    QStringList parts;
    parts.reserve(qsizetype(pairs.size()));
    for (const auto &[k, v] : pairs) {
        auto enc = [](const QString &s) {
            return QString::fromLatin1(QUrl::toPercentEncoding(s).replace("%20", "+"));
        };
        parts << enc(k) + QLatin1Char('=') + enc(v);
    }
    return parts.join(QLatin1Char('&'));
}

QUrl ApiClient::_uri(const QString &path, const TextPairs &query) const
{
    QString base = m_baseUrl;
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QString p = path;
    if (!p.startsWith(QLatin1Char('/')))
        p.prepend(QLatin1Char('/'));
    QUrl url(base + p, QUrl::TolerantMode);
    if (!query.empty())
        url.setQuery(encodeQuery(query), QUrl::StrictMode);
    return url;
}

QString ApiClient::_shortBody(const QString &text)
{
    if (text.size() > 800)
        return text.left(800) + QChar(0x2026);
    return text;
}

Json ApiClient::_decodeMapOrThrow(const QString &text)
{
    QString err;
    auto doc = tesmor::json::parse(text.toUtf8(), &err);
    if (!doc) {
        const QString shown = tesmor::isBlank(text) ? QStringLiteral("(empty body)") : _shortBody(text);
        throw BadFormatException(QStringLiteral("Ne mogu parsirati JSON: ") + err + QStringLiteral(" | body=") + shown,
                                 QStringLiteral("Poslužitelj je poslao odgovor koji nije ispravan JSON."));
    }
    if (!doc->is_object())
        throw BadFormatException(QStringLiteral("Neočekivan JSON format (nije objekt)."));
    return std::move(*doc);
}

void ApiClient::_throwHttpError(const QString &text, const QString &verb, int status, const QUrl &uri)
{
    if (status == 401)
        throw UnauthorizedException(text);
    throw ApiException(verb + QLatin1Char(' ') + uri.path() + QStringLiteral(" HTTP error"), status,
                       text.isEmpty() ? QStringLiteral("(empty body)") : text);
}

QString ApiClient::_decodeBody(const QByteArray &bytes, const QByteArray &contentType)
{
    const QByteArray ct = contentType.toLower();
    QByteArray charset;
    for (const QByteArray &param : ct.split(';')) {
        const QByteArray t = param.trimmed();
        if (t.startsWith("charset="))
            charset = t.mid(8).trimmed().replace('"', "");
    }
    if (charset.isEmpty()) {
        const QByteArray mime = ct.split(';').first().trimmed();
        if (mime == "application/json")
            return QString::fromUtf8(bytes);
        return QString::fromLatin1(bytes);
    }
    QStringDecoder dec(charset.constData());
    if (!dec.isValid())
        return QString::fromLatin1(bytes);
    return dec.decode(bytes);
}

Json ApiClient::_handleResponse(const QString &verb, int status, const QByteArray &body,
                                const QByteArray &contentType, const QUrl &uri)
{
    const QString text = _decodeBody(body, contentType);
    if (status < 200 || status > 299)
        _throwHttpError(text, verb, status, uri);
    if (tesmor::isBlank(text))
        return Json{{"ok", true}, {"data", nullptr}};
    return _decodeMapOrThrow(text);
}

QCoro::Task<QString> ApiClient::bearer()
{
    auto token = co_await m_tokenStore->getToken();
    co_return token.value_or(QString());
}

bool ApiClient::isOwnOrigin(const QUrl &uri) const { return sameOrigin(uri, QUrl(m_baseUrl)); }

void ApiClient::checkTransportSafety(const QUrl &uri, const QString &prefix) const
{
    const QString scheme = uri.scheme().toLower();
    if (!uri.isValid() || uri.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        const QString text = QStringLiteral("Neispravan URL: ") + uri.toString(QUrl::RemoveQuery);
        throw ApiException(prefix + QStringLiteral(" client error"), 0, text, text);
    }
    // The bearer token, the session cookies and whatever is downloaded must
    // not cross the network in the clear: plain http is for a server on this
    // machine only.
    if (scheme == QLatin1String("http") && !isLoopbackHost(uri.host())) {
        const QString text = QStringLiteral("Nesiguran URL (http) dopušten je samo za lokalni poslužitelj: ") +
                             uri.toString(QUrl::RemoveQuery);
        throw ApiException(prefix + QStringLiteral(" client error"), 0, text, text);
    }
}

// Each verb names its payload before the co_await: g++ 12 may destroy braced
// temporaries of a co_await expression twice.

QCoro::Task<Json> ApiClient::getJson(QString path, TextPairs query, std::optional<std::chrono::milliseconds> limit)
{
    Payload none;
    none.limit = limit;
    co_return co_await jsonRequest(Op::Get, _uri(path, query), none);
}

QCoro::Task<Json> ApiClient::postJson(QString path, Json body)
{
    const Payload payload{tesmor::json::dump(body), "application/json"};
    co_return co_await jsonRequest(Op::Post, _uri(path), payload);
}

QCoro::Task<Json> ApiClient::postJsonText(QString path, QByteArray jsonText,
                                          std::optional<std::chrono::milliseconds> limit)
{
    Payload payload{std::move(jsonText), "application/json"};
    payload.limit = limit;
    co_return co_await jsonRequest(Op::Post, _uri(path), payload);
}

QCoro::Task<Json> ApiClient::deleteJson(QString path, Json body)
{
    const Payload payload{tesmor::json::dump(body), "application/json"};
    co_return co_await jsonRequest(Op::Delete, _uri(path), payload);
}

QCoro::Task<Json> ApiClient::postForm(QString path, TextPairs fields)
{
    QStringList parts;
    for (const auto &[k, v] : fields)
        parts << QString::fromLatin1(QUrl::toPercentEncoding(k)) + QLatin1Char('=') +
                     QString::fromLatin1(QUrl::toPercentEncoding(v));
    const Payload payload{parts.join(QLatin1Char('&')).toLatin1(), "application/x-www-form-urlencoded"};
    co_return co_await jsonRequest(Op::Form, _uri(path), payload);
}

QCoro::Task<Json> ApiClient::postMultipart(QString path, TextPairs fields, TextPairs files, TextPairs query,
                                           UploadProgress progress)
{
    Payload payload{{}, {}, std::move(fields), std::move(files)};
    payload.uploadProgress = std::move(progress);
    co_return co_await jsonRequest(Op::Multipart, _uri(path, query), payload);
}

QCoro::Task<qint64> ApiClient::download(QUrl url, QIODevice *target, DownloadOptions options, std::stop_token stop)
{
    Payload payload;
    payload.target = target;
    payload.download = std::move(options);
    payload.stop = std::move(stop);
    const Answer answer = co_await request(Op::Download, std::move(url), std::move(payload));
    co_return qint64(answer.written);
}

QCoro::Task<std::unique_ptr<ApiStream>> ApiClient::openStream(QUrl url, TextPairs headers, std::stop_token stop)
{
    Payload payload;
    payload.headers = std::move(headers);
    payload.stop = std::move(stop);
    Answer answer = co_await request(Op::Stream, std::move(url), std::move(payload));
    co_return std::move(answer.stream);
}

QCoro::Task<Json> ApiClient::jsonRequest(Op op, QUrl uri, Payload payload)
{
    const Answer answer = co_await request(op, uri, std::move(payload));
    co_return _handleResponse(op == Op::Delete ? QStringLiteral("DELETE") : op == Op::Get ? QStringLiteral("GET")
                                                                                          : QStringLiteral("POST"),
                              200, answer.body, answer.contentType, uri);
}

namespace {

// One text part per field, then one streamed part per file. Every file is
// opened here, so a missing one fails before anything is sent.
std::unique_ptr<QHttpMultiPart> multipartOf(const TextPairs &fields, const TextPairs &files)
{
    auto multi = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    for (const auto &[name, value] : fields) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"%1\"").arg(name));
        part.setBody(value.toUtf8());
        multi->append(part);
    }
    for (const auto &[name, filePath] : files) {
        auto *file = new QFile(filePath, multi.get());
        if (!file->open(QIODevice::ReadOnly))
            throw TesmorException(QStringLiteral("Cannot open file: %1 (%2)").arg(filePath, file->errorString()));
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"")
                           .arg(name, QFileInfo(filePath).fileName().replace(QLatin1Char('"'), QLatin1Char('_'))));
        part.setBodyDevice(file);
        multi->append(part);
    }
    return multi;
}

} // namespace

QCoro::Task<ApiClient::Answer> ApiClient::request(Op op, QUrl uri, Payload payload)
{
    static const OpTexts texts[] = {
        {QStringLiteral("GET"), QStringLiteral("GET"), Limit::Whole, true, true},
        {QStringLiteral("POST"), QStringLiteral("POST"), Limit::Whole, true, true},
        {QStringLiteral("DELETE"), QStringLiteral("DELETE"), Limit::Whole, true, true},
        {QStringLiteral("POST"), QStringLiteral("POST form"), Limit::Whole, true, true},
        {QStringLiteral("POST"), QStringLiteral("POST multipart"), Limit::SendSilence, true, true},
        // The server keeps its change stream for signed-in users.
        {QStringLiteral("GET"), QStringLiteral("SSE"), Limit::Head, true, true},
        // Downloads fetch public files (logos, installers) wherever they are.
        {QStringLiteral("GET"), QStringLiteral("GET download"), Limit::Silence, false, false},
    };
    const OpTexts &t = texts[int(op)];
    const bool download = op == Op::Download;
    checkTransportSafety(uri, t.prefix);
    std::unique_ptr<QHttpMultiPart> multipart;
    if (op == Op::Multipart)
        multipart = multipartOf(payload.fields, payload.files);
    const std::chrono::milliseconds limit =
        download ? payload.download.silenceLimit.value_or(m_timeout) : payload.limit.value_or(m_timeout);
    const bool ownOrigin = isOwnOrigin(uri);
    QString token;
    if (t.bearer && ownOrigin)
        token = co_await bearer();
    const QString abortedText = QStringLiteral("Zahtjev je prekinut.");
    if (payload.stop.stop_requested())
        throw ApiException(t.prefix + QStringLiteral(" aborted"), 0, uri.toString(QUrl::RemoveQuery), abortedText);

    QNetworkRequest req(uri);
    req.setRawHeader("Accept", download ? payload.download.accept : QByteArray("application/json"));
    if (!token.isEmpty())
        req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    if (!payload.contentType.isEmpty())
        req.setRawHeader("Content-Type", payload.contentType);
    for (const auto &[name, value] : payload.headers)
        req.setRawHeader(name.toLatin1(), value.toUtf8());
    if (download) {
        if (!payload.download.userAgent.isEmpty())
            req.setRawHeader("User-Agent", payload.download.userAgent);
        // A one-off transfer, often from another host, keeps no connection
        // open; and on a kept-alive connection Qt 6.4 may send a GET that is
        // redirected a second time.
        req.setRawHeader("Connection", "close");
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        req.setMaximumRedirectsAllowed(payload.download.maxRedirects);
    } else {
        // The token and the cookies never follow a redirect to another origin.
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    }
    if (op == Op::Stream) {
        req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    }
    req.setTransferTimeout(0); // the limits below are the only ones

    QPointer<QNetworkReply> reply;
    if (t.cookies && ownOrigin) {
        reply = multipart ? m_cookies->send(req, multipart.release())
                          : m_cookies->send(req, t.verb.toLatin1(), op == Op::Get ? QByteArray() : payload.body);
    } else {
        req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        if (multipart) {
            reply = m_cookies->transport().post(req, multipart.get());
            multipart.release()->setParent(reply);
        } else if (op == Op::Get || op == Op::Stream || download) {
            reply = m_cookies->transport().get(req);
        } else {
            reply = m_cookies->transport().sendCustomRequest(req, t.verb.toLatin1(), payload.body);
        }
    }
    // Handed to the stream, or deleted later: never inside its own signal.
    const struct ReplyGuard
    {
        QPointer<QNetworkReply> &reply;
        ~ReplyGuard()
        {
            if (reply)
                reply->deleteLater();
        }
    } guard{reply};

    // Everything the handlers below touch lives in this frame; `context`
    // goes with it, and with it every connection.
    QObject context;
    Gate settled;
    bool timedOut = false;
    bool aborted = false;
    bool tooLarge = false;
    QString targetError;
    QByteArray errorBody;
    qint64 written = 0;
    QNetworkReply *pending = reply;
    const auto statusOf = [pending]() -> std::optional<int> {
        const QVariant st = pending->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!st.isValid())
            return std::nullopt;
        return st.toInt();
    };
    const auto is2xx = [](std::optional<int> st) { return st && *st >= 200 && *st <= 299; };
    const auto isRedirect = [](std::optional<int> st) { return st && *st >= 300 && *st <= 399; };

    // Qt's transfer time-out only notices silence; this limit covers the
    // whole exchange, or until the answer's head, or silence from start to end.
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, pending, [&timedOut, pending] {
        timedOut = true;
        pending->abort();
    });
    // A reply that goes with its transport (the client destroyed) never
    // finishes: its caller, gone too by then, is not resumed.
    QObject::connect(pending, &QNetworkReply::finished, &context, [&settled] { settled.open(); });
    QObject::connect(pending, &QNetworkReply::metaDataChanged, &context, [&, pending] {
        const std::optional<int> st = statusOf();
        if (!st || isRedirect(st))
            return; // a redirect being followed
        if (t.limit == Limit::Head || t.limit == Limit::SendSilence)
            timer.stop();
        else if (t.limit == Limit::Silence)
            timer.start(limit);
        if (download && is2xx(st) && payload.download.maxBytes >= 0) {
            const QVariant length = pending->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > payload.download.maxBytes) {
                tooLarge = true;
                pending->abort(); // finishes it: the frame may be gone
                return;
            }
        }
        if (op == Op::Stream && is2xx(st))
            settled.open(); // last: the frame may be gone
    });
    if (download) {
        QObject::connect(pending, &QIODevice::readyRead, &context, [&, pending] {
            if (tooLarge || !targetError.isEmpty())
                return;
            timer.start(limit);
            const QByteArray chunk = pending->readAll();
            if (!is2xx(statusOf())) {
                errorBody += chunk.left(kErrorBodyCap - errorBody.size());
                return;
            }
            // An abort finishes the reply at once: nothing of the frame is
            // touched after it.
            if (payload.download.maxBytes >= 0 && written + chunk.size() > payload.download.maxBytes) {
                tooLarge = true;
                pending->abort();
                return;
            }
            if (payload.target->write(chunk) != chunk.size()) {
                targetError = payload.target->errorString();
                pending->abort();
                return;
            }
            written += chunk.size();
        });
        if (payload.download.progress)
            QObject::connect(pending, &QNetworkReply::downloadProgress, &context,
                             [&, pending](qint64 received, qint64 total) {
                                 if (is2xx(statusOf()) && !tooLarge && targetError.isEmpty())
                                     payload.download.progress(received, total);
                             });
    }
    if (t.limit == Limit::SendSilence) {
        QObject::connect(pending, &QNetworkReply::uploadProgress, &context,
                         [&, pending](qint64 sent, qint64 total) {
                             if (!statusOf() && !pending->isFinished())
                                 timer.start(limit); // the silence starts again
                             if (payload.uploadProgress && total > 0)
                                 payload.uploadProgress(sent, total);
                         });
    }
    std::optional<std::stop_callback<std::function<void()>>> onStop;
    if (payload.stop.stop_possible())
        onStop.emplace(payload.stop, std::function<void()>([&aborted, &context, reply = QPointer<QNetworkReply>(pending)] {
                           // A stop (from any thread) reaches the reply through the event loop.
                           QMetaObject::invokeMethod(&context, [&aborted, reply] {
                               aborted = true;
                               if (reply)
                                   reply->abort();
                           }, Qt::QueuedConnection);
                       }));
    timer.start(limit);
    if (pending->isFinished())
        settled.open();
    co_await settled.opened();
    timer.stop();
    onStop.reset();

    if (aborted)
        throw ApiException(t.prefix + QStringLiteral(" aborted"), 0, uri.toString(QUrl::RemoveQuery), abortedText);
    if (timedOut)
        throw ApiException(t.prefix + QStringLiteral(" timeout"), 0,
                           download ? uri.toString(QUrl::RemoveQuery) : uri.toString(),
                           QStringLiteral("Poslužitelj nije odgovorio na vrijeme (%1 s). Provjerite mrežu pa pokušajte "
                                          "ponovno.")
                               .arg(secondsText(limit)));
    if (!reply) // gone between its end and this
        throw ApiException(t.prefix + QStringLiteral(" client error"), 0, QStringLiteral("Connection closed"),
                           brokenOffText(QNetworkReply::RemoteHostClosedError));
    if (!targetError.isEmpty())
        throw TesmorException(targetError);
    if (tooLarge) {
        const QString text = QStringLiteral("Odgovor je veći od %1 bajtova.").arg(payload.download.maxBytes);
        throw ApiException(t.prefix + QStringLiteral(" client error"), 0, text, text);
    }
    const std::optional<int> status = statusOf();
    Answer answer;
    if (op == Op::Stream && is2xx(status)) {
        // Whatever happens from here on, the stream reports it.
        answer.stream.reset(new ApiStream(reply));
        reply = nullptr;
        co_return answer;
    }
    const auto err = reply->error();
    if (!status || !isHttpLevelError(err)) {
        const bool socket = isSocketError(err) && !status;
        throw ApiException(t.prefix + (socket ? QStringLiteral(" network error") : QStringLiteral(" client error")), 0,
                           reply->errorString(), socket ? notReachedText(err, uri) : brokenOffText(err));
    }
    answer.contentType = contentTypeOf(reply);
    if (download)
        answer.body = std::move(errorBody);
    else
        answer.body = reply->readAll();
    // The toolkit may finish a reply whose connection closed before its
    // declared length without an error (when the close is read together
    // with the last data): a cut answer must never pass for a whole one.
    // (A chunked body is delimited by its chunks, whatever a length beside it says.)
    if (is2xx(status) && err == QNetworkReply::NoError &&
        api_answer::cutShort(reply->rawHeader("Content-Length"), reply->rawHeader("Transfer-Encoding"),
                             reply->hasRawHeader("Content-Encoding"),
                             download ? written : qint64(answer.body.size())))
        throw ApiException(t.prefix + QStringLiteral(" client error"), 0, QStringLiteral("Connection closed"),
                           brokenOffText(QNetworkReply::RemoteHostClosedError));
    if (!is2xx(status))
        _throwHttpError(_decodeBody(answer.body, answer.contentType), t.verb, *status, uri);
    if (download)
        answer.body.clear();
    answer.written = written;
    co_return answer;
}
