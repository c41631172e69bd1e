#include "servisni_obrazac/vm/servis_save_flow.h"

#include "core/api/api_exception.h"
#include "core/files/atomic_write.h"
#include "core/files/writable_path.h"
#include "core/preferences.h"
#include "db/user_activity_logger.h"
#include "servisni_obrazac/data/servis_api.h"
#include "servisni_obrazac/models/servis_values.h"
#include "servisni_obrazac/utils/servis_pdf.h"
#include "servisni_obrazac/utils/servis_pdf_names.h"
#include "utils/log_utils.h"
#include "utils/text_utils.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QDebug>

namespace {

// The folder to write into, asked for when none is stored or the stored one
// is gone; nothing when the user declines.
QCoro::Task<std::optional<QString>> servisPdfFolder(ServisFormServices &services,
                                                     const std::function<QCoro::Task<bool>(QString)> &askFolder)
{
    const QString stored = tesmor::trim(services.prefs.getString(servis::kFolderKey).value_or(QString()));
    if (!stored.isEmpty() && QFileInfo(stored).isDir())
        co_return stored;
    // A stored folder that is gone (deleted, a drive not attached) would fail
    // every write: ask for another as for a missing one.
    const QString missing = stored;
    bool choose = true;
    if (askFolder)
        choose = co_await askFolder(missing);
    if (!choose)
        co_return std::nullopt;
    std::optional<QString> chosen;
    if (services.chooser)
        chosen = co_await services.chooser(QStringLiteral("Odaberi folder za spremanje PDF-a"));
    const QString folder = chosen ? tesmor::trim(*chosen) : QString();
    if (folder.isEmpty())
        co_return std::nullopt;
    // A preference that cannot be written only means the next save asks again.
    if (!servis::setPdfFolder(services.prefs, folder))
        qWarning("servis: the chosen PDF folder could not be stored");
    co_return std::optional<QString>(folder);
}

} // namespace

QCoro::Task<ServisSaveEnd> runServisSave(ServisFormServices services, QVariantMap values, qint64 userId,
                                         std::optional<qint64> keptId,
                                         std::function<QCoro::Task<bool>(QString missingFolder)> askFolder,
                                         std::function<void(qint64 formId)> onStored)
{
    const ServisForm form = servis::formFromValues(values);
    qint64 formId = keptId.value_or(0);
    if (!keptId) {
        QString failure;
        try {
            const Json body = form.toCreateBody(userId);
            formId = co_await services.api.createServisForm(body);
        } catch (const std::exception &e) {
            failure = exceptionText(e);
        }
        if (!failure.isEmpty() || formId <= 0)
            throw ServisSaveFailure{false, failure};
        if (onStored)
            onStored(formId);
    }

    // From here on the form stands on the server: a failure only misses its PDF.
    ServisSaveEnd end;
    QString name;
    try {
        const QByteArray bytes = co_await servis::generatePdf(values, services.faces);
        QCoro::Task<std::optional<QString>> resolving = servisPdfFolder(services, askFolder);
        const std::optional<QString> folder = co_await std::move(resolving);
        if (!folder)
            co_return end;
        // Two forms never share one file: a name already taken gets "-2", "-3", ….
        end.path = firstFreeFilePath(
            QDir(*folder).filePath(servis::fileName(servis::NameSettings::read(services.prefs), form)));
        name = QFileInfo(end.path).fileName();
        writeFileAtomically(end.path, bytes);
    } catch (const std::exception &e) {
        throw ServisSaveFailure{true, exceptionText(e)};
    }
    // Its PDFs stay reachable from the list after the folder is changed.
    if (!servis::rememberPdfFolder(services.prefs, QFileInfo(end.path).absolutePath()))
        qWarning("servis: the used PDF folders could not be stored");

    if (services.logger) {
        const QString details = QStringLiteral("Korisnik: ") + form.ime + u' ' + form.prezime +
                                QStringLiteral(", Uređaj: ") + form.proizvodjac + u' ' + form.model +
                                QStringLiteral(" (") + form.serijskiBroj + QStringLiteral("), Naziv datoteke: ") + name;
        co_await services.logger->create(QStringLiteral("Servisni obrazac"),
                                         QStringLiteral("Generiran PDF servisnog obrasca"), details,
                                         QStringLiteral("servis_pdf"));
    }
    try {
        const QDateTime generatedAt = QDateTime::currentDateTime();
        co_await services.api.updateServisPdfMeta(formId, name, generatedAt, end.path, userId);
    } catch (...) {
        // The file is written and logged; the server only lacks its name.
        tesmor::logCaught("servis updateServisPdfMeta");
    }

    QCoro::Task<WrittenFile> showing = showWrittenFile(services.opener, end.path);
    const WrittenFile written = co_await std::move(showing);
    end.kind = written.raised  ? ServisSaveEnd::Kind::openFailed
               : written.shown ? ServisSaveEnd::Kind::opened
                               : ServisSaveEnd::Kind::notShown;
    end.said = written.said;
    co_return end;
}
