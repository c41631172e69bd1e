#pragma once

class ApiClient;
class Preferences;

// Placeholder until its feature lands: holds what the registry hands it.
class CompanyProfileApi
{
public:
    explicit CompanyProfileApi(ApiClient &api) : m_api(api) {}
private:
    ApiClient &m_api;
};
