#pragma once
#include "core/update/self_update.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class AppServices;
class NeuModalOverlay;
class Preferences;

// What the version check shows and installs of a published version.
struct PublishedVersion
{
    QString version;
    std::optional<QString> releaseNotes;
    std::optional<QString> instructions;
    std::optional<QString> link; // the Windows installer link
    std::optional<QString> winSha256;
};

// Everything the version check and the update reach outside the screen.
// of() wires the application's services; tests build their own.
struct UpdateServices
{
    Preferences *prefs = nullptr;
    QString apiBaseUrl;
    std::shared_ptr<AuthTokenStore> tokens;
    QString downloadFolder;
    FileShareRules rules;
    QString runningVersion;
    std::function<QCoro::Task<std::optional<PublishedVersion>>()> fetchLatest;
    SelfUpdater::AuditFn audit;          // (action, details) of module "Ažuriranje"
    SelfUpdater::LauncherFn launcher;    // empty: start detached
    std::function<void()> quit;          // ends the application after the installer started

    static UpdateServices of(AppServices &registry);
};

// The automatic check: a banner when a newer version is published.
QCoro::Task<void> checkAppVersion(QPointer<QWidget> context, UpdateServices services);

// The manual check: nothing when it could not be made, false when the
// published version is not newer, true after the version dialog opened.
QCoro::Task<std::optional<bool>> checkVersionAndShow(QPointer<QWidget> context, UpdateServices services);

// The one-time confirmation after an update installed.
QCoro::Task<void> checkPostInstallSuccess(QPointer<QWidget> context, UpdateServices services);

// Opens the version dialog (not awaited); returns its overlay.
NeuModalOverlay *showVersionDialog(QWidget *context, const PublishedVersion &v, const QString &currentVersion,
                                   UpdateServices services);

// Download, check and install, with the progress dialog and the messages.
QCoro::Task<void> _startUpdateFlow(QPointer<QWidget> context, PublishedVersion v, UpdateServices services);
