#pragma once
// The exports of a submitted order: the whole order into one file (which
// the caller opens), or one file per supplier group, into the folder kept in
// "order_export_dir_v1" (asked for when it is not set or has gone).
#include "core/files/folder_resolver.h"
#include "core/stock/stock_models.h"
#include "utils/excel_export_helper.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QStringList>

class Preferences;

class OrderExporter
{
public:
    static inline const QString kFolderKey = QStringLiteral("order_export_dir_v1");
    enum class Format { xlsx, csv };

    OrderExporter(Preferences &prefs, FolderChooser chooser);

    // The written paths; empty when the folder was not chosen. A failure
    // throws with its text; files written before it stay.
    QCoro::Task<QStringList> exportOrder(OrderAdminDetail order, Format format,
                                         QDateTime now = QDateTime::currentDateTime());
    QCoro::Task<QStringList> exportBySupplier(OrderAdminDetail order, Format format,
                                              QDateTime now = QDateTime::currentDateTime());

    // The file's bytes: the one sheet "Narudzba", or the CSV.
    static QByteArray encode(const QList<OrderAdminLine> &lines, Format format);
    // Per-supplier names, in group order: "narudzba_<id>_<safe name>_<stamp>";
    // a safe name that an earlier group of the same export already took gets
    // "_2", "_3", ... so that no file replaces another.
    static QStringList supplierFileNames(qint64 orderId, const QStringList &groupNames, const QString &stamp,
                                         Format format);

private:
    Preferences &m_prefs;
    FolderChooser m_chooser;
};
