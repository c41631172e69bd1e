#pragma once
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

// Writes a table (a header row and data rows) as an XLSX workbook with its one
// default sheet "Sheet1". Header cells are bold text on grey (#E0E0E0); a
// number becomes a numeric cell, a boolean a boolean cell, null an empty text
// and anything else its text. Rows may differ in length.
class ExcelExportHelper
{
public:
    using Rows = QList<QVariantList>;
    // Shows a saved file to the user and answers whether a viewer took it
    // (DesktopOpener in the application).
    using Opener = std::function<QCoro::Task<bool>(QString path)>;
    // Hands the file to the desktop without learning whether a viewer took
    // it; for files whose caller says where they are either way.
    static bool openWithDesktop(const QString &path);

    struct Saved
    {
        QString path;        // where the workbook was saved
        bool opened = false; // whether a program was started to show it
    };

    // Saves the workbook as `fileName` in the user's documents folder
    // (replacing a file of that name) and shows it with `open` (without one it
    // is only saved). Throws TesmorException when the folder is unknown or
    // the file cannot be written; a file that is saved but not shown is no
    // failure (Saved::opened is false). Shows nothing itself.
    static QCoro::Task<Saved> saveAndOpenExcel(QString fileName, QStringList headers, Rows rows, Opener open = {});

    // The workbook's bytes (built off the UI thread by saveAndOpenExcel).
    // Throws TesmorException when the writer fails.
    static QByteArray encode(const QStringList &headers, const Rows &rows);

    // A workbook with the one sheet `sheetName` (no default "Sheet1") whose
    // cells are all plain text, without header styling: the order files.
    // Throws TesmorException when the writer fails.
    static QByteArray encodeTextSheet(const QString &sheetName, const QList<QStringList> &rows);

    // Writes `bytes` as `fileName` inside `folder` atomically; answers the path.
    static QString saveTo(const QString &folder, const QString &fileName, const QByteArray &bytes);
};
