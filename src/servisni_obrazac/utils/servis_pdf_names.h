#pragma once
// Where the intake PDF goes and what it is called: the preferences that
// decide it, the file-name rule, the settings screen's preview, and the
// check that a stored PDF path lies inside the configured folder.
#include "core/files/desktop_opener.h"
#include "core/files/file_shown.h"

#include <QCoro/QCoroTask>

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

class Preferences;
struct ServisForm;

namespace servis {

inline const QString kFolderKey = QStringLiteral("pdfFolderPath");
inline const QString kPrefixKey = QStringLiteral("pdfFileNamePrefix");
inline const QString kIncludeUserNameKey = QStringLiteral("includeUserName");
inline const QString kIncludeProizvodjacKey = QStringLiteral("includeProizvodjac");
inline const QString kIncludeModelKey = QStringLiteral("includeModel");
inline const QString kIncludeSerijskiBrojKey = QStringLiteral("includeSerijskiBroj");
inline const QString kIncludeDatumKey = QStringLiteral("includeDatum");
inline const QString kDefaultPrefix = QStringLiteral("servis_uređaja");

// The prefix and the five switches, each with its default for a missing key
// (a stored empty prefix stays empty).
struct NameSettings
{
    QString prefix = kDefaultPrefix;
    bool includeUserName = true;
    bool includeProizvodjac = false;
    bool includeModel = false;
    bool includeSerijskiBroj = false;
    bool includeDatum = true;

    static NameSettings read(const Preferences &prefs);
    // All six keys in one write of the preference file (the prefix trimmed);
    // false when the write failed and none was stored.
    bool write(Preferences &prefs) const;
    friend bool operator==(const NameSettings &, const NameSettings &) = default;
};

// The intake PDF's file name: the prefix, the first name and last name
// written together, the manufacturer, the model, the serial number and the
// hand-over date as "ddMMyyyy", each as its switch says; every part trimmed,
// empty parts dropped, \ / : * ? " < > | made "_", joined with "_", ".pdf".
// Never a hidden file nor ".pdf" alone: leading dots go, and a name with
// nothing left is the default prefix's ("servis_uređaja.pdf").
QString fileName(const NameSettings &settings, const ServisForm &form);

// The settings screen's sample of that name, by the same rule: the prefix in
// the field (saved or not), sample words for the customer and the device,
// `today` for the date; so it shows the name a file will get.
QString fileNamePreview(const NameSettings &settings, const QDate &today);

// The sample words of the preview.
inline const QString kSampleName = QStringLiteral("ImePrezime");
inline const QString kSampleMaker = QStringLiteral("Proizvodjac");
inline const QString kSampleModel = QStringLiteral("ModelX1");
inline const QString kSampleSerial = QStringLiteral("123456");

// The folders whose PDFs the list and the details may open and delete: the
// configured one, and every folder a service PDF was written into or that was
// configured before it, so changing the folder does not orphan older PDFs.
inline const QString kUsedFoldersKey = QStringLiteral("pdfFoldersUsed");
QStringList pdfFolders(const Preferences &prefs);
// Keeps `folder` (made absolute and clean; a blank one is ignored) among
// those folders; false when the preference could not be written.
bool rememberPdfFolder(Preferences &prefs, const QString &folder);
// Makes `folder` the configured one, keeping the folder it replaces among
// the used ones, in one write; false when the write failed and nothing changed.
bool setPdfFolder(Preferences &prefs, const QString &folder);

// A stored PDF path the program may open or delete: with links and ".."
// resolved, a regular file inside one of `folders` (each resolved). Nothing
// when no folder is set, the file is missing, or it lies elsewhere.
std::optional<QString> pdfInsideFolder(const QString &path, const QStringList &folders);

// Opens a stored PDF through `opener` only when pdfInsideFolder allows it,
// and answers the text that names it; nothing when it is missing or lies
// outside the folders (the caller says "PDF nije pronađen").
QCoro::Task<std::optional<WrittenFile>> openStoredPdf(QString path, QStringList folders, FileOpener opener);

// What became of a deleted form's PDF.
enum class PdfDeletion
{
    noPath,     // the form named no PDF
    deleted,    // the file is gone
    notFound,   // nothing stood at the path
    notDeleted, // it stands outside the folders, or could not be deleted
};
PdfDeletion deleteStoredPdf(const std::optional<QString> &path, const QStringList &folders);

} // namespace servis
