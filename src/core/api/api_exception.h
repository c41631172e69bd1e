#pragma once
#include <QString>
#include <exception>
#include <optional>

// Base of every error the application raises on purpose. Screens show
// toString() behind a Croatian prefix of their own.
class TesmorException : public std::exception
{
public:
    explicit TesmorException(QString message) : m_message(std::move(message)), m_what(m_message.toUtf8()) {}
    const QString &message() const { return m_message; }
    virtual QString toString() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

protected:
    QString m_message;
    QByteArray m_what;
};

// A failed server call: message, HTTP status (0 for transport failures,
// nullopt when unset) and the answer's body, the URL or the failure's text.
class ApiException : public TesmorException
{
public:
    ApiException(QString message, std::optional<int> statusCode = std::nullopt,
                 std::optional<QString> body = std::nullopt, std::optional<QString> shown = std::nullopt);
    const std::optional<int> &statusCode() const { return m_statusCode; }
    const std::optional<QString> &body() const { return m_body; }
    QString toString() const override;
    // What the user reads of a failure the client itself names (no
    // connection, no answer in time, an answer that is no JSON): a Croatian
    // sentence without the technical detail, which toString() keeps for the
    // log. None for an answer the server gave.
    const std::optional<QString> &shown() const { return m_shown; }

private:
    std::optional<int> m_statusCode;
    std::optional<QString> m_body;
    std::optional<QString> m_shown;
};

class UnauthorizedException : public ApiException
{
public:
    explicit UnauthorizedException(const QString &body)
        : ApiException(QStringLiteral("Unauthorized (401)"), 401,
                       body.isEmpty() ? QStringLiteral("(empty body)") : body) {}
};

class BadFormatException : public ApiException
{
public:
    explicit BadFormatException(QString message, std::optional<QString> shown = std::nullopt)
        : ApiException(std::move(message), std::nullopt, std::nullopt, std::move(shown)) {}
};

// The text a user reads of any caught exception, in Croatian: a failure's
// shown() sentence, a refusal's reason, else toString() for ours and what()
// otherwise, without the class names some errors put before their message
// ("Exception: ").
QString exceptionText(const std::exception &e);

// A request the server refused on purpose, for what it holds (403: not
// allowed, 409: at odds with what is stored): sending it again gets the same
// answer, and its text says why.
bool isRefusal(const std::exception &e);

// An upload the server refused for its size (its upload error code 1, as the
// answer to a body over the limit carries it): "Datoteka je prevelika:
// poslužitelj prima najviše 2 MB." with the limit it named, in Croatian
// units and without its settings' names; nothing for any other failure.
// exceptionText() shows it for every such refusal.
std::optional<QString> uploadTooLargeText(const std::exception &e);
