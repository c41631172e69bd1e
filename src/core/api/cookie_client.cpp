/*
 * Keeps the server's cookies as one ordered list of names and values, puts them on outgoing
 * requests by hand and picks up changes from the answers. The list is read from the preferences
 * once, on the first request, and written back whole when a capture changes it. Loading therefore
 * has to come before capturing, or a save would drop the stored cookies; both send() methods keep
 * that order by calling withCookies() first.
 */
#include "core/api/cookie_client.h"
#include "core/api/api_transport.h"
#include "core/preferences.h"
#include "utils/json_utils.h"
#include "utils/text_utils.h"

#include <QHttpMultiPart>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>

namespace {
// Qt's own jar would replay cookies to any host; this transport keeps its own.
class NoCookieJar : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

// name=value of one Set-Cookie text (RFC 6265 5.2); false when it has no "=".
bool parseNameValue(const QString &piece, QString &name, QString &value)
{
    // Attributes after the first ";" are dropped and the split is at the first "=": sid="a=b";
    // Path=/ gives the name sid and the value a=b, without its quotes.
    const QString pair = piece.section(QLatin1Char(';'), 0, 0);
    const qsizetype eq = pair.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    name = tesmor::trim(pair.left(eq));
    value = tesmor::trim(pair.mid(eq + 1));
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        value = value.mid(1, value.size() - 2);
    return true;
}
} // namespace

CookieClient::CookieClient(Preferences &prefs, QObject *parent)
    : QObject(parent), m_prefs(prefs), m_nam(new ApiTransport(this))
{
    m_nam->setCookieJar(new NoCookieJar(m_nam));
    // Redirects stay on the same scheme, host and port unless a request sets its own policy, so
    // the hand-written Cookie header is not carried to another origin.
    m_nam->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

CookieClient::~CookieClient() = default;

void CookieClient::close()
{
    // Drops cached connections only; the cookies and the manager stay, so a later request simply
    // connects anew.
    if (m_nam)
        m_nam->clearConnectionCache();
}

void CookieClient::_ensureLoaded()
{
    if (m_loaded)
        return;
    m_loaded = true; // remembered even when the load finds nothing
    _loadFromPrefs();
}

void CookieClient::_loadFromPrefs()
{
    // Missing, blank or non-object text leaves the list as it is, and the client starts without
    // stored cookies.
    const auto stored = m_prefs.getString(QString::fromLatin1(kPrefKey));
    if (!stored || tesmor::isBlank(*stored))
        return;
    const auto doc = tesmor::json::parse(*stored);
    if (!doc || !doc->is_object())
        return;
    for (auto it = doc->begin(); it != doc->end(); ++it) {
        const QString name = QString::fromStdString(it.key());
        const QString value = tesmor::json::text(it.value());
        if (name.isEmpty() || value.isEmpty())
            continue;
        bool found = false;
        for (auto &c : m_cookies)
            if (c.first == name) {
                c.second = value;
                found = true;
            }
        if (!found)
            m_cookies.append({name, value});
    }
}

QString CookieClient::_cookieHeaderValue() const
{
    // Two cookies a and b with values 1 and 2 give "a=1; b=2"; an empty list gives an empty text,
    // which withCookies() takes as no header.
    QStringList parts;
    parts.reserve(m_cookies.size());
    for (const auto &c : m_cookies)
        parts << c.first + QLatin1Char('=') + c.second;
    return parts.join(QStringLiteral("; "));
}

QStringList CookieClient::_splitCombinedSetCookie(const QString &text)
{
    const QStringList pieces = text.split(QStringLiteral(", "));
    if (pieces.size() < 2)
        return {text};
    QStringList out;
    QString current = pieces.first();
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QString lower = current.toLower();
        // A ", " also stands inside an expiry date, so a piece with "expires=" but no "gmt" yet is
        // an unfinished cookie. "a=1; expires=Wed, (date) GMT, b=2" falls into three pieces: the
        // second is joined to the first, which then holds "gmt", and "b=2" starts a new cookie.
        if (!lower.contains(QStringLiteral("expires=")) || lower.contains(QStringLiteral("gmt"))) {
            out << current;
            current = pieces.at(i);
        } else {
            current += QStringLiteral(", ") + pieces.at(i);
        }
    }
    out << current;
    return out;
}

