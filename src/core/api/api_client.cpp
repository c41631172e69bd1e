#include "core/api/api_client.h"
#include "core/api/cookie_client.h"
#include "utils/text_utils.h"

#include <QCoro/QCoroNetworkReply>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>
#include <QUrlQuery>

namespace {

struct OpTexts
{
    QString verb;
    QString prefix; // "GET", "POST form", ...
};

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
        throw BadFormatException(QStringLiteral("Ne mogu parsirati JSON: ") + err + QStringLiteral(" | body=") + shown);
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

void ApiClient::checkTransportSafety(const QUrl &uri, const QString &prefix) const
{
    // The bearer token and the session cookies must not cross the network in
    // the clear: plain http is for a server on this machine only.
    if (uri.scheme() == QLatin1String("http") && !isLoopbackHost(uri.host()))
        throw ApiException(prefix + QStringLiteral(" client error"), 0,
                           QStringLiteral("Nesiguran URL (http) dopušten je samo za lokalni poslužitelj: ") +
                               uri.toString());
}

// Each verb names its payload before the co_await: g++ 12 may destroy braced
// temporaries of a co_await expression twice.

QCoro::Task<Json> ApiClient::getJson(QString path, TextPairs query)
{
    const Payload none;
    co_return co_await request(Op::Get, _uri(path, query), none);
}

QCoro::Task<Json> ApiClient::postJson(QString path, Json body)
{
    const Payload payload{tesmor::json::dump(body), "application/json"};
    co_return co_await request(Op::Post, _uri(path), payload);
}

QCoro::Task<Json> ApiClient::postJsonText(QString path, QByteArray jsonText)
{
    const Payload payload{std::move(jsonText), "application/json"};
    co_return co_await request(Op::Post, _uri(path), payload);
}

QCoro::Task<Json> ApiClient::deleteJson(QString path, Json body)
{
    const Payload payload{tesmor::json::dump(body), "application/json"};
    co_return co_await request(Op::Delete, _uri(path), payload);
}

QCoro::Task<Json> ApiClient::postForm(QString path, TextPairs fields)
{
    QStringList parts;
    for (const auto &[k, v] : fields)
        parts << QString::fromLatin1(QUrl::toPercentEncoding(k)) + QLatin1Char('=') +
                     QString::fromLatin1(QUrl::toPercentEncoding(v));
    const Payload payload{parts.join(QLatin1Char('&')).toLatin1(), "application/x-www-form-urlencoded"};
    co_return co_await request(Op::Form, _uri(path), payload);
}

QCoro::Task<Json> ApiClient::postMultipart(QString path, TextPairs fields, TextPairs files, TextPairs query)
{
    const Payload payload{{}, {}, std::move(fields), std::move(files)};
    co_return co_await request(Op::Multipart, _uri(path, query), payload);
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

QCoro::Task<Json> ApiClient::request(Op op, QUrl uri, Payload payload)
{
    static const OpTexts texts[] = {
        {QStringLiteral("GET"), QStringLiteral("GET")},
        {QStringLiteral("POST"), QStringLiteral("POST")},
        {QStringLiteral("DELETE"), QStringLiteral("DELETE")},
        {QStringLiteral("POST"), QStringLiteral("POST form")},
        {QStringLiteral("POST"), QStringLiteral("POST multipart")},
    };
    const OpTexts &t = texts[int(op)];
    const bool upload = op == Op::Multipart;
    checkTransportSafety(uri, t.prefix);
    std::unique_ptr<QHttpMultiPart> multipart;
    if (upload)
        multipart = multipartOf(payload.fields, payload.files);
    const std::chrono::milliseconds limit = m_timeout;
    const QString token = co_await bearer();

    QNetworkRequest req(uri);
    req.setRawHeader("Accept", "application/json");
    if (!token.isEmpty())
        req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    if (!payload.contentType.isEmpty())
        req.setRawHeader("Content-Type", payload.contentType);

    // Uploads travel on a transport of their own, without cookies, closed
    // once the answer is read; everything else goes through the cookie jar.
    std::unique_ptr<QNetworkAccessManager> ownTransport;
    QPointer<QNetworkReply> reply;
    if (upload) {
        ownTransport = std::make_unique<QNetworkAccessManager>();
        ownTransport->setCookieJar(nullptr);
        ownTransport->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
        req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        reply = ownTransport->post(req, multipart.get());
        multipart.release()->setParent(reply);
    } else {
        reply = m_cookies->send(req, t.verb.toLatin1(), op == Op::Get ? QByteArray() : payload.body);
    }
    const struct ReplyGuard
    {
        QPointer<QNetworkReply> &reply;
        ~ReplyGuard()
        {
            if (reply)
                reply->deleteLater();
        }
    } guard{reply};

    // Qt's transfer time-out only notices silence; this limit covers the
    // whole exchange, or for an upload its sending and the answer's head
    // (the body may then trickle in).
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    QNetworkReply *pending = reply;
    QObject::connect(&timer, &QTimer::timeout, pending, [&timedOut, pending] {
        timedOut = true;
        pending->abort();
    });
    if (upload)
        QObject::connect(pending, &QNetworkReply::metaDataChanged, &timer, [&timer, pending] {
            if (pending->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
                timer.stop();
        });
    timer.start(limit);
    if (!pending->isFinished())
        co_await pending;
    timer.stop();

    if (timedOut)
        throw ApiException(t.prefix + QStringLiteral(" timeout"), 0, uri.toString());
    if (!reply) // its transport went away with the client
        throw ApiException(t.prefix + QStringLiteral(" client error"), 0, QStringLiteral("Connection closed"));
    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const auto err = reply->error();
    if (!statusAttr.isValid() || !isHttpLevelError(err)) {
        const bool socket = isSocketError(err) && !statusAttr.isValid();
        throw ApiException(t.prefix + (socket ? QStringLiteral(" network error") : QStringLiteral(" client error")), 0,
                           reply->errorString());
    }
    co_return _handleResponse(t.verb, statusAttr.toInt(), reply->readAll(), contentTypeOf(reply), uri);
}
