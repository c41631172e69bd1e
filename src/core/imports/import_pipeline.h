#pragma once
#include "db/user_rights.h"
// The one import flow of the analysis screens (retail, wholesale, goods
// receipts): the file chooser, the quick import of the file the settings
// name, dropped files one after another, reading (legacy workbooks converted
// first), parsing and hashing off the UI thread, the chunked upload, the move
// to the imported period and the reloads. It knows no feature: the parser,
// the upload, the preference keys and the texts that differ come from the
// caller, the state it changes from its host (the screen's view model) and
// the dialogs from the screen.
#include "core/convert/xls_to_xlsx.h"
#include "core/imports/skipped_rows.h"
#include "utils/json_utils.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Preferences;

namespace imports {

using SkippedRows = tesmor::imports::SkippedRows;

// The rows a feature's parser produced, held without the flow knowing their
// type; `count` is what the flow checks and reports.
struct ParsedRows
{
    qsizetype count = 0;
    std::any rows; // a std::shared_ptr<std::vector<Row>>
    SkippedRows skipped; // told with the result
};

template <typename Row> ParsedRows holdRows(std::vector<Row> rows, SkippedRows skipped = {})
{
    ParsedRows out;
    out.skipped = std::move(skipped);
    out.count = qsizetype(rows.size());
    out.rows = std::make_shared<std::vector<Row>>(std::move(rows));
    return out;
}

// Moves the rows out again (the upload owns them from then on).
template <typename Row> std::vector<Row> takeRows(const ParsedRows &parsed)
{
    auto held = std::any_cast<std::shared_ptr<std::vector<Row>>>(parsed.rows);
    return held ? std::move(*held) : std::vector<Row>{};
}

// An import started and never finished, as the server lists it to a user
// who may take it back (its own, or any to an administrator).
struct UnfinishedImport
{
    qint64 id = 0;
    QString name;      // the file's name
    QString startedAt; // "yyyy-MM-dd HH:mm:ss" UTC
    qint64 lines = 0;  // the lines it holds waiting
    QString user;      // who started it (empty when not known)
    static UnfinishedImport fromJson(const Json &o);
    // The "items" of a list answer's data (an accepted answer).
    static std::vector<UnfinishedImport> listFrom(const Json &answer);
    // The rows a page of the server's list holds at most.
    static constexpr qint64 kPageSize = 200;
    // Every one a list route holds, page after page: `fetchPage` answers the
    // accepted answer of one page (counted from 1, kPageSize rows) and
    // fails as the list route fails. An answer without a "total" is the
    // whole list.
    static QCoro::Task<std::vector<UnfinishedImport>> everyPage(std::function<QCoro::Task<Json>(qint64 page)> fetchPage);
};

// What a finished upload reports.
struct ImportOutcome
{
    qint64 inserted = 0;
    std::optional<QString> periodFrom; // "yyyy-MM-dd"
    std::optional<QString> periodTo;
    std::optional<qint64> lineCount;
    // Rows the server did not store, and rows it stored with a text cut to
    // fit: the success text tells them, and the snack bar stays longer.
    qint64 skippedByServer = 0;
    qint64 shortenedByServer = 0;
    // Documents already stored from another file that this one replaced
    // (the server keeps a document once): the flow tells the count after the
    // success text.
    qint64 replacedDocuments = 0;
};

// The three ways into an import; they differ in their guards, their first
// text, how a legacy workbook is read and which reload follows.
enum class ImportEntry { chooser, quick, dropped };

// What an import shows and says besides the quick import's dialogs.
struct ImportTexts
{
    QString reading;          // the first text of an import ("Učitavam datoteku…")
    QString quickReading;     // the same for the quick import
    QString copyingLegacy;    // a legacy workbook copied to its private folder, 10 %
    QString readingFile;      // a file read from its path, 20 %
    QString readingConverted; // the converted workbook read, 92 %
    QString uploading;        // once the rows are read, at 0 % of the upload
    // Once every row is sent, while the server ends the import (moves the
    // lines in, takes out what they replace): minutes for a large file.
    QString finishing = QString::fromUtf8("Uvoz se dovršava na poslužitelju\u2026");
    // A conversion step from the converter's status and its own text.
    std::function<QString(ConversionStatus status, const QString &converterText)> conversionStep;
    // The failures the flow raises itself, "Exception: " before them.
    std::function<QString(const QString &path)> missing;
    std::function<QString(const QString &path)> convertedMissing;
    QString noRows;
    // The success snack bar, from the upload's outcome and the parsed row count.
    std::function<QString(const ImportOutcome &outcome, qsizetype parsedRows)> success;
    int successSnackMs = 3000;
    int errorSnackMs = 5000;
    // Before the reason a deletion of an import was refused or failed.
    QString deleteFailed = QStringLiteral("Brisanje uvoza nije uspjelo: ");

