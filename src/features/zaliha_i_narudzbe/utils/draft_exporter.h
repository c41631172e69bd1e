#pragma once
// Saves the order draft as an XLSX or CSV file in the folder the user keeps
// for order files ("stock_orders_export_dir"), asking for one when it is not
// set or no longer exists, and shows the file.
#include "core/files/file_shown.h"
#include "core/stock/stock_models.h"
#include "utils/file_opener.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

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
        WrittenFile file; // saved: shown or not, and the text that names it and its folder
        QString error;    // failed: the error's text
    };

    // Without an opener the desktop's shows the file.
    DraftExporter(Preferences &prefs, ChooseFolder choose, FileOpener open = {});
    // Takes copies of what it needs: the exporter may go while the file is shown.
    QCoro::Task<Result> exportDraft(QList<OrderDraftLine> draft, Format format,
                                    QDateTime now = QDateTime::currentDateTime()) const;

private:
    QString resolveFolder() const;

    Preferences &m_prefs;
    ChooseFolder m_choose;
    FileOpener m_open;
};
