#pragma once
class ApiClient;

// The retail-sales server API.
// Placeholder until its feature lands: holds the one server client.
class SalesApi
{
public:
    explicit SalesApi(ApiClient &api) : m_api(api) {}
    ApiClient &api() const { return m_api; }

private:
    ApiClient &m_api;
};
