#pragma once
class ApiClient;

// Placeholder until its feature lands: holds what the registry hands it.
class DocParseApi
{
public:
    explicit DocParseApi(ApiClient &api) : m_api(api) {}
    ApiClient &api() const { return m_api; }

private:
    ApiClient &m_api;
};
