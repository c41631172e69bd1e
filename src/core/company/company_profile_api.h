#pragma once
#include "utils/json_utils.h"

#include <QCoro/QCoroTask>
#include <QString>

class ApiClient;

// Server calls of the company profile. Failures are the server client's
// errors, "Missing profile" / "Missing logo_url", and a save the server
// refused ("ok" false), which raises its "error" (else "message").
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
