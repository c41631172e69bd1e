#pragma once
class ApiClient;

// The sales and stock dashboard server API.
// Placeholder until its feature lands: holds the one server client.
class DashboardApi
{
public:
    explicit DashboardApi(ApiClient &api) : m_api(api) {}
    ApiClient &api() const { return m_api; }

private:
    ApiClient &m_api;
};
