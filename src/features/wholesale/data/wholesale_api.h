#pragma once
class ApiClient;

// The wholesale server API (the /wholesale_*.php endpoints).
// Placeholder until its feature lands: holds the one server client.
class WholesaleApi
{
public:
    explicit WholesaleApi(ApiClient &api) : m_api(api) {}
    ApiClient &api() const { return m_api; }

private:
    ApiClient &m_api;
};
