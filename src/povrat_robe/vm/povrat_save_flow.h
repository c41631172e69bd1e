#pragma once
// The save of one goods return, widget-free and holding copies of all it
// needs, so a save still running when its form has closed runs to its end:
// the supplier settled, the insert, the audit line, the PDF and opening it.
#include "core/files/file_shown.h"
#include "core/files/folder_resolver.h"
#include "povrat_robe/models/povrat_models.h"
#include "povrat_robe/utils/pdf_povrat_robe.h"
#include "utils/file_opener.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class CompanyProfileStore;
class PonudaApi;
class Preferences;
class UserActivityLogger;

// The application-wide services a save uses (they outlive every screen).
struct PovratServices
{
    PonudaApi &api;
    UserActivityLogger &logger;
    CompanyProfileStore &profiles;
    Preferences &prefs;
    FolderChooser chooser;
    FileOpener opener;
    QString documentsFolder; // empty: the platform's documents folder
    povrat_robe::PovratPdfOptions pdfOptions;
};

// What the form holds when a save starts: the trimmed supplier text and the
// chosen hit, the date, the trimmed note and the items.
struct PovratDraft
{
    QString dobavljac;
    std::optional<DobavljacHit> odabrani;
    QDate datum;
    QString napomena;
    QList<PovratStavka> stavke;
    bool operator==(const PovratDraft &) const = default;
};

// A return the server has stored, with the draft it was stored from.
struct StoredPovrat
{
    PovratDraft draft;
    std::optional<QString> brojDokumenta; // the answer's "broj_dokumenta" when it is a text
};

// Runs the save of `draft`, writes and opens its PDF (answered with the text
// that says where it is when no viewer showed it). With
// `stored` (a return already stored from this very draft) the supplier,
// insert and audit steps are skipped and the save resumes at the document
// number. `onStored` hears of a new insert at once, before anything that may
// still fail. Every failure is thrown.
QCoro::Task<WrittenFile> runPovratSave(PovratServices services, PovratDraft draft, QString izdavatelj,
                                   std::optional<StoredPovrat> stored, std::function<void(StoredPovrat)> onStored);
