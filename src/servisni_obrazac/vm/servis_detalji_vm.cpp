/*
 * Loads one service form into m_record and opens the PDF that record names. fetch() can be
 * repeated, each success replacing the record, and openPdf() does nothing until one has been
 * loaded. Both report through the m_snack callback, which may be empty.
 */
#include "servisni_obrazac/vm/servis_detalji_vm.h"

#include "core/files/file_shown.h"
#include "core/preferences.h"
#include "servisni_obrazac/data/servis_api.h"
#include "servisni_obrazac/utils/servis_pdf_names.h"
#include "utils/text_utils.h"

#include <QPointer>

ServisDetaljiVM::ServisDetaljiVM(ServisApi &api, Preferences &prefs, qint64 userId, qint64 formId, FileOpener opener,
                                 Snack snack, QObject *parent)
    : SafeChangeNotifier(parent), m_api(api), m_prefs(prefs), m_userId(userId), m_formId(formId),
      m_opener(std::move(opener)), m_snack(std::move(snack))
{
}

QCoro::Task<void> ServisDetaljiVM::fetch()
{
    auto load = [this](VmOperations::Current current) -> QCoro::Task<void> {
        ServisForm form = co_await m_api.fetchServisForm(m_formId, m_userId);
        // Only reached when the request succeeded, so a failure leaves the earlier record as it
        // was.
        if (current())
            m_record = std::move(form);
    };
    VmOperations::Hooks hooks;
    hooks.onFailure = [this] {
        if (m_snack)
            m_snack(m_ops.error().value_or(QString()), ServisSnack::error);
    };
    QCoro::Task<void> op = m_ops.runLoad(0, QStringLiteral("Ne mogu dohvatiti detalje: "), load, hooks);
    co_await op;
}

QCoro::Task<void> ServisDetaljiVM::openPdf()
{
    if (!m_record)
        co_return;
    QPointer<ServisDetaljiVM> self(this);
    // Copied before the await: a fetch may replace m_record meanwhile, and the message must name
    // the path that was tried.
    const QString path = tesmor::trim(m_record->pdfRelPath.value_or(QString()));
    QCoro::Task<std::optional<WrittenFile>> opening = servis::openStoredPdf(path, servis::pdfFolders(m_prefs), m_opener);
    const std::optional<WrittenFile> opened = co_await std::move(opening);
    // self comes first, because m_snack is a member and cannot be read once the object is gone.
    if (!self || !m_snack)
        co_return;
    if (!opened)
        m_snack(QStringLiteral("PDF nije pronađen: ") + path, ServisSnack::error);
    else
        m_snack(opened->said, opened->shown ? ServisSnack::success : ServisSnack::warning);
}
