/*
 * Writes a submitted order to disk, as one file or as one file per supplier. Both exports resolve
 * the folder first, then name, encode and write, and return the paths written; an empty list means
 * that the folder choice was cancelled or that there was no supplier group to write. Errors from
 * encoding and writing are thrown to the caller.
 */
#include "features/zaliha_i_narudzbe/utils/order_exporter.h"
#include "core/files/writable_path.h"
#include "core/files/atomic_write.h"
#include "core/stock/stock_api_exception.h"
#include "features/zaliha_i_narudzbe/utils/order_admin_logic.h"
#include "features/zaliha_i_narudzbe/utils/order_files.h"
#include "features/zaliha_i_narudzbe/utils/stock_orders_logic.h"
#include "utils/excel_export_helper.h"

#include <QDir>
#include <QSet>

namespace {
const char *const kStampFormat = "yyyyMMdd_HHmmss";
QString extensionOf(OrderExporter::Format f) { return f == OrderExporter::Format::xlsx ? QStringLiteral("xlsx") : QStringLiteral("csv"); }
} // namespace

OrderExporter::OrderExporter(Preferences &prefs, FolderChooser chooser)
    : m_prefs(prefs), m_chooser(std::move(chooser))
{
}

// For XLSX, an exception from the encoder and an empty result end in the same error, so no empty
// workbook is passed on to be written. CSV returns directly and skips that check.
QByteArray OrderExporter::encode(const QList<OrderAdminLine> &lines, Format format)
{
    if (format == Format::csv)
        return stock_orders::csvBytes(order_files::exportCsvRows(lines), stock_orders::CsvQuoting::crOrLf);
    QByteArray bytes;
    try {
        bytes = ExcelExportHelper::encodeSheet(QStringLiteral("Narudzba"), order_files::exportRows(lines));
    } catch (const std::exception &) {
    }
    if (bytes.isEmpty())
        throw StockApiException(QStringLiteral("Ne mogu generirati XLSX."));
    return bytes;
}

// Returns one name per group in the given order, which exportBySupplier() relies on to pair them
// by index.
QStringList OrderExporter::supplierFileNames(qint64 orderId, const QStringList &groupNames, const QString &stamp,
                                             Format format)
{
    QStringList out;
    QSet<QString> taken;
    for (const QString &name : groupNames) {
        const QString safe = order_files::safeFileName(name);
        QString part = safe;
        // Different suppliers can end up with the same cleaned name. "Alfa" three times gives
        // "Alfa", "Alfa_2" and "Alfa_3"; numbered names are entered as taken too, so a supplier
        // really called "Alfa_2" would then become "Alfa_2_2".
        for (int n = 2; taken.contains(part); ++n)
            part = safe + QStringLiteral("_%1").arg(n);
        taken.insert(part);
        // The three texts go into one arg() call, which fills them in a single pass; chained calls
        // would also replace a "%1" inside a supplier's name.
        out << QStringLiteral("narudzba_%1_%2_%3.%4").arg(orderId).arg(part, stamp, extensionOf(format));
    }
    return out;
}

// The order is taken by value because the folder choice may suspend the coroutine.
QCoro::Task<QStringList> OrderExporter::exportOrder(OrderAdminDetail order, Format format, QDateTime now)
{
    FolderResolver resolver(m_prefs, m_chooser);
    const QString title = QStringLiteral("Odaberite mapu za spremanje narudžbi");
    QCoro::Task<std::optional<QString>> resolving = resolver.resolveOrCancel(kFolderKey, title);
    const std::optional<QString> folder = co_await std::move(resolving);
    if (!folder)
        co_return QStringList();
    const QString name = QStringLiteral("narudzba_%1_%2.%3")
                             .arg(order.order.id)
                             .arg(now.toString(QString::fromLatin1(kStampFormat)), extensionOf(format));
    // An export never replaces an earlier file of the same second.
    const QString path = firstFreeFilePath(QDir(*folder).filePath(name));
    // The bytes are complete before writing starts, so a failed encoding leaves no file behind.
    writeFileAtomically(path, encode(order.lines, format));
    co_return QStringList{path};
}

QCoro::Task<QStringList> OrderExporter::exportBySupplier(OrderAdminDetail order, Format format, QDateTime now)
{
    FolderResolver resolver(m_prefs, m_chooser);
    const QString title = QStringLiteral("Odaberite mapu za spremanje narudžbi");
    QCoro::Task<std::optional<QString>> resolving = resolver.resolveOrCancel(kFolderKey, title);
    const std::optional<QString> folder = co_await std::move(resolving);
    if (!folder)
        co_return QStringList();
    const QList<order_admin::SupplierGroup> groups = order_admin::groupBySupplier(order.lines);
    QStringList groupNames;
    for (const auto &g : groups)
        groupNames << g.name;
    const QStringList names =
        supplierFileNames(order.order.id, groupNames, now.toString(QString::fromLatin1(kStampFormat)), format);
    QStringList written;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const QString path = firstFreeFilePath(QDir(*folder).filePath(names[i]));
        // Files are written one by one. If one throws, those before it stay on disk and the caller
        // gets the exception instead of their paths.
        writeFileAtomically(path, encode(groups[i].lines, format));
        written << path;
    }
    co_return written;
}
