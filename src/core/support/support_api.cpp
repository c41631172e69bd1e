/*
 * Tidies the sender's details and the message, then posts them as one JSON body and waits for the
 * answer.
 */
#include "core/support/support_api.h"
#include "core/api/api_client.h"
#include "core/text/field_limit_check.h"
#include "utils/text_utils.h"

QCoro::Task<void> SupportApi::sendSupportMail(std::optional<QString> appVersion, QString message, QString platform,
                                              std::optional<QString> username)
{
    // The name, the version and the platform head the mail to support.
    QString p = tesmor::limits::headerLine(platform);
    // Tested after headerLine, so a platform text that it reduces to nothing gets the default too.
    if (p.isEmpty())
        p = _defaultPlatform();
    Json body = Json::object();
    body["username"] = tesmor::json::s(tesmor::limits::headerLine(username.value_or(QString())));
    // The message is only trimmed, not made a header line as the other three are.
    body["message"] = tesmor::json::s(tesmor::trim(message));
    body["app_version"] = tesmor::json::s(tesmor::limits::headerLine(appVersion.value_or(QString())));
    body["platform"] = tesmor::json::s(p);
    co_await m_api.postJson(QStringLiteral("/support/send_support_mail.php"), std::move(body));
}
