#pragma once
class CompanyProfileApi;
class Preferences;

// Placeholder until its feature lands: holds what the registry hands it.
class CompanyProfileStore
{
public:
    CompanyProfileStore(CompanyProfileApi &api, Preferences &prefs) : m_api(api), m_prefs(prefs) {}

private:
    CompanyProfileApi &m_api;
    Preferences &m_prefs;
};