    // The retail and wholesale screens' texts, their progress texts ending
    // with `ellipsis` ("…" or "...").
    static ImportTexts analysis(const QString &ellipsis = QStringLiteral("\u2026"));
};

struct ImportConfig
{
    // Preference keys, the first one that holds a non-blank value wins.
    QStringList folderKeys;
    QStringList filenameKeys;
    // "Nije odabran folder za uvoz …", "Nije upisan naziv datoteke za uvoz …".
    QString folderMissingText;
    QString filenameMissingText;
    ImportTexts texts = ImportTexts::analysis();
    // The chooser takes several files, imported one after another.
    bool severalFiles = false;
    // Files from the chooser and the settings are prepared as dropped ones
    // are: a legacy workbook converted in a private folder, the reading and
    // upload steps shown. Otherwise a chosen legacy workbook is converted
    // once beside itself and reused.
    bool everyFileLikeADrop = false;
    // Dropped files wait for no forced reload: only a running import holds
    // them back (each file is then left out, silently).
    bool dropsDuringLoads = false;
    // The private copy of a legacy workbook is named prefix, the time in
    // milliseconds, "_" and the file's name.
    QString legacyCopyPrefix = QStringLiteral("tesmor_");
    // Runs on a worker thread: no state of the caller may be touched.
    std::function<ParsedRows(const QByteArray &bytes, const QString &fileName)> parse;
    // The same parse of the file at a path, reading a text export in blocks
    // (a large one is then never held whole beside its rows); when given, it
    // serves every source that has a path. Also on the worker thread.
    std::function<ParsedRows(const QString &path, const QString &fileName)> parseFile;
    std::function<QCoro::Task<ImportOutcome>(QString sha256, QString fileName, std::function<void(double)> progress,
                                             ParsedRows rows)>
        upload;
    std::function<QCoro::Task<void>(qint64 importId)> deleteImport;
    // The unfinished imports the signed-in user may take back, and the
    // taking back of one.
    std::function<QCoro::Task<std::vector<UnfinishedImport>>()> fetchUnfinished;
    std::function<QCoro::Task<void>(qint64 importId)> discardUnfinished;
};

// The screen's side: the file chooser, dialogs and snack bars.
struct ImportUi
{
    struct Picked
    {
        QString name;
        QString path;     // empty when the chooser gave only bytes
        QByteArray bytes; // what the chooser loaded, when it had no path
    };
    enum class Kind { warning, destructive };
    // Nothing chosen: none.
    std::function<QCoro::Task<std::optional<Picked>>(QString startFolder)> pickFile;
    // The chooser of an import that takes several files (in the chooser's
    // order; nothing chosen: empty).
    std::function<QCoro::Task<QList<Picked>>(QString startFolder)> pickFiles;
    std::function<QCoro::Task<void>(QString title, QString message, Kind kind)> info;
    // What a question's yes does: goes on with what the user asked for
    // ("Uvezi"), or destroys (the unfinished imports' rows), which asks
    // starting on "Odustani".
    enum class Yes { proceeds, destroys };
    std::function<QCoro::Task<bool>(QString title, QString message, QString confirmLabel, Yes yes)> confirm;
    std::function<void(QString text, bool isError, int milliseconds)> snack;
};

// The state the flow changes: implemented by the screen's view model. Every
// call is one state change (one notification).
class ImportHost
{
public:
    virtual ~ImportHost() = default;
    virtual bool importLoading() const = 0;
    virtual bool importUploading() const = 0;
    // Uploading on, error cleared, no upload progress, preparation 0 % with `prepText`.
    virtual void importBegin(const QString &prepText) = 0;
    // Preparation progress (fraction 0..1) and text; none clears them.
    virtual void importSetPrep(std::optional<double> fraction, std::optional<QString> text) = 0;
    // Upload progress; `prepText`, when given, replaces the preparation text.
    virtual void importSetUploadProgress(double fraction, std::optional<QString> prepText = std::nullopt) = 0;
    // Every row sent: the server ends the import now (`text` says so).
    virtual void importSetFinishing(const QString &text) = 0;
    virtual void importSetError(const QString &text) = 0;
    // The server answered a load again: the error an import set (`text`, as
    // importSetError had it) goes, unless a later one has taken its place.
    virtual void importDropError(const QString &text) = 0;
    // The imported period (both ends or none) and page 1.
    virtual void importShowPeriod(std::optional<QDate> from, std::optional<QDate> to) = 0;
    virtual QCoro::Task<void> importReload(ImportEntry entry) = 0;
    virtual QCoro::Task<void> importRefreshHistory() = 0;
    // Uploading off and no upload progress, then no preparation progress.
    virtual void importEnd() = 0;
};

// An ImportHost that keeps the progress an import shows (uploading, the
// preparation's fraction and text, the upload's fraction) the one way the
// analysis screens show it. The host adds its own loading flag, error,
// period and reloads.
class ProgressImportHost : public ImportHost
{
public:
    bool uploading() const { return m_uploading; }
    std::optional<double> uploadProgress() const { return m_uploadProgress; }
    std::optional<double> prepProgress() const { return m_prepProgress; }
    const std::optional<QString> &prepText() const { return m_prepText; }
    // What the busy layer says: the server ending the import, else
    // `uploadingText` while rows are sent, else the preparation's text or
    // `preparingText`.
    QString importBusyText(const QString &uploadingText, const QString &preparingText) const;

