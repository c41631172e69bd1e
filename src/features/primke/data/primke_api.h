#pragma once
class ApiClient;

// The goods-receipt server API (the /primke_*.php endpoints).
// Placeholder until its feature lands: holds the one server client.
class PrimkeApi
{
public:
    explicit PrimkeApi(ApiClient &api) : m_api(api) {}
    ApiClient &api() const { return m_api; }

private:
    ApiClient &m_api;
};
