#pragma once
class ApiClient;

// The service-form server API (the /servis_forms/*.php endpoints).
// Placeholder until its feature lands: holds the one server client.
class ServisApi
{
public:
    explicit ServisApi(ApiClient &api) : m_api(api) {}
    ApiClient &api() const { return m_api; }

private:
    ApiClient &m_api;
};
