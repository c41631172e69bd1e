#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class ApiClient;

// Delivers a support request through the server, which forwards it to the
// support mailbox. Any 2xx answer counts as delivered (its "ok" is not read);
// every failure of the server client reaches the caller.
class SupportApi
{
public:
    explicit SupportApi(ApiClient &api) : m_api(api) {}
    ApiClient &api() const { return m_api; }

    QCoro::Task<void> sendSupportMail(std::optional<QString> appVersion, QString message, QString platform,
                                      std::optional<QString> username);

    static QString _defaultPlatform() { return QStringLiteral("windows"); }

private:
    ApiClient &m_api;
};