    bool importUploading() const override { return m_uploading; }
    void importBegin(const QString &prepText) override;
    void importSetPrep(std::optional<double> fraction, std::optional<QString> text) override;
    void importSetUploadProgress(double fraction, std::optional<QString> prepText = std::nullopt) override;
    void importSetFinishing(const QString &text) override;
    void importEnd() override;

protected:
    // One notification of a change.
    virtual void importChanged() = 0;
    // What else the host clears when an import begins (before its notification).
    virtual void importBegan() {}

private:
    bool m_uploading = false;
    std::optional<double> m_uploadProgress;
    std::optional<double> m_prepProgress;
    std::optional<QString> m_prepText;
    std::optional<QString> m_finishingText;
};

// The error the flow raises itself; it reads "Exception: " + message.
class ImportError : public TesmorException
{
public:
    explicit ImportError(QString message) : TesmorException(std::move(message)) {}
    QString toString() const override { return QStringLiteral("Exception: ") + m_message; }
};

// A file read, parsed and hashed in one worker task.
struct PreparedFile
{
    ParsedRows rows;
    QString sha256;
};

class ImportFlow : public QObject
{
    Q_OBJECT
public:
    // `hostObject` is the host as a QObject: the flow lives as its child and
    // stops touching anything once it is gone.
    ImportFlow(ImportHost &host, QObject *hostObject, Preferences *prefs, ImportConfig config,
               QObject *parent = nullptr);

