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

QCoro::Task<Json> ApiClient::getJson(QString path, TextPairs query)
{
    // Named arguments: g++ 12 may destroy braced temporaries of a co_await twice.
    const QByteArray noBody, noType;
    co_return co_await request(Op::Get, _uri(path, query), noBody, noType);
}

QCoro::Task<Json> ApiClient::postJson(QString path, Json body)
{
    co_return co_await request(Op::Post, _uri(path), tesmor::json::dump(body), "application/json");
}

QCoro::Task<Json> ApiClient::deleteJson(QString path, Json body)
{
    co_return co_await request(Op::Delete, _uri(path), tesmor::json::dump(body), "application/json");
}

QCoro::Task<Json> ApiClient::postForm(QString path, TextPairs fields)
{
    QStringList parts;
    for (const auto &[k, v] : fields)
        parts << QString::fromLatin1(QUrl::toPercentEncoding(k)) + QLatin1Char('=') +
                     QString::fromLatin1(QUrl::toPercentEncoding(v));
    co_return co_await request(Op::Form, _uri(path), parts.join(QLatin1Char('&')).toLatin1(),
                               "application/x-www-form-urlencoded");
}

QCoro::Task<Json> ApiClient::request(Op op, QUrl uri, QByteArray body, QByteArray contentType)
{
    static const OpTexts texts[] = {
        {QStringLiteral("GET"), QStringLiteral("GET")},
        {QStringLiteral("POST"), QStringLiteral("POST")},
        {QStringLiteral("DELETE"), QStringLiteral("DELETE")},
        {QStringLiteral("POST"), QStringLiteral("POST form")},
    };
    const OpTexts &t = texts[int(op)];
    checkTransportSafety(uri, t.prefix);
    const QString token = co_await bearer();

    QNetworkRequest req(uri);
    req.setRawHeader("Accept", "application/json");
    if (!token.isEmpty())
        req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    if (!contentType.isEmpty())
        req.setRawHeader("Content-Type", contentType);

    QNetworkReply *reply = m_cookies->send(req, t.verb.toLatin1(), op == Op::Get ? QByteArray() : body);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> guard(reply, [](QNetworkReply *r) { r->deleteLater(); });

    // Qt's transfer time-out only notices silence; this limit covers the whole exchange.
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply, [&timedOut, reply] {
        timedOut = true;
        reply->abort();
    });
    timer.start(m_timeout);
    if (!reply->isFinished())
        co_await reply;
    timer.stop();

    if (timedOut)
        throw ApiException(t.prefix + QStringLiteral(" timeout"), 0, uri.toString());
    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const auto err = reply->error();
    if (!statusAttr.isValid() || !isHttpLevelError(err)) {
        const bool socket = isSocketError(err) && !(statusAttr.isValid());
        throw ApiException(t.prefix + (socket ? QStringLiteral(" network error") : QStringLiteral(" client error")), 0,
                           reply->errorString());
    }
    co_return _handleResponse(t.verb, statusAttr.toInt(), reply->readAll(), contentTypeOf(reply), uri);
}

QCoro::Task<Json> ApiClient::postMultipart(QString path, TextPairs fields, TextPairs files, TextPairs query)
{
    const QString prefix = QStringLiteral("POST multipart");
    const QUrl uri = _uri(path, query);
    checkTransportSafety(uri, prefix);

    auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    std::unique_ptr<QHttpMultiPart> multiGuard(multi);
    for (const auto &[name, value] : fields) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"%1\"").arg(name));
        part.setBody(value.toUtf8());
        multi->append(part);
    }
    for (const auto &[name, filePath] : files) {
        auto *file = new QFile(filePath, multi);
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

    const QString token = co_await bearer();
    QNetworkRequest req(uri);
    req.setRawHeader("Accept", "application/json");
    if (!token.isEmpty())
        req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);

    // A transport of its own, without cookies, closed when the body is read.
    QNetworkAccessManager nam;
    nam.setCookieJar(nullptr);
    nam.setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkReply *reply = nam.post(req, multi);
    multi->setParent(reply);
    multiGuard.release();
    std::unique_ptr<QNetworkReply> guard(reply);

    // The limit covers sending and the answer's head; the body may then trickle in.
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply, [&timedOut, reply] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &timer, [&timer, reply] {
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            timer.stop();
    });
    timer.start(m_timeout);
    if (!reply->isFinished())
        co_await reply;
    timer.stop();

    if (timedOut)
        throw ApiException(prefix + QStringLiteral(" timeout"), 0, uri.toString());
    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const auto err = reply->error();
    if (!statusAttr.isValid() || !isHttpLevelError(err)) {
        const bool socket = isSocketError(err) && !statusAttr.isValid();
        throw ApiException(prefix + (socket ? QStringLiteral(" network error") : QStringLiteral(" client error")), 0,
                           reply->errorString());
    }
    co_return _handleResponse(QStringLiteral("POST"), statusAttr.toInt(), reply->readAll(), contentTypeOf(reply), uri);
}
