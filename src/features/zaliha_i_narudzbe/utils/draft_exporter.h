#pragma once
// Saves the order draft as an XLSX or CSV file in the folder the user keeps
// for order files ("stock_orders_export_dir"), asking for one when it is not
// set or no longer exists, and opens the file.
#include "core/files/folder_resolver.h"
#include "core/stock/stock_models.h"
#include "features/zaliha_i_narudzbe/utils/stock_orders_logic.h"
#include "utils/excel_export_helper.h"

#include <QDateTime>
#include <QString>
#include <functional>

class Preferences;

class DraftExporter
{
public:
    static inline const QString kFolderKey = QStringLiteral("stock_orders_export_dir");
    // The folder chooser (its title given); an empty text when cancelled.
    using ChooseFolder = std::function<QString(const QString &title)>;
    enum class Format { xlsx, csv };
    struct Result
    {
        enum Kind { emptyDraft, cancelled, saved, failed } kind = cancelled;
        QString fileName; // saved: the name without the folder
        QString path;
        QString error; // failed: the error's text
    };

    DraftExporter(Preferences &prefs, ChooseFolder choose, FileOpener open = {});
    Result exportDraft(const QList<OrderDraftLine> &draft, Format format, const stock_orders::DateFormat &formatDate,
                       const QDateTime &now = QDateTime::currentDateTime()) const;

private:
    QString resolveFolder() const;

    Preferences &m_prefs;
    ChooseFolder m_choose;
    FileOpener m_open;
};
