#pragma once
#include <QByteArray>
#include <QCoro/QCoroTask>

class CompanyProfileStore;

// The company logo for the login and main screens: the cached profile (or the
// server's when nothing is cached), its logo URL, and the image bytes from the
// file cache, downloaded again once when the cached copy gives nothing.
// Empty when there is no logo or anything on the way fails: these screens
// show no logo rather than an error.
QCoro::Task<QByteArray> loadCompanyLogo(CompanyProfileStore &store);
