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
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <vector>

class ApiStream;
class CookieClient;
class Preferences;
class QIODevice;
class QNetworkReply;

// A name -> text pair of a request (a query parameter, a form or multipart
// field). A whole number (an id, a page) is given as it is and written here
// in the request's own form, plain digits, so no caller writes one by hand
// (a figure a user reads is grouped; a request's never is). A real has no
// request form of its own: it does not compile.
struct TextPair : std::pair<QString, QString>
{
    TextPair(QString name, QString text) : std::pair<QString, QString>(std::move(name), std::move(text)) {}
    TextPair(QString name, qint64 number);
    // A real, or a flag (which would write "1"), named exactly: a literal
    // text's pointer must not be taken for a flag.
    template <typename T>
        requires(std::is_floating_point_v<T> || std::is_same_v<T, bool>)
    TextPair(QString name, T) = delete;
};
// Ordered pairs, as the request carries them.
using TextPairs = std::vector<TextPair>;

// How a download is bounded and reported (ApiClient::download).
struct DownloadOptions
{
    QByteArray accept = "*/*";
    QByteArray userAgent; // empty: the transport's own
    // A body longer than this fails the download; -1: no cap.
    qint64 maxBytes = -1;
    int maxRedirects = 50;
    // The longest silence (the head included) before the download fails;
    // none: the client's timeout().
    std::optional<std::chrono::milliseconds> silenceLimit;
    // Bytes received and the whole size (-1 while unknown), as they arrive.
    std::function<void(qint64 received, qint64 total)> progress;
};

// The one client of the server: its JSON API, uploads, the change feed's
// stream and file downloads. Every outcome is a decoded JSON object (or the
// download's bytes, or an open stream) or an ApiException
// (UnauthorizedException, BadFormatException). The bearer token and the
// cookies go only to the configured base URL's origin; plain http only to
// this machine.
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

    // `limit`, where given, replaces timeout() for this request: an answer
    // the server works on for minutes (an import's last step on a large
    // file) is awaited that long instead.
    QCoro::Task<Json> getJson(QString path, TextPairs query = {},
                              std::optional<std::chrono::milliseconds> limit = std::nullopt);
    QCoro::Task<Json> postJson(QString path, Json body);
    // A body already written as JSON text (large uploads write it directly).
    QCoro::Task<Json> postJsonText(QString path, QByteArray jsonText,
                                   std::optional<std::chrono::milliseconds> limit = std::nullopt);
    QCoro::Task<Json> deleteJson(QString path, Json body);
    QCoro::Task<Json> postForm(QString path, TextPairs fields);
    // Bytes sent and the whole request's size, as an upload goes out.
    using UploadProgress = std::function<void(qint64 sent, qint64 total)>;
    // files: part name -> local file path, streamed from disk. The time
    // limit runs from the last bytes sent until the answer's head (a large
    // file on a slow line is not cut off while it still moves); `progress`
    // hears how far the sending is.
    QCoro::Task<Json> postMultipart(QString path, TextPairs fields, TextPairs files, TextPairs query = {},
                                    UploadProgress progress = {});

    // GET `url` (any host) with its body written to `target` as it arrives;
    // only a 2xx body is written. Public files: no token and no cookies go
    // with it, redirects are followed but never from https to http. Answers
    // the number of bytes written. Failures as for the other verbs, plus the
    // target's own write error (TesmorException); `stop` abandons it.
    QCoro::Task<qint64> download(QUrl url, QIODevice *target, DownloadOptions options = {},
                                 std::stop_token stop = {});
    // GET `url` as a stream of server-sent events: answers once the 2xx head
    // has arrived (within timeout()), then the body flows through the
    // stream's signals without a time limit. The token goes with it (to the
    // configured origin only), cookies do not. `stop` abandons the request
    // while it waits for the head.
    QCoro::Task<std::unique_ptr<ApiStream>> openStream(QUrl url, TextPairs headers = {}, std::stop_token stop = {});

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
    enum class Op { Get, Post, Delete, Form, Multipart, Stream, Download };
    // What a request sends: a body with its type, or for a multipart upload
    // the text fields and the files (part name -> local path); extra
    // headers; for a download where the body goes and how it is bounded.
    struct Payload
    {
        QByteArray body;
        QByteArray contentType;
        TextPairs fields;
        TextPairs files;
        TextPairs headers;
        QIODevice *target = nullptr;
        DownloadOptions download;
        UploadProgress uploadProgress;
        std::stop_token stop;
        std::optional<std::chrono::milliseconds> limit; // none: timeout()
    };
    // A 2xx answer: its body (JSON verbs), the bytes written (download) or
    // the open stream.
    struct Answer
    {
        QByteArray body;
        QByteArray contentType;
        qint64 written = 0;
        std::unique_ptr<ApiStream> stream;
    };
    // Every request goes through here: the transport rules, the credentials,
    // headers, sending, the time limit, abort and the mapping of failures
    // (a status outside 2xx included).
    QCoro::Task<Answer> request(Op op, QUrl uri, Payload payload);
    QCoro::Task<Json> jsonRequest(Op op, QUrl uri, Payload payload);
    QCoro::Task<QString> bearer();
    void checkTransportSafety(const QUrl &uri, const QString &verb) const;
    bool isOwnOrigin(const QUrl &uri) const;

    QString m_baseUrl;
    std::shared_ptr<AuthTokenStore> m_tokenStore;
    CookieClient *m_cookies;
    std::chrono::milliseconds m_timeout{std::chrono::seconds(120)};
};

// True for loopback hosts, where plain http:// is accepted.
bool isLoopbackHost(const QString &host);
