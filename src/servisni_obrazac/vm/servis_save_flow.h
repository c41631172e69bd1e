#pragma once
// The save of one intake form, widget-free and holding copies of all it
// needs, so a save still running when its form has closed runs to its end:
// the form stored, its PDF built and written, the audit line, the PDF's data
// on the server, opening it.
#include "core/files/desktop_opener.h"
#include "core/files/folder_resolver.h"
#include "core/fonts/fonts.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

class Preferences;
class ServisApi;
class UserActivityLogger;

// The application-wide services a save uses (they outlive every screen).
struct ServisFormServices
{
    ServisApi &api;
    Preferences &prefs;
    UserActivityLogger *logger = nullptr; // none: nothing is logged
    FolderChooser chooser;
    FileOpener opener; // answers whether a viewer took the file
    tesmor::DocumentFaces faces = {};
};

// How a save that did not throw ended.
struct ServisSaveEnd
{
    enum class Kind
    {
        stopped, // the user declined the folder question or cancelled the chooser
        opened,  // written, and a viewer took it
        notShown, // written, but no viewer took it
        openFailed, // written, opening it raised an error
    };
    Kind kind = Kind::stopped;
    QString path; // the written file
    QString said; // the text that names it and its folder
};

// Where a save failed: before the form was stored (nothing kept) or after
// (the form stands on the server without its PDF).
struct ServisSaveFailure
{
    bool stored = false;
    QString text;
};

// Runs the save of `values` for `userId`. With `keptId` (a form stored from
// these very values by an earlier press that stopped) nothing is stored
// again and the save resumes at the PDF. `onStored` hears of a new form at
// once, before anything that may still fail. `askFolder` puts the folder
// question ("Odaberi folder" is true); it gets the stored folder when that
// no longer exists, else an empty text. Every failure is thrown as a
// ServisSaveFailure.
QCoro::Task<ServisSaveEnd> runServisSave(ServisFormServices services, QVariantMap values, qint64 userId,
                                         std::optional<qint64> keptId,
                                         std::function<QCoro::Task<bool>(QString missingFolder)> askFolder,
                                         std::function<void(qint64 formId)> onStored);
