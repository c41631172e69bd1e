#pragma once
#include "utils/json_utils.h"

#include <QCoro/QCoroTask>
#include <QString>

class ApiClient;

// Server calls of the company profile. No envelope "ok" test: failures are the
// server client's errors or "Missing profile" / "Missing logo_url".
class CompanyProfileApi
{
public:
    explicit CompanyProfileApi(ApiClient &api) : m_api(api) {}
    ApiClient &api() const { return m_api; }

    // "data" -> "profile" of "/company/profile_get.php".
    QCoro::Task<Json> fetchProfileRaw();
    QCoro::Task<void> saveProfile(Json profile);
    // Uploads a local image; answers the stored logo's URL.
    QCoro::Task<QString> uploadLogoFile(QString filePath);

private:
    ApiClient &m_api;
};
