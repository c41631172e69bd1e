#pragma once
class ApiClient;

// Placeholder until its feature lands: holds what the registry hands it.
class UserService
{
public:
    explicit UserService(ApiClient &api) : m_api(api) {}
    ApiClient &api() const { return m_api; }

private:
    ApiClient &m_api;
};
