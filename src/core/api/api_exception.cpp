#include "core/api/api_exception.h"
#include "utils/hr_format.h"
#include "utils/json_utils.h"
#include "utils/text_utils.h"

#include <QRegularExpression>

ApiException::ApiException(QString message, std::optional<int> statusCode, std::optional<QString> body,
                           std::optional<QString> shown)
    : TesmorException(std::move(message)), m_statusCode(statusCode), m_body(std::move(body)), m_shown(std::move(shown))
{
    m_what = toString().toUtf8();
}

QString ApiException::toString() const
{
    QString out;
    if (m_statusCode)
        out = QStringLiteral("API %1: ").arg(*m_statusCode);
    out += m_message;
    if (m_body && !tesmor::isBlank(*m_body))
        out += QLatin1Char('\n') + *m_body;
    return out;
}

namespace {
// "Exception: ", "XlsXlsxConversionException: ": a class name some errors
// write before their message, which tells a user nothing.
QString withoutClassNames(QString text)
{
    static const QRegularExpression className(QStringLiteral("\\b[A-Za-z_]*Exception: "));
    return text.remove(className);
}

// What an answer outside 2xx without a refusal's text of its own (a server
// fault, an unexpected status) tells its user: the status and the reason its
// error envelope gives, never the request line.
QString faultShown(const ApiException &e)
{
    const int status = e.statusCode().value_or(0);
    QString out = (status >= 400 && status <= 499 ? QStringLiteral("Poslužitelj je odbio zahtjev (HTTP %1)")
                                                   : QStringLiteral("Greška na poslužitelju (HTTP %1)"))
                      .arg(status);
    if (e.body()) {
        if (const std::optional<Json> answer = tesmor::json::parse(*e.body()); answer && answer->is_object()) {
            const QString reason = tesmor::json::refusalText(*answer, QString());
            if (!reason.isEmpty())
                return out + QStringLiteral(": ") + reason;
        } else if (!answer) {
            // A short line of plain text is the server's own word; a web
            // page or a long dump is not for the user.
            const QString text = tesmor::trim(*e.body());
            if (!text.isEmpty() && text.size() <= 160 && !text.contains(u'<') && !text.contains(u'\n')
                && text != QLatin1String("(empty body)"))
                return out + QStringLiteral(": ") + text;
        }
    }
    return out + u'.';
}

// "2M", "512K", "3G" or a count of bytes, as the server names its upload
// limit, in Croatian units ("2 MB"); empty for anything else.
QString limitInUnits(const QString &limit)
{
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d+)\\s*([KMG]?)B?\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(limit);
    if (!m.hasMatch())
        return {};
    const QString unit = m.captured(2).toUpper();
    if (!unit.isEmpty())
        return m.captured(1) + u' ' + unit + u'B';
    const qint64 bytes = m.captured(1).toLongLong();
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return tesmor::formatIntHr(bytes / (1024 * 1024)) + QStringLiteral(" MB");
    if (bytes >= 1024)
        return tesmor::formatIntHr(bytes / 1024) + QStringLiteral(" KB");
    return tesmor::formatIntHr(bytes) + QStringLiteral(" B");
}

// What an answer tells its user when the request was not refused for what
// it asked but for how it came: the connection was too slow for the server to
// wait for it (408, said by us: it is about the user's connection, whatever
// the server's words), or a server without room on its disk that gave no text
// of its own (507; with its text it reads as any server fault).
std::optional<QString> conditionShown(const ApiException &e)
{
    const int status = e.statusCode().value_or(0);
    if (status == 408)
        return QStringLiteral("Veza s poslužiteljem je prespora: zahtjev nije stigao do poslužitelja na vrijeme. "
                              "Provjerite mrežu i pokušajte ponovno.");
    if (status == 507) {
        const std::optional<Json> answer = e.body() ? tesmor::json::parse(*e.body()) : std::nullopt;
        if (!answer || !answer->is_object() || tesmor::json::refusalText(*answer, QString()).isEmpty())
            return QStringLiteral("Na poslužitelju nema mjesta za spremanje podataka: ništa nije spremljeno.");
    }
    return std::nullopt;
}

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
    if (std::optional<QString> tooLarge = uploadTooLargeText(e))
        return tooLarge;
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

std::optional<QString> uploadTooLargeText(const std::exception &e)
{
    const auto *api = dynamic_cast<const ApiException *>(&e);
    if (!api || !api->body())
        return std::nullopt;
    const std::optional<Json> answer = tesmor::json::parse(*api->body());
    if (!answer || !answer->is_object())
        return std::nullopt;
    // The upload routes' own refusal and the server's answer to a body over
    // its limit both say so by the upload error code 1.
    if (tesmor::json::intFromText(tesmor::json::at(*answer, "upload_error_code")) != 1)
        return std::nullopt;
    const QString limit = limitInUnits(tesmor::json::text(tesmor::json::at(*answer, "php_upload_max_filesize")));
    if (limit.isEmpty())
        return QString::fromUtf8("Datoteka je prevelika za poslužitelj.");
    return QString::fromUtf8("Datoteka je prevelika: poslužitelj prima najviše %1.").arg(limit);
}

bool isRefusal(const std::exception &e)
{
    const auto *a = dynamic_cast<const ApiException *>(&e);
    return a && (a->statusCode() == 403 || a->statusCode() == 409);
}

// The text every screen shows of a caught exception: the reason of a refused
// request (above), else toString() for ours and what() for the rest.
QString exceptionText(const std::exception &e)
{
    if (auto *a = dynamic_cast<const ApiException *>(&e)) {
        if (a->shown())
            return *a->shown();
        if (std::optional<QString> shown = conditionShown(*a))
            return *shown;
        if (std::optional<QString> shown = refusalShown(*a))
            return *shown;
        if (a->statusCode().value_or(0) > 0 && (*a->statusCode() < 200 || *a->statusCode() > 299))
            return faultShown(*a);
    }
    if (auto *t = dynamic_cast<const TesmorException *>(&e))
        return withoutClassNames(t->toString());
    return withoutClassNames(QString::fromUtf8(e.what()));
}