void CookieClient::_captureSetCookieTexts(const QList<QByteArray> &headerValues)
{
    bool changed = false;
    for (const QByteArray &raw : headerValues) {
        const QString text = QString::fromLatin1(raw);
        if (tesmor::isBlank(text))
            continue;
        for (const QString &piece : _splitCombinedSetCookie(text)) {
            QString name, value;
            if (!parseNameValue(piece, name, value) || name.isEmpty())
                continue;
            bool found = false;
            // Names are compared exactly, case included, and a later value replaces an earlier one
            // in place, so the order of the header stays stable.
            for (auto &c : m_cookies) {
                if (c.first != name)
                    continue;
                found = true;
                if (c.second != value) {
                    c.second = value;
                    changed = true;
                }
            }
            if (!found) {
                m_cookies.append({name, value});
                changed = true;
            }
        }
    }
    // Answers often repeat the same cookies; the preferences are written only when a name is new
    // or a value differs.
    if (!changed)
        return;
    Json map = Json::object();
    for (const auto &c : m_cookies)
        map[c.first.toStdString()] = c.second.toStdString();
    m_prefs.setString(QString::fromLatin1(kPrefKey), tesmor::json::dumpText(map)); // failure ignored
}

void CookieClient::_captureSetCookie(QNetworkReply *reply)
{
    // Qt joins repeated Set-Cookie lines with "\n"; each line goes through the
    // ", " splitting by itself.
    QList<QByteArray> lines;
    for (const auto &pair : reply->rawHeaderPairs())
        if (pair.first.compare("set-cookie", Qt::CaseInsensitive) == 0)
            lines += pair.second.split('\n');
    if (!lines.isEmpty())
        _captureSetCookieTexts(lines);
}

QNetworkRequest CookieClient::withCookies(QNetworkRequest request)
{
    _ensureLoaded();
    // Manual on both sides keeps Qt's own cookie handling out, so the header set below is the one
    // that goes out.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    const QString header = _cookieHeaderValue();
    if (!header.isEmpty())
        request.setRawHeader("Cookie", header.toUtf8()); // replaces the request's own
    return request;
}

void CookieClient::captureFrom(QNetworkReply *reply)
{
    auto capture = [this, reply] {
        // Runs on the head, so new cookies are there before the body ends, and again at the end in
        // case the head's signal brought no status. The property lets only one run count; a reply
        // that failed without an HTTP status is skipped.
        if (reply->property("_cookiesCaptured").toBool()
            || !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            return;
        reply->setProperty("_cookiesCaptured", true);
        _captureSetCookie(reply);
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, capture);
    connect(reply, &QNetworkReply::finished, this, capture);
}

QNetworkReply *CookieClient::send(QNetworkRequest request, const QByteArray &verb, const QByteArray &body)
{
    request = withCookies(std::move(request));
    // Null and empty differ here: a GET with a default QByteArray goes through get(), while one
    // with an empty but non-null body is sent as a custom request.
    QNetworkReply *reply = body.isNull() && verb == "GET"
                               ? m_nam->get(request)
                               : m_nam->sendCustomRequest(request, verb, body);
    captureFrom(reply);
    return reply;
}

QNetworkReply *CookieClient::send(QNetworkRequest request, QHttpMultiPart *multipart)
{
    QNetworkReply *reply = m_nam->post(withCookies(std::move(request)), multipart);
    // The manager reads the parts while sending and does not own them, so they must live as long
    // as the reply; as its child they are deleted with it.
    multipart->setParent(reply);
    captureFrom(reply);
    return reply;
}
