#include "features/zaliha_i_narudzbe/utils/draft_exporter.h"
#include "core/api/api_exception.h"
#include "core/preferences.h"
#include "utils/text_utils.h"

#include <QDir>
#include <QFileInfo>

DraftExporter::DraftExporter(Preferences &prefs, ChooseFolder choose, FileOpener open)
    : m_prefs(prefs), m_choose(std::move(choose)), m_open(std::move(open))
{
}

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

DraftExporter::Result DraftExporter::exportDraft(const QList<OrderDraftLine> &draft, Format format,
                                                 const stock_orders::DateFormat &formatDate, const QDateTime &now) const
{
    Result r;
    if (draft.isEmpty()) {
        r.kind = Result::emptyDraft;
        return r;
    }
    const QString folder = resolveFolder();
    if (folder.isEmpty()) {
        r.kind = Result::cancelled;
        return r;
    }
    try {
        r.fileName = QStringLiteral("narudzba_") + now.toString(QStringLiteral("yyyyMMdd_HHmmss")) +
                     (format == Format::xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".csv"));
        const QList<QStringList> rows = stock_orders::exportRows(draft, formatDate);
        QByteArray bytes;
        if (format == Format::xlsx) {
            try {
                bytes = ExcelExportHelper::encodeTextSheet(QStringLiteral("Narudzba"), rows);
            } catch (const std::exception &) {
                throw TesmorException(QStringLiteral("Exception: Ne mogu generirati XLSX."));
            }
        } else {
            bytes = stock_orders::csvBytes(rows);
        }
        r.path = ExcelExportHelper::saveTo(folder, r.fileName, bytes);
        if (m_open)
            m_open(r.path);
        else
            ExcelExportHelper::openWithDesktop(r.path);
        r.kind = Result::saved;
    } catch (const std::exception &e) {
        r.kind = Result::failed;
        r.error = exceptionText(e);
    }
    return r;
}
