#pragma once
#include "core/api/api_exception.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>

// The step being reported. Callers map the steps to their own texts by
// position, so the order of the values must never change.
enum class ConversionStatus {
    checking,
    staging,
    converting,
    finalizing,
    cleanup,
    completed,
    failed,
    skipped,
};

struct ConversionResult
{
    QString path; // the XLSX file to read
};

class XlsXlsxConversionException : public TesmorException
{
public:
    explicit XlsXlsxConversionException(QString message) : TesmorException(std::move(message)) {}
    QString toString() const override { return QStringLiteral("XlsXlsxConversionException: ") + m_message; }
};

// What one in-process conversion of a legacy workbook produced.
struct XlsConversionOutcome
{
    bool ok = false;
    bool cancelled = false;
    QString error; // why it failed, for the log
    int sheets = 0;
    qint64 rows = 0;
    qint64 cells = 0;
};

// Makes sure an import gets an XLSX file: XLSX passes through, XLS is
// converted once into a sibling XLSX that is reused while it is not older than
// the XLS. The legacy file is read in-process (freexl) and written with
// libxlsxwriter: no spreadsheet application and no shell are started.
class XlsXlsxConverter
{
public:
    using LogFn = std::function<void(const QString &)>;
    using ProgressFn = std::function<void(int percent, const QString &text, ConversionStatus status)>;

    static constexpr std::chrono::milliseconds defaultTimeLimit{std::chrono::seconds(180)};

    // Raises XlsXlsxConversionException when no XLSX can be produced.
    static QCoro::Task<ConversionResult> ensureXlsx(QString path, bool forceReconvert, LogFn log,
                                                    ProgressFn onProgress = {},
                                                    std::chrono::milliseconds timeLimit = defaultTimeLimit);

    // ---- The pieces, public so tests and benchmarks can reach them.

    // Converts on a worker thread and waits at most `timeLimit`; true when
    // `outXlsx` was written. Each text for the user goes to `line`.
    static QCoro::Task<bool> _convertXlsToXlsx(LogFn log, LogFn line, QString xlsPath, QString outXlsx,
                                               std::chrono::milliseconds timeLimit);
    // The legacy file stays where it is, unchanged.
    static void _handleOriginalXls(const LogFn &log, const QString &xlsPath);

    // The conversion itself, synchronous; checks `cancel` between rows and
    // leaves no output behind when it is set.
    static XlsConversionOutcome convertFile(const QString &xlsPath, const QString &outXlsx,
                                            const std::atomic<bool> *cancel = nullptr);
};
