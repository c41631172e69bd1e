/*
 * Makes the file names of the stored PDFs, keeps the list of folders they were written to, and
 * opens or deletes a stored PDF by its path. Both fileName and fileNamePreview pass through
 * partsOf and joined, so the preview follows the rules of the real name. setPdfFolder moves the
 * previous folder into the used list, and pdfFolders returns the current folder together with that
 * list. openStoredPdf and deleteStoredPdf act only on a path that pdfInsideFolder has found within
 * the folders they are given.
 */
#include "servisni_obrazac/utils/servis_pdf_names.h"

#include "core/files/writable_path.h"
#include "core/preferences.h"
#include "servisni_obrazac/models/servis_form.h"
#include "utils/text_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace servis {

namespace {

QString joined(const QStringList &parts)
{
    // A name that starts with a dot is a hidden file, and one without a stem
    // is ".pdf": no part starts with a dot, and a name with no part left is
    // the default prefix's.
    QStringList kept;
    for (const QString &p : parts) {
        QString t = tesmor::trim(p);
        while (t.startsWith(QLatin1Char('.')))
            t.remove(0, 1);
        // A part made of dots alone is empty by now and is left out, so it adds no second
        // underscore to the name.
        t = tesmor::trim(t);
        if (!t.isEmpty())
            kept << _safeFilePart(t, QLatin1Char('_'));
    }
    if (kept.isEmpty())
        kept << kDefaultPrefix;
    return kept.join(QLatin1Char('_')) + QStringLiteral(".pdf");
}

// The order is fixed, and the prefix goes in regardless of the flags. Empty parts may be passed
// on, since joined drops them; an invalid date is one of these, as its text is empty. 5 March 2024
// gives "05032024".
QStringList partsOf(const NameSettings &s, const QString &name, const QString &maker, const QString &model,
                    const QString &serial, const QDate &date)
{
    QStringList parts{s.prefix};
    if (s.includeUserName)
        parts << name;
    if (s.includeProizvodjac)
        parts << maker;
    if (s.includeModel)
        parts << model;
    if (s.includeSerijskiBroj)
        parts << serial;
    if (s.includeDatum)
        parts << date.toString(QStringLiteral("ddMMyyyy"));
    return parts;
}

} // namespace

// Each setting falls back on its own: with nothing stored, the name consists of the default
// prefix, the user's name and the date.
NameSettings NameSettings::read(const Preferences &prefs)
{
    NameSettings s;
    s.prefix = prefs.getString(kPrefixKey).value_or(kDefaultPrefix);
    s.includeUserName = prefs.getBool(kIncludeUserNameKey).value_or(true);
    s.includeProizvodjac = prefs.getBool(kIncludeProizvodjacKey).value_or(false);
    s.includeModel = prefs.getBool(kIncludeModelKey).value_or(false);
    s.includeSerijskiBroj = prefs.getBool(kIncludeSerijskiBrojKey).value_or(false);
    s.includeDatum = prefs.getBool(kIncludeDatumKey).value_or(true);
    return s;
}

bool NameSettings::write(Preferences &prefs) const
{
    using E = Preferences::Entry;
    // The six entries go into one setAll call, so a single result covers them all. The prefix is
    // trimmed only in what is stored; this object keeps its text.
    return prefs.setAll({E::text(kPrefixKey, tesmor::trim(prefix)), E::flag(kIncludeUserNameKey, includeUserName),
                         E::flag(kIncludeProizvodjacKey, includeProizvodjac), E::flag(kIncludeModelKey, includeModel),
                         E::flag(kIncludeSerijskiBrojKey, includeSerijskiBroj),
                         E::flag(kIncludeDatumKey, includeDatum)});
}

QString fileName(const NameSettings &settings, const ServisForm &form)
{
    // First and last name are joined without a separator and count as one part: "Ime" and
    // "Prezime" give "ImePrezime". The date is the day of hand-over, not the day the file is
    // written.
    return joined(partsOf(settings, form.ime + form.prezime, form.proizvodjac, form.model, form.serijskiBroj,
                          form.datumPredaje.date()));
}

QString fileNamePreview(const NameSettings &settings, const QDate &today)
{
    return joined(partsOf(settings, kSampleName, kSampleMaker, kSampleModel, kSampleSerial, today));
}

namespace {

constexpr qsizetype kMaxUsedFolders = 200;

// Works on the text alone, so a folder that no longer exists can be cleaned too: on Unix
// "/a/b/../c/" becomes "/a/c". Symbolic links are not resolved here.
QString cleanFolder(const QString &folder)
{
    const QString f = tesmor::trim(folder);
    return f.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(f).absoluteFilePath());
}

