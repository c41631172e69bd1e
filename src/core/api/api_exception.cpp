#include "core/api/api_exception.h"
#include "utils/json_utils.h"
#include "utils/text_utils.h"

ApiException::ApiException(QString message, std::optional<int> statusCode, std::optional<QString> body)
    : TesmorException(std::move(message)), m_statusCode(statusCode), m_body(std::move(body))
{
    m_what = toString().toUtf8();
}

QString ApiException::toString() const
{
    // No answer at all (refused, unreachable, cut): said in the user's words
    // first, the technical detail after it.
    if (m_statusCode == 0 && m_message.endsWith(QLatin1String(" network error"))) {
        QString out = QStringLiteral("Poslužitelj nije dostupan. Provjerite mrežu pa osvježite. (") + m_message;
        if (m_body && !tesmor::isBlank(*m_body))
            out += QStringLiteral(": ") + *m_body;
        return out + u')';
    }
    QString out;
    if (m_statusCode)
        out = QStringLiteral("API %1: ").arg(*m_statusCode);
    out += m_message;
    if (m_body && !tesmor::isBlank(*m_body))
        out += QLatin1Char('\n') + *m_body;
    return out;
}

namespace {
// What a request the server refused (4xx) tells its user: the reason its error
// envelope gives ("error", else "message", with the "extra" detail after
// " • "), or for a refused sign-in or right without one a sentence of ours.
// A status line and a raw body are no text for a user; toString() keeps them
// for the log and for callers that read the body.
std::optional<QString> refusalShown(const ApiException &e)
{
    // A refusal only: a server fault (5xx) keeps its status line for support.
    const int status = e.statusCode().value_or(0);
    if (status < 400 || status > 499)
        return std::nullopt;
    if (e.body()) {
        if (const std::optional<Json> answer = tesmor::json::parse(*e.body()); answer && answer->is_object()) {
            const QString reason = tesmor::json::refusalText(*answer, QString());
            if (!reason.isEmpty()) {
                Json detailOnly = Json::object();
                if (answer->contains("extra"))
                    detailOnly["extra"] = answer->at("extra");
                return tesmor::json::envelopeErrorText(detailOnly, reason);
            }
        }
    }
    if (status == 401)
        return QStringLiteral("Niste prijavljeni ili je istekao token.");
    if (status == 403)
        return QStringLiteral("Nemate pravo na ovu radnju.");
    return std::nullopt;
}
} // namespace

// The text every screen shows of a caught exception: the reason of a refused
// request (above), else toString() for ours and what() for the rest.
QString exceptionText(const std::exception &e)
{
    if (auto *a = dynamic_cast<const ApiException *>(&e))
        if (std::optional<QString> shown = refusalShown(*a))
            return *shown;
    if (auto *t = dynamic_cast<const TesmorException *>(&e))
        return t->toString();
    return QString::fromUtf8(e.what());
}
