/*
 * Takes a chosen, quick or dropped import file from its path or bytes to stored rows on the
 * server, and tells the user how it went. ImportFlow::run() is the spine: the entry points check
 * that nothing else is running and call it, it has prepareSource() convert a legacy workbook if
 * needed and parse and hash the file on a worker, then uploads the rows and has the host reload.
 * The flow lives with its screen, so coroutines hold a QPointer to it and test that after a wait
 * before touching members again. ProgressImportHost keeps the state the overlay shows. The rest
 * deletes finished imports and lists and discards unfinished ones.
 */
#include "core/imports/import_pipeline.h"

#include "core/api/api_exception.h"
#include "core/imports/chunked_upload.h"
#include "core/imports/import_cell_readers.h"
#include "core/imports/import_worker.h"
#include "core/imports/private_workbook.h"
#include "core/preferences.h"
#include "utils/hr_format.h"
#include "utils/sha256.h"
#include "utils/text_utils.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <algorithm>
#include <set>
#include <utility>
#include <QFile>
#include <QFileInfo>

namespace imports {

namespace {

// Used for a drop without a path and for a chosen file with neither path nor bytes.
const char *const kNoData = "Datoteka nema dostupne podatke (ni path ni bytes).";

// The caller supplies the text for a missing file, because the path may be the user's own file or
// a converted copy, and the two are worded differently. isFile() is also false for a folder, which
// therefore gets the same text.
QByteArray readWhole(const QString &path, const QString &missing)
{
    QFile f(path);
    if (!QFileInfo(path).isFile())
        throw ImportError(missing);
    if (!f.open(QIODevice::ReadOnly))
        throw ImportError(QString::fromUtf8("Ne mogu pročitati datoteku: ") + path);
    return tesmor::imports::readFileBytes(f);
}

// A result text and, after it, the header the parser refused and the rows
// it left out, if any.
QString withSkipped(const QString &text, const SkippedRows &skipped)
{
    // Empty notes mean nothing was refused or left out, so the text goes back exactly as it came,
    // without a closing point.
    const QString notes = skipped.notes();
    if (notes.isEmpty())
        return text;
    // The notes are a sentence of their own: a text that does not end one
    // ("… (linije: 3)") is closed first.
    const bool closed = text.endsWith(u'.') || text.endsWith(u'!') || text.endsWith(u'?');
    return text + (closed ? QStringLiteral(" ") : QStringLiteral(". ")) + notes;
}

// A success text and, after it, how many already imported documents the
// file replaced, if any.
QString withReplaced(const QString &text, qint64 replacedDocuments)
{
    if (replacedDocuments <= 0)
        return text;
    // The sentence is left without a final point on purpose of the chain in run(): withSkipped()
    // runs after this and closes it when notes follow, as in "... dokumenata: 2. " and then the
    // notes.
    return text + QString::fromUtf8(". Zamijenjeno već uvezenih dokumenata: ") + tesmor::formatIntHr(replacedDocuments);
}

// The error of a file of which nothing is left to import: a well-formed
// file whose quantities are all 0 says so, anything else is `noRows` with
// the header refused and the rows left out.
ImportError nothingToImport(const QString &noRows, const SkippedRows &skipped)
{
    // Tested first, because such a file was recognised and read: the general text about an unknown
    // format would mislead. The error is returned, not thrown, so that the callers' throw is
    // visible where they stop.
    if (skipped.onlyZeroQuantities())
        return ImportError(QString::fromUtf8("Sve količine u datoteci su 0: ništa nije uvezeno. ") + skipped.summary());
    return ImportError(withSkipped(noRows, skipped));
}

// Runs on the worker thread, so it works from its arguments alone and touches neither the flow nor
// the host. Failures leave as ImportError and surface in run() through the awaited task.
PreparedFile parseAndHash(const std::function<ParsedRows(const QByteArray &, const QString &)> &parse,
                          const QByteArray &bytes, const QString &fileName, const QString &noRows)
{
    if (bytes.isEmpty())
        throw ImportError(QString::fromUtf8("Datoteka je prazna."));
    PreparedFile out;
    out.rows = parse(bytes, fileName);
    // Checked before hashing: a file that yields no rows is refused without the cost of a digest.
    // A result that leaves here therefore has at least one row.
    if (out.rows.count == 0)
        throw nothingToImport(noRows, out.rows.skipped);
    // The digest covers the bytes that were parsed. For a converted workbook these are the .xlsx
    // bytes, not those of the user's legacy file.
    out.sha256 = sha256Hex(bytes);
    return out;
}

// parseAndHash() of a file parsed from its path: the same checks and texts.
PreparedFile parseAndHashFile(const std::function<ParsedRows(const QString &, const QString &)> &parse,
                              const QString &path, const QString &missing, const QString &fileName,
                              const QString &noRows)
{
    // The parser gets the path and reads the file by itself; this handle serves the size check
    // and, later, the hash.
    QFile f(path);
    if (!QFileInfo(path).isFile())
        throw ImportError(missing);
    if (!f.open(QIODevice::ReadOnly))
        throw ImportError(QString::fromUtf8("Ne mogu pročitati datoteku: ") + path);
    if (f.size() == 0)
        throw ImportError(QString::fromUtf8("Datoteka je prazna."));
    PreparedFile out;
    out.rows = parse(path, fileName);
    if (out.rows.count == 0)
        throw nothingToImport(noRows, out.rows.skipped);
    // Nothing has been read through f yet, so it still stands at the first byte and the digest
    // covers the whole file. No value means the reading failed, which refuses the file even though
    // its rows were parsed.
    std::optional<QString> hash = sha256Hex(f);
    if (!hash)
        throw ImportError(QString::fromUtf8("Ne mogu pročitati datoteku: ") + path);
    out.sha256 = *hash;
    return out;
}

// Goes by the name alone, in any case: "A.XLS" matches, while "a.xlsx" does not, since its last
// four characters are "lsx" behind an "s"-less dot.
bool isXls(const QString &name) { return name.toLower().endsWith(QStringLiteral(".xls")); }

// A legacy workbook saved under another name (".csv", none): known by its
// first bytes, so it is converted like one named ".xls".
bool legacyUnderOtherName(const QString &path) { return !isXls(path) && tesmor::imports::isLegacyWorkbookFile(path); }

// Handed to the converter as its log sink; noquote() keeps Windows paths in the lines from being
// escaped.
void logConverter(const QString &line) { qDebug().noquote() << "[XLS->XLSX]" << line; }

} // namespace

// Builds the default set of texts. The lambdas stored in it run long after this call has returned,
// so they hold copies and no reference to the argument.
ImportTexts ImportTexts::analysis(const QString &ellipsis)
{
    // The caller picks the ellipsis, so each text of a step in progress ends alike. It is captured
    // by value because conversionStep keeps a copy of this lambda.
    const auto dots = [ellipsis](const char *utf8) { return QString::fromUtf8(utf8) + ellipsis; };
    ImportTexts t;
    t.reading = dots("Učitavam datoteku");
    t.quickReading = QString::fromUtf8("Učitavam datoteku");
    t.copyingLegacy = dots("Kopiram XLS u temp");
    t.readingFile = dots("Čitam datoteku");
    t.readingConverted = dots("Čitam XLSX");
    t.uploading = dots("Upload na server");
    // Chooses the text in three steps: a completed conversion gets the fixed text whatever the
    // converter says, otherwise the converter's own words win, and the status decides only when it
    // said nothing.
    t.conversionStep = [dots](ConversionStatus status, const QString &converterText) {
        if (status == ConversionStatus::completed)
            return dots("Konverzija gotova. Nastavljam");
        if (!converterText.isEmpty())
            return converterText;
        switch (status) {
        case ConversionStatus::checking:
            return dots("Provjeravam datoteku");
        case ConversionStatus::staging:
            return dots("Kopiram u privremenu lokaciju");
        case ConversionStatus::converting:
            return dots("Excel konvertira");
        case ConversionStatus::finalizing:
            return dots("Prebacujem rezultat");
        case ConversionStatus::cleanup:
            return dots("Čistim privremene datoteke");
        case ConversionStatus::failed:
            return QString::fromUtf8("Greška pri konverziji.");
        case ConversionStatus::skipped:
            return QString::fromUtf8("Preskačem konverziju (XLSX već postoji).");
        // Already answered above the switch, so this case is not reached with that status.
        case ConversionStatus::completed:
            break;
        }
        return converterText;
    };
    t.missing = [](const QString &path) { return QString::fromUtf8("Datoteka ne postoji: ") + path; };
    t.convertedMissing = [](const QString &path) {
        return QString::fromUtf8("Konvertirana datoteka ne postoji: ") + path;
    };
    t.noRows = QString::fromUtf8("Datoteka je prazna ili format nije prepoznat.");
    t.success = [](const ImportOutcome &outcome, qsizetype parsedRows) {
        // When the server gives no line count the parsed rows stand in: 12 inserted, no count and
        // 15 parsed rows read as "12 zapisa (linije: 15)".
        return QString::fromUtf8("Uspješno učitano: %1 zapisa (linije: %2)")
            .arg(tesmor::formatIntHr(outcome.inserted), tesmor::formatIntHr(outcome.lineCount.value_or(parsedRows)));
    };
    return t;
}

// The latest stage wins: the finishing text once set, then the uploading text as soon as there is
// an upload fraction (0.0 counts), then the step's own preparing text, and the caller's default
// last.
QString ProgressImportHost::importBusyText(const QString &uploadingText, const QString &preparingText) const
{
    if (m_finishingText)
        return *m_finishingText;
    if (m_uploadProgress)
        return uploadingText;
    return m_prepText.value_or(preparingText);
}

// Fills the bar and keeps the finishing text until importBegin() or importEnd() clears it; later
// upload fractions do not displace it in importBusyText().
void ProgressImportHost::importSetFinishing(const QString &text)
{
    m_uploadProgress = 1.0;
    m_finishingText = text;
    importChanged();
}

// Clears what an earlier run may have left before anyone is notified. A leftover finishing text
// would otherwise outrank every text of the new run in importBusyText().
void ProgressImportHost::importBegin(const QString &prepText)
{
    m_uploading = true;
    m_finishingText.reset();
    m_uploadProgress.reset();
    m_prepProgress = 0.0;
    m_prepText = prepText;
    importBegan();
    importChanged();
}

// Both values are replaced as given: no fraction clears the measured progress and no text clears
// the preparing text. A fraction outside 0 to 1 is pulled to the nearer end.
void ProgressImportHost::importSetPrep(std::optional<double> fraction, std::optional<QString> text)
{
    m_prepProgress = fraction ? std::optional<double>(std::clamp(*fraction, 0.0, 1.0)) : std::nullopt;
    m_prepText = std::move(text);
    importChanged();
}

// Unlike importSetPrep(), a missing text keeps the one already set, so the progress callback can
// pass a fraction alone for each step.
void ProgressImportHost::importSetUploadProgress(double fraction, std::optional<QString> prepText)
{
    m_uploadProgress = fraction;
    if (prepText)
        m_prepText = std::move(prepText);
    importChanged();
}

// Notifies twice: at the first call the import is already over while the preparing fraction and
// text still stand, at the second those are gone too.
void ProgressImportHost::importEnd()
{
    m_uploading = false;
    m_uploadProgress.reset();
    m_finishingText.reset();
    importChanged();
    m_prepProgress.reset();
    m_prepText.reset();
    importChanged();
}

// Without a parent of its own the flow belongs to the host object and is destroyed with it. The
// host is held by reference, so it must outlive the flow; the config is owned here.
ImportFlow::ImportFlow(ImportHost &host, QObject *hostObject, Preferences *prefs, ImportConfig config,
                       QObject *parent)
    : QObject(parent ? parent : hostObject), m_host(host), m_hostObject(hostObject), m_prefs(prefs),
      m_config(std::move(config))
{
}

// The first key with a value that is not blank wins, and the value comes back trimmed. With keys
// {a, b}, where a holds two spaces and b holds " C:/uvoz ", the answer is "C:/uvoz". No
// preferences, or blanks throughout, give nothing.
std::optional<QString> ImportFlow::setting(const QStringList &keys) const
{
    if (!m_prefs)
        return std::nullopt;
    for (const QString &key : keys) {
        const QString v = tesmor::trim(m_prefs->getString(key).value_or(QString()));
        if (!v.isEmpty())
            return v;
    }
    return std::nullopt;
}

std::optional<QString> ImportFlow::folderSetting() const { return setting(m_config.folderKeys); }
std::optional<QString> ImportFlow::filenameSetting() const { return setting(m_config.filenameKeys); }

// Looks at the name only, not the content; a legacy workbook under a ".csv" name passes here and
// is recognised by its bytes in prepareSource().
bool ImportFlow::acceptedEnding(const QString &path)
{
    const QString lower = path.toLower();
    return lower.endsWith(QStringLiteral(".csv")) || lower.endsWith(QStringLiteral(".xlsx")) ||
           lower.endsWith(QStringLiteral(".xls"));
}

// Turns whole percent into the fraction the host takes, so 92 becomes 0.92, with values outside 0
// to 100 held at the ends.
void ImportFlow::setPrep(int percent, const QString &text)
{
    if (!alive())
        return;
    m_host.importSetPrep(std::clamp(percent, 0, 100) / 100.0, text);
}

XlsXlsxConverter::ProgressFn ImportFlow::conversionProgress()
{
    // The converter holds this callback on its own and may call it after the screen has closed;
    // the guarded pointer then makes the call do nothing.
    QPointer<ImportFlow> self(this);
    return [self](int percent, const QString &text, ConversionStatus status) {
        if (self)
            self->setPrep(percent, self->m_config.texts.conversionStep(status, text));
    };
}

// Reads, parses and hashes on a worker. The parameters are taken by value since the coroutine
// outlives the call that started it. `fileName` is the user's name for the file even when `path`
// is a converted copy.
QCoro::Task<PreparedFile> ImportFlow::prepare(QString path, QString missing, QString fileName) const
{
    // The job captures copies of the parsers and texts instead of `this`, so it can run to its end
    // although the flow is destroyed meanwhile.
    std::function<PreparedFile()> job = [parse = m_config.parse, parseFile = m_config.parseFile, path, missing,
                                         fileName, noRows = m_config.texts.noRows]() {
        // A parser that works from the path is preferred when configured, which spares holding the
        // whole file in memory here; the other one needs the bytes read first.
        if (parseFile)
            return parseAndHashFile(parseFile, path, missing, fileName, noRows);
        return parseAndHash(parse, readWhole(path, missing), fileName, noRows);
    };
    QCoro::Task<PreparedFile> work = tesmor::imports::runInWorker<PreparedFile>(std::move(job));
    co_return co_await std::move(work);
}

// The variant for a file that exists only as bytes. The captured QByteArray is implicitly shared,
// so the job's copy does not duplicate the content.
QCoro::Task<PreparedFile> ImportFlow::prepareBytes(QByteArray bytes, QString fileName) const
{
    std::function<PreparedFile()> job = [parse = m_config.parse, bytes, fileName, noRows = m_config.texts.noRows]() {
        return parseAndHash(parse, bytes, fileName, noRows);
    };
    QCoro::Task<PreparedFile> work = tesmor::imports::runInWorker<PreparedFile>(std::move(job));
    co_return co_await std::move(work);
}

// Decides how the source becomes rows: by a private conversion, directly from its path, from its
// bytes, or by a conversion kept beside the file. If the flow is gone after a conversion it
// returns an empty PreparedFile, which is no result: run() must test the flow before looking at
// it.
QCoro::Task<PreparedFile> ImportFlow::prepareSource(ImportEntry entry, Source source)
{
    QPointer<ImportFlow> self(this);
    // A reference into the flow's own config, so it may be read after a wait only once `self` has
    // been found alive.
    const ImportTexts &texts = m_config.texts;

    const bool legacyByBytes = legacyUnderOtherName(source.path);
    // A legacy workbook under another name takes this branch for a file from the chooser too,
    // because ensureXlsx() further down is reached by the ".xls" ending alone.
    if ((likeADrop(entry) || legacyByBytes) && !source.path.isEmpty()) {
        if (isXls(source.path) || legacyByBytes) {
            // Converted in a private folder of its own: nothing is written
            // beside the user's file or left in the shared temporary folder.
            // The converter goes by the ending, so a legacy workbook under
            // another name is copied as ".xls".
            setPrep(10, texts.copyingLegacy);
            const QFileInfo legacy(source.path);
            // The time in milliseconds sets copies of the same file apart. "izvoz.svibanj.csv"
            // with legacy bytes becomes the prefix, the time and "_izvoz.svibanj.xls", as
            // completeBaseName() drops only the last ending. The name is filled in last, so a "%1"
            // inside it stays as it is.
            const QString copyName =
                m_config.legacyCopyPrefix + QStringLiteral("%1_%2")
                                                .arg(QDateTime::currentMSecsSinceEpoch())
                                                .arg(legacyByBytes ? legacy.completeBaseName() + QStringLiteral(".xls")
                                                                   : legacy.fileName());
            QCoro::Task<PrivateWorkbook> converting =
                convertInPrivateFolder(source.path, copyName, logConverter, conversionProgress());
            // `book` has to stay in scope until the reading below has finished, since the
            // converted file is deleted along with it.
            PrivateWorkbook book = co_await std::move(converting);
            if (!self)
                co_return PreparedFile{};
            setPrep(92, texts.readingConverted);
            QCoro::Task<PreparedFile> reading =
                prepare(book.xlsxPath, texts.convertedMissing(book.xlsxPath), source.fileName);
            PreparedFile prepared = co_await std::move(reading);
            co_return prepared; // the private folder goes with `book`
        }
        setPrep(20, texts.readingFile);
        QCoro::Task<PreparedFile> reading = prepare(source.path, texts.missing(source.path), source.fileName);
        co_return co_await std::move(reading);
    }
    // A dropped file with a path has already returned above, so what arrives here has none.
    if (entry == ImportEntry::dropped)
        throw ImportError(QString::fromUtf8(kNoData));

    // Past this point without a path, only the chooser can still help, as it may hand over the
    // content itself.
    if (source.path.isEmpty()) {
        if (entry == ImportEntry::quick)
            throw ImportError(QString::fromUtf8("Datoteka nema dostupan path."));
        if (!source.bytes || source.bytes->isEmpty())
            throw ImportError(QString::fromUtf8(kNoData));
        // The conversion starts from a file on disk, so bytes named ".xls" cannot be converted and
        // are refused before parsing.
        if (isXls(source.fileName))
            throw ImportError(QString::fromUtf8("XLS nije podržan na mobilnim uređajima. Koristi .xlsx ili .csv."));
        QCoro::Task<PreparedFile> parsing = prepareBytes(*source.bytes, source.fileName);
        co_return co_await std::move(parsing);
    }
    if (isXls(source.path)) {
        // The chosen workbook is converted once beside itself and reused
        // while it is not older than the legacy file.
        QCoro::Task<ConversionResult> converting =
            XlsXlsxConverter::ensureXlsx(source.path, false, logConverter, conversionProgress());
        const ConversionResult converted = co_await std::move(converting);
        if (!self)
            co_return PreparedFile{};
        QCoro::Task<PreparedFile> reading =
            prepare(converted.path, texts.convertedMissing(converted.path), source.fileName);
        co_return co_await std::move(reading);
    }
    // A chosen .csv or .xlsx is read where it lies; a path that has vanished since the choice is
    // reported from the worker with the missing text.
    QCoro::Task<PreparedFile> reading = prepare(source.path, texts.missing(source.path), source.fileName);
    co_return co_await std::move(reading);
}

// Carries one file through preparing, uploading, reloading and the final message. Callers check
// importUploading() first; this function does not. Exceptions derived from std::exception end here
// as a message, so a caller working through several files goes on with the next.
QCoro::Task<void> ImportFlow::run(ImportEntry entry, Source source)
{
    QPointer<ImportFlow> self(this);
    // Copies: the flow goes with its screen, and the upload runs on after the
    // user has left it; its outcome then goes to the application's notices.
    const ImportTexts texts = m_config.texts;
    const auto upload = m_config.upload;
    const Away away = m_away;
    // Built before any wait, so a notice given after the screen has closed can still name the
    // file.
    const QString awayPrefix = QString::fromUtf8("Uvoz „%1“: ").arg(source.fileName);
    m_host.importBegin(entry == ImportEntry::quick ? texts.quickReading : texts.reading);
    try {
        QCoro::Task<PreparedFile> preparing = prepareSource(entry, source);
        PreparedFile prepared = co_await std::move(preparing);
        // Tested before `prepared` is used, which may be empty by now. Nothing has been sent yet,
        // so the notice can say that nothing was loaded.
        if (!self) {
            if (away)
                away(awayPrefix + QString::fromUtf8("prekinut je prije slanja, ništa nije učitano."), true,
                     texts.errorSnackMs);
            co_return;
        }
        if (likeADrop(entry))
            m_host.importSetUploadProgress(0.0, texts.uploading);
        // Count and skipped rows are copied out here because the rows are moved into the upload
        // below, while the final message still needs both.
        const qsizetype parsedCount = prepared.rows.count;
        const SkippedRows skipped = prepared.rows.skipped;
        // Only whole multiples of 5 % are shown: a large file would
        // otherwise repaint the overlay for every chunk.
        std::function<void(double)> progress = [self, finishing = texts.finishing](double fraction) {
            if (!self)
                return;
            const int percent = int(fraction * 100);
            if (fraction >= 1.0)
                self->m_host.importSetFinishing(finishing);
            else if (percent % 5 == 0)
                self->m_host.importSetUploadProgress(fraction);
        };
        QCoro::Task<ImportOutcome> uploading =
            upload(prepared.sha256, source.fileName, progress, std::move(prepared.rows));
        const ImportOutcome outcome = co_await std::move(uploading);
        // Rows left out or cut are told with the success, long enough to be read.
        const bool notes = skipped.any() || outcome.skippedByServer > 0 || outcome.shortenedByServer > 0 ||
                           outcome.replacedDocuments > 0;
        // Order matters: the replaced documents come first and the notes last, because
        // withSkipped() is the step that closes the sentence before it.
        const QString said = withSkipped(withReplaced(texts.success(outcome, parsedCount), outcome.replacedDocuments), skipped);
        const int saidMs = notes ? std::max(texts.successSnackMs, texts.errorSnackMs) : texts.successSnackMs;
        // Called just before returning wherever the flow turns out to be gone after the upload, so
        // the success is told once, by the notice instead of the snack bar.
        const auto sayAway = [&] {
            if (away)
                away(awayPrefix + said, false, saidMs);
        };
        // The rows are stored by now whether or not the screen is still open, so this counts as a
        // success.
        if (!self) {
            sayAway();
            co_return;
        }
        // The period is shown only if both ends are valid ISO dates; one missing or malformed end
        // passes none at all rather than half a range.
        const QDate from = outcome.periodFrom ? QDate::fromString(*outcome.periodFrom, Qt::ISODate) : QDate();
        const QDate to = outcome.periodTo ? QDate::fromString(*outcome.periodTo, Qt::ISODate) : QDate();
        if (from.isValid() && to.isValid())
            m_host.importShowPeriod(from, to);
        else
            m_host.importShowPeriod(std::nullopt, std::nullopt);
        // Runs after the period has been set, so the reload can use it. The host may be destroyed
        // during either of the next two waits, hence a test after each.
        QCoro::Task<void> reloading = m_host.importReload(entry);
        co_await std::move(reloading);
        if (!self) {
            sayAway();
            co_return;
        }
        QCoro::Task<void> history = m_host.importRefreshHistory();
        co_await std::move(history);
        if (!self) {
            sayAway();
            co_return;
        }
        if (m_ui.snack)
            m_ui.snack(said, false, saidMs);
    } catch (const std::exception &e) {
        // Reached from preparing, uploading and reloading alike; the type of the exception, not
        // the stage, decides the wording below.
        const QString text = exceptionText(e);
        qWarning().noquote() << "UPLOAD ERROR:" << text;
        if (self) {
            // A file the server would not store (imported before, documents
            // of other imports, another user's upload under way): its text
            // says what and why, as it is, where the import was started: in
            // the screen's error, which stays, and like a success in a snack
            // bar over the screen, seen wherever the page is scrolled. A
            // failure is said the same way behind its prefix.
            // An import whose end the server did not answer is no failure
            // either: it may be stored yet, which the list will show.
            if (isRefusal(e) || dynamic_cast<const chunked_upload::StillFinishing *>(&e)) {
                sayError(text);
                if (m_ui.snack)
                    m_ui.snack(text, true, std::max(texts.errorSnackMs, texts.successSnackMs));
            } else {
                sayError(QString::fromUtf8("Greška pri učitavanju: ") + text);
                if (m_ui.snack)
                    m_ui.snack(QString::fromUtf8("Greška: ") + text, true, texts.errorSnackMs);
            }
        } else if (away) {
            // The same distinction as on the screen: a refusal or an unanswered finish keeps its
            // own words, anything else gets the failure prefix.
            const bool ownWords = isRefusal(e) || dynamic_cast<const chunked_upload::StillFinishing *>(&e);
            away(awayPrefix + (ownWords ? text : QString::fromUtf8("Greška: ") + text), true, texts.errorSnackMs);
        }
    }
    // Reached after success and failure alike. The early returns above happen only when the flow
    // is gone, so a living host is always released from its uploading state.
    if (self)
        m_host.importEnd();
}

// Asks for one file or several, as configured, and imports them strictly in turn. A cancelled
// choice leaves the list empty and nothing happens.
QCoro::Task<void> ImportFlow::upload()
{
    QPointer<ImportFlow> self(this);
    if (m_host.importUploading())
        co_return;
    const QString startFolder = folderSetting().value_or(QString());
    QList<ImportUi::Picked> picked;
    if (m_config.severalFiles) {
        if (!m_ui.pickFiles)
            co_return;
        QCoro::Task<QList<ImportUi::Picked>> picking = m_ui.pickFiles(startFolder);
        picked = co_await std::move(picking);
    } else {
        if (!m_ui.pickFile)
            co_return;
        QCoro::Task<std::optional<ImportUi::Picked>> picking = m_ui.pickFile(startFolder);
        const std::optional<ImportUi::Picked> one = co_await std::move(picking);
        if (one)
            picked << *one;
    }
    // The chosen files one after another; one that finds an import running
    // is left out.
    for (const ImportUi::Picked &p : picked) {
        // This also covers the wait for the picker: the flow may have been destroyed while it was
        // open, and the host must not be touched then.
        if (!self)
            co_return;
        if (m_host.importUploading())
            continue;
        // The path is preferred; bytes are carried along only when there is none, so
        // prepareSource() sees one source or the other.
        Source source{p.name, p.path, std::nullopt};
        if (p.path.isEmpty())
            source.bytes = p.bytes;
        QCoro::Task<void> running = run(ImportEntry::chooser, std::move(source));
        co_await std::move(running);
    }
}

// Imports the one file named in the preferences after a confirmation. A missing setting or file is
// explained in a dialog instead, and the error text of the screen is left alone.
QCoro::Task<void> ImportFlow::quickImportFromDefault()
{
    QPointer<ImportFlow> self(this);
    if (m_host.importLoading() || m_host.importUploading())
        co_return;
    const std::optional<QString> folder = folderSetting();
    const std::optional<QString> name = filenameSetting();
    // Stays empty unless both settings exist; the checks below run in an order that does not look
    // at the path before both are known.
    const QString path = folder && name ? QDir(*folder).filePath(*name) : QString();
    QString title, message;
    ImportUi::Kind kind = ImportUi::Kind::warning;
    if (!folder) {
        title = QString::fromUtf8("Nema foldera");
        message = m_config.folderMissingText;
    } else if (!name) {
        title = QString::fromUtf8("Nema naziva datoteke");
        message = m_config.filenameMissingText;
    } else if (!QFileInfo(path).isFile()) {
        title = QString::fromUtf8("Datoteka nije pronađena");
        message = QString::fromUtf8("Ne postoji datoteka:\n") + path;
        kind = ImportUi::Kind::destructive;
    }
    // An empty title means that none of the three checks objected.
    if (!title.isEmpty()) {
        if (m_ui.info) {
            QCoro::Task<void> telling = m_ui.info(title, message, kind);
            co_await std::move(telling);
        }
        co_return;
    }
    if (!m_ui.confirm)
        co_return;
    const QString question =
        QString::fromUtf8("Učitat ću datoteku:\n") + *name + QString::fromUtf8("\n\nFolder:\n") + *folder;
    QCoro::Task<bool> asking = m_ui.confirm(QString::fromUtf8("Potvrda uvoza"), question, QString::fromUtf8("Uvezi"),
                                             ImportUi::Yes::proceeds);
    const bool ok = co_await std::move(asking);
    if (!self || !ok)
        co_return;
    // uploadFromPath() checks again that nothing is loading or uploading, which may have changed
    // while the question was open.
    QCoro::Task<void> importing = uploadFromPath(path);
    co_await std::move(importing);
}

QCoro::Task<void> ImportFlow::uploadFromPath(QString path)
{
    if (m_host.importLoading() || m_host.importUploading())
        co_return;
    QCoro::Task<void> running = run(ImportEntry::quick, Source{QFileInfo(path).fileName(), path, std::nullopt});
    co_await std::move(running);
}

// Keeps the dropped files with an accepted ending, in their order, and imports them one by one.
// Whether a drop is allowed while data is loading depends on the config; during an upload it is
// ignored.
QCoro::Task<void> ImportFlow::uploadDroppedPaths(QStringList paths)
{
    QPointer<ImportFlow> self(this);
    if ((!m_config.dropsDuringLoads && m_host.importLoading()) || m_host.importUploading() || paths.isEmpty())
        co_return;
    QStringList kept;
    for (const QString &p : paths)
        if (acceptedEnding(p))
            kept << p;
    // The error appears only if no file can be used: of "a.csv" and "b.pdf" the first is imported
    // and the second passed over silently.
    if (kept.isEmpty()) {
        sayError(QString::fromUtf8("Podržane su samo datoteke: .xlsx, .csv, .xls (Windows)."));
        co_return;
    }
    for (const QString &p : kept) {
        QCoro::Task<void> one = uploadOne(QFileInfo(p).fileName(), p);
        co_await std::move(one);
        if (!self)
            co_return;
    }
}

// Checked again for each file, since another import may have started between two files of one
// drop.
QCoro::Task<void> ImportFlow::uploadOne(QString fileName, QString path)
{
    if (m_host.importUploading())
        co_return;
    QCoro::Task<void> running = run(ImportEntry::dropped, Source{fileName, path, std::nullopt});
    co_await std::move(running);
}

bool ImportFlow::mayDeleteImports() const
{
    return rights().isManager();
}

// Without preferences there is no known user, and a default UserRights stands in.
UserRights ImportFlow::rights() const
{
    return m_prefs ? UserRights::of(*m_prefs) : UserRights();
}

// Deletes one import and then brings the screen up to date as after an upload: data first, history
// second. A failed deletion is told in a snack bar and leaves the screen unreloaded.
QCoro::Task<void> ImportFlow::deleteImport(qint64 importId)
{
    QPointer<ImportFlow> self(this);
    if (!m_config.deleteImport)
        co_return;
    try {
        QCoro::Task<void> deleting = m_config.deleteImport(importId);
        co_await std::move(deleting);
    } catch (const std::exception &e) {
        qWarning().noquote() << "[IMPORTS] delete error:" << exceptionText(e);
        if (self && m_ui.snack)
            m_ui.snack(m_config.texts.deleteFailed + exceptionText(e), true, m_config.texts.errorSnackMs);
        co_return;
    }
    if (!self)
        co_return;
    QCoro::Task<void> reloading = m_host.importReload(ImportEntry::dropped);
    co_await std::move(reloading);
    if (!self)
        co_return;
    QCoro::Task<void> history = m_host.importRefreshHistory();
    co_await std::move(history);
}

// Tolerates absent fields: numbers fall back to 0 and texts to empty, which the list in
// discardUnfinished() takes into account when it builds a line.
UnfinishedImport UnfinishedImport::fromJson(const Json &o)
{
    using namespace tesmor::json;
    UnfinishedImport u;
    u.id = intFromText(at(o, "id")).value_or(0);
    u.name = textOpt(at(o, "doc_name")).value_or(QString());
    u.startedAt = textOpt(at(o, "uploaded_at_utc")).value_or(QString());
    u.lines = intFromText(at(o, "staged_lines")).value_or(0);
    u.user = textOpt(at(o, "username")).value_or(QString());
    return u;
}

// An answer without an "items" array gives an empty list, which everyPage() takes as the end.
std::vector<UnfinishedImport> UnfinishedImport::listFrom(const Json &answer)
{
    using namespace tesmor::json;
    std::vector<UnfinishedImport> out;
    const Json items = at(asMap(payload(answer)), "items");
    if (items.is_array())
        for (const Json &item : items)
            out.push_back(fromJson(item));
    return out;
}

// Fetches from page 1 on and joins the pages in the order received, keeping the first record of
// each id. An exception from a fetch passes to the caller, and the pages read so far are dropped.
QCoro::Task<std::vector<UnfinishedImport>> UnfinishedImport::everyPage(
    std::function<QCoro::Task<Json>(qint64 page)> fetchPage)
{
    using namespace tesmor::json;
    // Bounded, should a server answer pages without end.
    constexpr qint64 kMostPages = 1000;
    std::vector<UnfinishedImport> out;
    std::set<qint64> seen;
    for (qint64 page = 1; page <= kMostPages; ++page) {
        QCoro::Task<Json> fetching = fetchPage(page);
        const Json answer = co_await std::move(fetching);
        const std::vector<UnfinishedImport> items = listFrom(answer);
        // An import finished or taken back between two pages moves the
        // rest by one: none is named twice.
        for (const UnfinishedImport &u : items)
            if (seen.insert(u.id).second)
                out.push_back(u);
        const Json data = asMap(payload(answer));
        const std::optional<qint64> total = intFromText(at(data, "total"));
        const qint64 size = intFromText(at(data, "pageSize")).value_or(kPageSize);
        // Stops at an empty page, at an answer without a usable total or size, or once the pages
        // cover the total: with 45 imports and 20 to a page, page 3 is the last, as 3 * 20 >= 45.
        if (items.empty() || !total || size < 1 || page * size >= *total)
            break;
    }
    co_return out;
}

// Remembers the text as well as showing it, so that serverAnswered() can later withdraw exactly
// this message.
void ImportFlow::sayError(const QString &text)
{
    m_saidError = text;
    m_host.importSetError(text);
}

void ImportFlow::serverAnswered()
{
    // The exchange empties the memory in the same step, so one message is withdrawn at most once;
    // with none remembered the host is not called.
    if (const std::optional<QString> said = std::exchange(m_saidError, std::nullopt))
        m_host.importDropError(*said);
}

// Lists the unfinished imports, asks once for all of them and discards them one by one. Both
// config functions must be set, otherwise nothing happens.
QCoro::Task<void> ImportFlow::discardUnfinished()
{
    QPointer<ImportFlow> self(this);
    if (!m_config.fetchUnfinished || !m_config.discardUnfinished)
        co_return;
    const int errorMs = m_config.texts.errorSnackMs;
    std::vector<UnfinishedImport> unfinished;
    try {
        QCoro::Task<std::vector<UnfinishedImport>> fetching = m_config.fetchUnfinished();
        unfinished = co_await std::move(fetching);
    } catch (const std::exception &e) {
        if (self && m_ui.snack)
            m_ui.snack(QString::fromUtf8("Nedovršeni uvozi nisu učitani: ") + exceptionText(e), true, errorMs);
        co_return;
    }
    if (!self)
        co_return;
    // The list arrived, so the server is answering, and an error shown by an earlier import is
    // withdrawn.
    serverAnswered();
    if (unfinished.empty()) {
        if (m_ui.snack)
            m_ui.snack(QString::fromUtf8("Nema nedovršenih uvoza."), false, m_config.texts.successSnackMs);
        co_return;
    }
    // Each named: the file, who started it and when, the lines it holds.
    QStringList named;
    for (const UnfinishedImport &u : unfinished) {
        // The first 19 characters cut off fractions of a second: "2024-05-01 10:20:30.123" is read
        // as "2024-05-01 10:20:30". A text of another shape gives an invalid time, and the line
        // then goes without one.
        const QDateTime at = QDateTime::fromString(u.startedAt.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QDateTime utc = at;
        // Relabels the parsed clock time as UTC without shifting it; toLocalTime() below does the
        // shifting, so 10:20 is shown as 12:20 where local time is two hours ahead.
        utc.setTimeSpec(Qt::UTC);
        QString line = QString::fromUtf8("• „%1“").arg(u.name);
        if (!u.user.isEmpty())
            line += QString::fromUtf8(", ") + u.user;
        if (at.isValid())
            line += QString::fromUtf8(", ") + utc.toLocalTime().toString(QStringLiteral("dd.MM.yyyy. HH:mm"));
        line += QString::fromUtf8(", redaka na čekanju: ") + tesmor::formatIntHr(u.lines);
        named << line;
    }
    const QString message = QString::fromUtf8("Uvozi koji su započeti, a nisu dovršeni (njihovi redci čekaju na "
                                              "poslužitelju i nisu u analizi):\n") +
                            named.join(u'\n') + QString::fromUtf8("\n\nObrisati ih? Uvezeni podaci ostaju.");
    if (!m_ui.confirm)
        co_return;
    QCoro::Task<bool> asking =
        m_ui.confirm(QString::fromUtf8("Nedovršeni uvozi"), message, QString::fromUtf8("Obriši nedovršene"),
                     ImportUi::Yes::destroys);
    const bool yes = co_await std::move(asking);
    // The list may be outdated by the time the answer comes; an import that can no longer be
    // discarded then shows up among the failures below.
    if (!self || !yes)
        co_return;
    int taken = 0;
    QStringList failed;
    // Each import is tried on its own, so one failure does not keep the others from being
    // discarded.
    for (const UnfinishedImport &u : unfinished) {
        try {
            QCoro::Task<void> discarding = m_config.discardUnfinished(u.id);
            co_await std::move(discarding);
            ++taken;
        } catch (const std::exception &e) {
            // Both values go into a single arg() call, so a "%2" within a file name is not
            // mistaken for the place of the error text.
            failed << QString::fromUtf8("„%1“: %2").arg(u.name, exceptionText(e));
        }
        // If the screen closes midway the remaining imports are left as they are, and no summary
        // is given.
        if (!self)
            co_return;
    }
    if (!m_ui.snack)
        co_return;
    if (failed.isEmpty())
        m_ui.snack(QString::fromUtf8("Obrisano nedovršenih uvoza: ") + tesmor::formatIntHr(taken) + u'.', false,
                   m_config.texts.successSnackMs);
    else
        m_ui.snack(QString::fromUtf8("Obrisano nedovršenih uvoza: ") + tesmor::formatIntHr(taken) +
                       QString::fromUtf8(". Nije obrisano: ") + failed.join(QStringLiteral("; ")),
                   true, errorMs);
}

// Converts a legacy workbook in a private folder and returns the bytes of the result, for callers
// that do their own parsing. The parameters are by value because the coroutine may outlive the
// caller's arguments.
QCoro::Task<QByteArray> readLegacyWorkbook(QString xlsPath, QString copyName, XlsXlsxConverter::LogFn log)
{
    QCoro::Task<PrivateWorkbook> converting = convertInPrivateFolder(xlsPath, copyName, std::move(log));
    const PrivateWorkbook book = co_await std::move(converting);
    QFile file(book.xlsxPath);
    bool ok = false;
    QByteArray bytes;
    if (QFileInfo(book.xlsxPath).isFile() && file.open(QIODevice::ReadOnly))
        bytes = tesmor::imports::readFileBytes(file, &ok);
    // `ok` starts false, so a file that is absent, cannot be opened or is not read whole ends in
    // the same error, and partial bytes are not returned.
    if (!ok)
        throw ImportError(QString::fromUtf8("Konvertirana datoteka ne postoji: ") + book.xlsxPath);
    co_return bytes; // the private folder goes with `book`
}

} // namespace imports
