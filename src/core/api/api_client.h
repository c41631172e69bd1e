#pragma once
#include "core/api/api_exception.h"
#include "core/api/auth_token_store.h"
#include "utils/json_utils.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>
#include <vector>

class CookieClient;
class Preferences;
class QNetworkReply;

// Ordered name -> text pairs (query parameters, form fields, multipart fields).
using TextPairs = std::vector<std::pair<QString, QString>>;

// The one client of the server's JSON API. Every outcome is a decoded JSON
// object or an ApiException (UnauthorizedException, BadFormatException).
// The bearer token and the cookies go only to the configured base URL's origin.
class ApiClient : public QObject
{
    Q_OBJECT
public:
    ApiClient(QString baseUrl, std::shared_ptr<AuthTokenStore> tokenStore, Preferences &prefs,
              QObject *parent = nullptr);
    ~ApiClient() override;

    const QString &baseUrl() const { return m_baseUrl; }
    const std::shared_ptr<AuthTokenStore> &tokenStore() const { return m_tokenStore; }
    CookieClient &cookieClient() const { return *m_cookies; }

    // 120 s in production; tests shorten it.
    std::chrono::milliseconds timeout() const { return m_timeout; }
    void setTimeout(std::chrono::milliseconds t) { m_timeout = t; }

    QCoro::Task<Json> getJson(QString path, TextPairs query = {});
    QCoro::Task<Json> postJson(QString path, Json body);
    // A body already written as JSON text (large uploads write it directly).
    QCoro::Task<Json> postJsonText(QString path, QByteArray jsonText);
    QCoro::Task<Json> deleteJson(QString path, Json body);
    QCoro::Task<Json> postForm(QString path, TextPairs fields);
    // files: part name -> local file path, streamed from disk; no cookies.
    QCoro::Task<Json> postMultipart(QString path, TextPairs fields, TextPairs files, TextPairs query = {});

    void dispose();

    // ---- The pieces, public so tests can reach them.
    QUrl _uri(const QString &path, const TextPairs &query = {}) const;
    static QString _shortBody(const QString &text);
    static Json _decodeMapOrThrow(const QString &text);
    [[noreturn]] static void _throwHttpError(const QString &text, const QString &verb, int status, const QUrl &uri);
    static QString _decodeBody(const QByteArray &bytes, const QByteArray &contentType);
    static Json _handleResponse(const QString &verb, int status, const QByteArray &body,
                                const QByteArray &contentType, const QUrl &uri);
    // Query text with UTF-8 percent-encoding, "+" for a blank and "%2B" for "+".
    static QString encodeQuery(const TextPairs &pairs);

private:
    enum class Op { Get, Post, Delete, Form, Multipart };
    // What a request sends: a body with its type, or for a multipart upload
    // the text fields and the files (part name -> local path).
    struct Payload
    {
        QByteArray body;
        QByteArray contentType;
        TextPairs fields;
        TextPairs files;
    };
    // Every verb goes through here: headers, sending, the time limit and the
    // mapping of failures.
    QCoro::Task<Json> request(Op op, QUrl uri, Payload payload);
    QCoro::Task<QString> bearer();
    void checkTransportSafety(const QUrl &uri, const QString &verb) const;

    QString m_baseUrl;
    std::shared_ptr<AuthTokenStore> m_tokenStore;
    CookieClient *m_cookies;
    std::chrono::milliseconds m_timeout{std::chrono::seconds(120)};
};

// True for loopback hosts, where plain http:// is accepted.
bool isLoopbackHost(const QString &host);
