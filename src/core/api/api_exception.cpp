#include "core/api/api_exception.h"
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

QString exceptionText(const std::exception &e)
{
    if (auto *t = dynamic_cast<const TesmorException *>(&e))
        return t->toString();
    return QString::fromUtf8(e.what());
}
