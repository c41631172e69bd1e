#pragma once
// What the offer screens need to write and open an offer's PDF in the
// application: the offers API, the company profile store, the preferences
// (the PDF folder), a folder question over the screen and the system's
// viewer. Tests replace the question and the viewer.
#include "core/files/folder_resolver.h"
#include "utils/file_opener.h"
#include "core/offers/ponuda.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class CompanyProfileStore;
class PonudaApi;
class Preferences;
class QWidget;

namespace ponude {

struct PdfUiHooks
{
    FolderChooser chooser; // empty: the platform's folder dialog over the screen
    FileOpener opener;     // empty: the desktop's
};

// Runs ponude::writeAndOpenPonudaPdf for `screen`: it stops silently once the
// screen is gone, says over the screen where the file is when no viewer
// showed it, and throws every failure for the caller's own message.
QCoro::Task<void> openPonudaPdfFrom(QWidget *screen, PonudaApi &api, CompanyProfileStore &profile, Preferences &prefs,
                                    PdfUiHooks hooks, Ponuda offer, bool loadItems, QString autor);

} // namespace ponude