// The used folders with `folder` added last (an older entry of it dropped),
// the oldest dropped past the cap.
QStringList withUsedFolder(const Preferences &prefs, const QString &folder)
{
    QStringList used = prefs.getStringList(kUsedFoldersKey).value_or(QStringList());
    const QString clean = cleanFolder(folder);
    if (clean.isEmpty())
        return used;
    // Removing before appending moves a known folder to the end, which makes the list run from
    // oldest to latest use. With 200 other folders stored, the new one makes 201 and the first is
    // dropped.
    used.removeAll(clean);
    used << clean;
    while (used.size() > kMaxUsedFolders)
        used.removeFirst();
    return used;
}

Preferences::Entry usedFoldersEntry(QStringList folders)
{
    return Preferences::Entry{kUsedFoldersKey, Preferences::Type::StringList, QVariant(std::move(folders))};
}

} // namespace

// The current folder comes first and need not be in the used list. Duplicates are found by exact
// text.
QStringList pdfFolders(const Preferences &prefs)
{
    QStringList out;
    const QString current = tesmor::trim(prefs.getString(kFolderKey).value_or(QString()));
    if (!current.isEmpty())
        out << current;
    for (const QString &f : prefs.getStringList(kUsedFoldersKey).value_or(QStringList()))
        if (!tesmor::isBlank(f) && !out.contains(f))
            out << f;
    return out;
}

bool rememberPdfFolder(Preferences &prefs, const QString &folder)
{
    const QStringList used = withUsedFolder(prefs, folder);
    // Nothing is written when the list stays the same, as for a blank folder or one that is
    // already last; that counts as success.
    if (used == prefs.getStringList(kUsedFoldersKey).value_or(QStringList()))
        return true;
    return prefs.setAll({usedFoldersEntry(used)});
}

bool setPdfFolder(Preferences &prefs, const QString &folder)
{
    const QString previous = prefs.getString(kFolderKey).value_or(QString());
    if (tesmor::isBlank(previous))
        return prefs.setString(kFolderKey, folder);
    // The old folder is remembered in the same call that sets the new one, so PDFs written there
    // are still found through pdfFolders.
    return prefs.setAll({usedFoldersEntry(withUsedFolder(prefs, previous)), Preferences::Entry::text(kFolderKey, folder)});
}

std::optional<QString> pdfInsideFolder(const QString &path, const QStringList &folders)
{
    const QString file = tesmor::trim(path);
    if (file.isEmpty())
        return std::nullopt;
    // The canonical path has links and ".." resolved and is empty when the file does not exist, so
    // the comparison below is between real locations.
    const QFileInfo target(QFileInfo(file).canonicalFilePath());
    if (target.filePath().isEmpty() || !target.isFile())
        return std::nullopt;
    for (const QString &folder : folders) {
        const QString base = tesmor::trim(folder);
        if (base.isEmpty())
            continue;
        const QString root = QFileInfo(base).canonicalFilePath();
        if (root.isEmpty() || !QFileInfo(root).isDir())
            continue;
        // Comparing by relative path keeps siblings apart: for root /a/pdf, the file /a/pdf2/x.pdf
        // gives "../pdf2/x.pdf" and is refused, although its text begins like the root. An
        // absolute result means another drive on Windows.
        const QString inside = QDir(root).relativeFilePath(target.filePath());
        if (inside.isEmpty() || inside == QStringLiteral("..") || inside.startsWith(QStringLiteral("../")) ||
            QDir::isAbsolutePath(inside))
            continue;
        return target.filePath();
    }
    return std::nullopt;
}

QCoro::Task<std::optional<WrittenFile>> openStoredPdf(QString path, QStringList folders, FileOpener opener)
{
    const auto file = pdfInsideFolder(path, folders);
    // An empty result tells the caller that the path led to no file within the folders; the opener
    // is not called then.
    if (!file)
        co_return std::nullopt;
    QCoro::Task<WrittenFile> showing = showWrittenFile(std::move(opener), *file);
    WrittenFile written = co_await std::move(showing);
    co_return std::optional<WrittenFile>(std::move(written));
}

PdfDeletion deleteStoredPdf(const std::optional<QString> &path, const QStringList &folders)
{
    const QString file = path ? tesmor::trim(*path) : QString();
    if (file.isEmpty())
        return PdfDeletion::noPath;
    const QFileInfo info(file);
    // exists() follows links and is false for a dangling one. The isSymLink test lets such a link
    // go on, and it ends as notDeleted because it has no canonical path.
    if (!info.exists() && !info.isSymLink())
        return PdfDeletion::notFound;
    const auto inside = pdfInsideFolder(file, folders);
    if (!inside)
        return PdfDeletion::notDeleted;
    return QFile::remove(*inside) ? PdfDeletion::deleted : PdfDeletion::notDeleted;
}

} // namespace servis
