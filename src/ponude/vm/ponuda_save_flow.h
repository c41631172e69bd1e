#pragma once
// The save of one offer from the editor, widget-free and holding copies of
// all it needs, so a save still running when the editor has closed runs to
// its end: the offer stored, its PDF written and opened, the audit entry.
#include "core/files/file_shown.h"
#include "core/files/folder_resolver.h"
#include "core/offers/ponuda.h"
#include "core/offers/ponuda_api.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class CompanyProfileStore;
class Preferences;
class UserActivityLogger;

// The application-wide services an offer's save uses (they outlive every screen).
struct NovaPonudaServices
{
    PonudaApi &api;
    Preferences &prefs;
    UserActivityLogger &logger;
    CompanyProfileStore &profiles;
    FolderChooser chooser;
    FileOpener opener;
    QString documentsFolder; // empty: the platform's documents folder
};

namespace ponude {

// What the editor holds when a save starts.
struct PonudaSaveInput
{
    Ponuda offer;                 // as it is sent
    PonudaSupplierRef supplier;
    std::optional<Ponuda> stored; // an offer the server already stored from this very content
    // An offer the server stored from this form's earlier content, whose PDF
    // then failed: the save replaces its content instead of storing another.
    std::optional<Ponuda> replacing;
    QString autor;                // the PDF's author
    QString auditDetails;         // the audit entry's details
};

// Stores `input.offer` (unless `input.stored` holds it already: the save
// resumes at the PDF; into `input.replacing` when that is given), writes
// and opens its PDF and writes the audit entry. `onStored` hears of a new
// or replaced offer at once, before anything that may still fail. Answers the written file (with the text that says where it is when
// no viewer showed it); every failure is thrown.
QCoro::Task<WrittenFile> runPonudaSave(NovaPonudaServices services, PonudaSaveInput input,
                                       std::function<void(Ponuda saved)> onStored);

} // namespace ponude