    void setUi(ImportUi ui) { m_ui = std::move(ui); }
    // Where an import's outcome goes once the screen that started it is gone
    // (the user went to another screen while it ran): the application's
    // notices (AppNotices::sayer), which the shell shows where the user is.
    // The text names the file.
    using Away = std::function<void(QString text, bool isError, int milliseconds)>;
    void setAway(Away away) { m_away = std::move(away); }
    bool reportsAway() const { return bool(m_away); }
    const ImportConfig &config() const { return m_config; }

    // "Odaberi datoteku".
    QCoro::Task<void> upload();
    // "Direktno učitavanje": the file the settings name, after a confirmation.
    QCoro::Task<void> quickImportFromDefault();
    QCoro::Task<void> uploadFromPath(QString path);
    // Files dropped on the screen: the accepted ones, strictly in turn.
    QCoro::Task<void> uploadDroppedPaths(QStringList paths);
    QCoro::Task<void> uploadOne(QString fileName, QString path);
    // After the card's own confirmation; a failed deletion reloads nothing
    // and says why (a refusal of the user's role too).
    QCoro::Task<void> deleteImport(qint64 importId);
    // Whether the signed-in user's role may delete an import (the server
    // admits administrators and managers): the screens offer the delete
    // buttons only then.
    bool mayDeleteImports() const;
    // The signed-in user's rights (none without the preferences).
    UserRights rights() const;
    // "Nedovršeni uvozi": lists the unfinished imports the user may take
    // back (its own; every one to an administrator), asks, then takes them
    // back and says how many; with none, says so.
    QCoro::Task<void> discardUnfinished();
    // A load of the screen came through (the history refreshed): the error
    // the last import left, a lost server's or a refusal, goes.
    void serverAnswered();

    // The folder and the file name of the settings (trimmed; none when blank).
    std::optional<QString> folderSetting() const;
    std::optional<QString> filenameSetting() const;

    // ---- Pieces, public for tests.
    static bool acceptedEnding(const QString &path);
    // Reads `path` (missing: the `missing` text), then parses and hashes, all
    // off the UI thread: with `parseFile` the file is parsed from its path
    // and hashed as it is read once more, else read whole first.
    QCoro::Task<PreparedFile> prepare(QString path, QString missing, QString fileName) const;
    QCoro::Task<PreparedFile> prepareBytes(QByteArray bytes, QString fileName) const;

private:
    struct Source
    {
        QString fileName;
        QString path; // read from here …
        std::optional<QByteArray> bytes; // … or these, from the chooser
    };
    QCoro::Task<void> run(ImportEntry entry, Source source);
    void sayError(const QString &text);
    QCoro::Task<PreparedFile> prepareSource(ImportEntry entry, Source source);
    // Whether an import by this way is prepared as a dropped file is.
    bool likeADrop(ImportEntry entry) const
    {
        return entry == ImportEntry::dropped || m_config.everyFileLikeADrop;
    }
    void setPrep(int percent, const QString &text);
    XlsXlsxConverter::ProgressFn conversionProgress();
    bool alive() const { return !m_hostObject.isNull(); }
    std::optional<QString> setting(const QStringList &keys) const;

    ImportHost &m_host;
    QPointer<QObject> m_hostObject;
    Preferences *m_prefs;
    ImportConfig m_config;
    ImportUi m_ui;
    Away m_away;
    // The error the flow set last, while it may still stand on the screen.
    std::optional<QString> m_saidError;
};

// A legacy workbook (.xls) converted in a private folder of its own (the
// copy named `copyName` there) and read whole, for an import that reads a
// file's bytes without the flow (the label maker's): the converted
// workbook's bytes; the folder is gone when this answers. Raises the
// converter's errors, and ImportError "Konvertirana datoteka ne postoji: "
// and the path when the converter names no file that can be read.
QCoro::Task<QByteArray> readLegacyWorkbook(QString xlsPath, QString copyName, XlsXlsxConverter::LogFn log);

} // namespace imports
