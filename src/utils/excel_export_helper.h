#pragma once
#include "utils/file_opener.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

// Writes a table (a header row and data rows) as an XLSX workbook with its one
// default sheet "Sheet1". Header cells are bold text on grey (#E0E0E0); a
// number becomes a numeric cell, a boolean a boolean cell, an amount of money
// (export_cells::money) a numeric cell shown with two decimals, a day
// (export_cells::date) a date cell, null an empty text and anything else its
// text. Rows may differ in length.
class ExcelExportHelper
{
public:
    using Rows = QList<QVariantList>;
    // The workbook's bytes.
    // Throws TesmorException when the writer fails.
    static QByteArray encode(const QStringList &headers, const Rows &rows);

    // A workbook with the one sheet `sheetName` (no default "Sheet1") and no
    // header styling, its cells as encode() writes them: the order files.
    // Throws TesmorException when the writer fails.
    static QByteArray encodeSheet(const QString &sheetName, const Rows &rows);

    // Writes `bytes` as `fileName` inside `folder` atomically, never over a
    // file already there (firstFreeFilePath); answers the path.
    static QString saveTo(const QString &folder, const QString &fileName, const QByteArray &bytes);

    // The user's documents folder; throws TesmorException when there is none.
    static QString documentsFolder();

    // A workbook like encode()'s written row by row as the rows come, holding
    // only the row being written in memory (the rest goes to a private
    // temporary file): for exports of hundreds of thousands of lines. Used
    // from one thread at a time (a worker's), never from two at once.
    // Throws TesmorException when the writer fails.
    class Stream
    {
    public:
        explicit Stream(const QStringList &headers);
        ~Stream();
        Stream(const Stream &) = delete;
        Stream &operator=(const Stream &) = delete;

        void append(const Rows &rows);
        qint64 rowCount() const;
        // Closes the workbook and answers its bytes; the stream is spent.
        QByteArray finish();

    private:
        struct Impl;
        std::unique_ptr<Impl> d;
    };
};
