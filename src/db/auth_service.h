#pragma once
class ApiClient;
class Preferences;

// Placeholder until its feature lands: holds what the registry hands it.
class AuthService
{
public:
    AuthService(ApiClient &api, Preferences &prefs) : m_api(api), m_prefs(prefs) {}

private:
    ApiClient &m_api;
    Preferences &m_prefs;
};
