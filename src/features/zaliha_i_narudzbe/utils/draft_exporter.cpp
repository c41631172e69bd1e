/*
 * Writes an order draft to a file and then shows it. exportDraft() settles the folder first,
 * encodes the rows in the chosen format, saves them and only then waits for the opener. Outcomes,
 * including failures while encoding or saving, come back in the Result instead of as exceptions.
 */
#include "features/zaliha_i_narudzbe/utils/draft_exporter.h"
#include "core/api/api_exception.h"
#include "core/files/desktop_opener.h"
#include "core/files/file_shown.h"
#include "core/preferences.h"
#include "features/zaliha_i_narudzbe/utils/order_files.h"
#include "features/zaliha_i_narudzbe/utils/stock_orders_logic.h"
#include "utils/excel_export_helper.h"
#include "utils/text_utils.h"

#include <QDir>
#include <QFileInfo>

DraftExporter::DraftExporter(Preferences &prefs, ChooseFolder choose, FileOpener open)
    : m_prefs(prefs), m_choose(std::move(choose)), m_open(givenOrDesktop(std::move(open)))
{
}

// Uses the stored folder only while it still exists; otherwise the user is asked and the trimmed
// answer replaces it. A cancelled choice, or no chooser at all, gives an empty text and leaves the
// stored value as it was.
QString DraftExporter::resolveFolder() const
{
    const QString stored = m_prefs.getString(kFolderKey).value_or(QString());
    if (!tesmor::isBlank(stored) && QFileInfo(stored).isDir())
        return stored;
    const QString chosen = m_choose ? m_choose(QStringLiteral("Odaberite mapu za spremanje narudžbi")) : QString();
    if (tesmor::isBlank(chosen))
        return {};
    const QString folder = tesmor::trim(chosen);
    m_prefs.setString(kFolderKey, folder);
    return folder;
}

QCoro::Task<DraftExporter::Result> DraftExporter::exportDraft(QList<OrderDraftLine> draft, Format format,
                                                              QDateTime now) const
{
    Result r;
    if (draft.isEmpty()) {
        r.kind = Result::emptyDraft;
        co_return r;
    }
    const QString folder = resolveFolder();
    if (folder.isEmpty()) {
        r.kind = Result::cancelled;
        co_return r;
    }
    // Copied before the wait below, after which no member is touched.
    const FileOpener open = m_open;
    try {
        r.fileName = QStringLiteral("narudzba_") + now.toString(QStringLiteral("yyyyMMdd_HHmmss")) +
                     (format == Format::xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".csv"));
        const ExcelExportHelper::Rows rows = stock_orders::exportRows(draft);
        QByteArray bytes;
        if (format == Format::xlsx) {
            try {
                bytes = ExcelExportHelper::encodeSheet(QStringLiteral("Narudzba"), rows);
            } catch (const std::exception &) {
                // Replaces the encoder's own error with a fixed text; the outer handler turns it
                // into a failed result.
                throw TesmorException(QStringLiteral("Exception: Ne mogu generirati XLSX."));
            }
        } else {
            bytes = stock_orders::csvBytes(order_files::csvRows(rows));
        }
        r.path = ExcelExportHelper::saveTo(folder, r.fileName, bytes);
        r.kind = Result::saved;
    } catch (const std::exception &e) {
        r.kind = Result::failed;
        r.error = exceptionText(e);
        co_return r;
    }
    // The kind is already saved here, so how the showing went is told by `r.file` alone.
    QCoro::Task<WrittenFile> opening = showWrittenFile(open, r.path);
    r.file = co_await std::move(opening);
    co_return r;
}
