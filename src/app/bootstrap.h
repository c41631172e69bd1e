#pragma once
#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

class Preferences;

// What start-up hands to the registry.
struct AppBootstrapConfig
{
    QString baseUrl;  // taken unchanged from the file, or the built-in default
    QString apiToken; // never blank
};

// The built-in base URL used when ".env" names none.
QString defaultApiBaseUrl();

// Where ".env" is looked for: beside the executable, then in the application's
// data folders. The first that exists wins; the first candidate when none does.
QString findEnvFile();

// Reads "key=value" lines. Blank lines and lines starting with "#" are skipped,
// an optional "export " prefix is dropped, a value in matching single or double
// quotes loses them. Throws TesmorException when the file is missing or empty.
QHash<QString, QString> readEnvFile(const QString &path);

// Throws "Nedostaje TESMOR_API_TOKEN u .env" when the token is missing or blank.
QCoro::Task<AppBootstrapConfig> bootstrapConfig(QString envPath);
AppBootstrapConfig bootstrapConfigSync(const QString &envPath);

// A user is signed in when the preference "user_id" exists, whatever its value.
QCoro::Task<bool> _isLoggedInLocal(Preferences &prefs);
