#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

class ApiTransport;
class Preferences;
class QHttpMultiPart;
class QNetworkReply;

// The transport of the server client: a plain name -> value cookie jar for the
// one configured server, kept in the preference "tesmor_http_cookies_v1" so a
// login survives a restart. Cookies are never expired or removed; a cookie
// changes only when an answer sets a new value for its name.
class CookieClient : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kPrefKey = "tesmor_http_cookies_v1";

    explicit CookieClient(Preferences &prefs, QObject *parent = nullptr);
    ~CookieClient() override;

    // Starts the request with the stored cookies. The answer's cookies are
    // captured (and saved) as soon as its head arrives, before the caller sees
    // the finished reply. The caller owns the reply.
    QNetworkReply *send(QNetworkRequest request, const QByteArray &verb, const QByteArray &body = {});
    // The same for a multipart POST; the reply takes the multipart.
    QNetworkReply *send(QNetworkRequest request, QHttpMultiPart *multipart);
    // The inner transport, for requests that carry no cookies.
    ApiTransport &transport() const { return *m_nam; }
    void close();

    // The map in its order (name, value).
    const QList<QPair<QString, QString>> &cookies() const { return m_cookies; }
    QString _cookieHeaderValue() const;
    void _ensureLoaded();
    void _loadFromPrefs();
    void _captureSetCookie(QNetworkReply *reply);
    // Merges raw Set-Cookie texts (each possibly combined by ", ").
    void _captureSetCookieTexts(const QList<QByteArray> &headerValues);
    static QStringList _splitCombinedSetCookie(const QString &text);

private:
    Preferences &m_prefs;
    QNetworkRequest withCookies(QNetworkRequest request);
    void captureFrom(QNetworkReply *reply);

    ApiTransport *m_nam = nullptr;
    QList<QPair<QString, QString>> m_cookies;
    bool m_loaded = false;
};
