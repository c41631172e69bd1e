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

QString joined(const QStringList &parts, bool safe)
{
    QStringList kept;
    for (const QString &p : parts) {
        const QString t = tesmor::trim(p);
        if (!t.isEmpty())
            kept << (safe ? _safeFilePart(t, QLatin1Char('_')) : t);
    }
    return kept.join(QLatin1Char('_')) + QStringLiteral(".pdf");
}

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
    return prefs.setAll({E::text(kPrefixKey, tesmor::trim(prefix)), E::flag(kIncludeUserNameKey, includeUserName),
                         E::flag(kIncludeProizvodjacKey, includeProizvodjac), E::flag(kIncludeModelKey, includeModel),
                         E::flag(kIncludeSerijskiBrojKey, includeSerijskiBroj),
                         E::flag(kIncludeDatumKey, includeDatum)});
}

QString fileName(const NameSettings &settings, const ServisForm &form)
{
    return joined(partsOf(settings, form.ime + form.prezime, form.proizvodjac, form.model, form.serijskiBroj,
                          form.datumPredaje.date()),
                  true);
}

QString fileNamePreview(const NameSettings &settings, const QDate &today)
{
    return joined(partsOf(settings, kSampleName, kSampleMaker, kSampleModel, kSampleSerial, today), false);
}

std::optional<QString> pdfInsideFolder(const QString &path, const QString &folder)
{
    const QString base = tesmor::trim(folder);
    const QString file = tesmor::trim(path);
    if (base.isEmpty() || file.isEmpty())
        return std::nullopt;
    const QString root = QFileInfo(base).canonicalFilePath();
    const QFileInfo target(QFileInfo(file).canonicalFilePath());
    if (root.isEmpty() || target.filePath().isEmpty() || !target.isFile())
        return std::nullopt;
    const QString inside = QDir(root).relativeFilePath(target.filePath());
    if (inside.isEmpty() || inside == QStringLiteral("..") || inside.startsWith(QStringLiteral("../")) || QDir::isAbsolutePath(inside))
        return std::nullopt;
    return target.filePath();
}

bool openStoredPdf(const QString &path, const QString &folder, const FileOpener &opener)
{
    const auto file = pdfInsideFolder(path, folder);
    if (!file)
        return false;
    if (opener)
        opener(*file);
    return true;
}

PdfDeletion deleteStoredPdf(const std::optional<QString> &path, const QString &folder)
{
    const QString file = path ? tesmor::trim(*path) : QString();
    if (file.isEmpty())
        return PdfDeletion::noPath;
    const QFileInfo info(file);
    if (!info.exists() && !info.isSymLink())
        return PdfDeletion::notFound;
    const auto inside = pdfInsideFolder(file, folder);
    if (!inside)
        return PdfDeletion::notDeleted;
    return QFile::remove(*inside) ? PdfDeletion::deleted : PdfDeletion::notDeleted;
}

} // namespace servis
