#include "features/primke/vm/primke_import_vm.h"

#include "core/imports/import_worker.h"
#include "core/imports/private_workbook.h"
#include "core/preferences.h"
#include "features/primke/data/primke_api.h"
#include "features/primke/data/primke_error.h"
#include "features/primke/data/primke_file_parser.h"
#include "features/primke/utils/primke_view_logic.h"
#include "core/files/sales_cache_manager.h"
#include "utils/coro_utils.h"
#include "utils/qt_one_shot_timer.h"
#include "utils/sha256.h"
#include "utils/text_utils.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <cmath>

using namespace tesmor::json;

namespace {

const QString kPrimkeFolderKey = QStringLiteral("primke_import_folder");
const QString kPrimkeFileKey = QStringLiteral("primke_import_filename");

QString errorText(const std::exception &e) { return exceptionText(e); }

QString utcNowIso() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

Json listJson(const auto &rows)
{
    Json out = Json::array();
    for (const auto &r : rows)
        out.push_back(r.toJson());
    return out;
}

// What the import reads: the file's bytes and their digest.
struct FileBytes
{
    QByteArray bytes;
    QString digest;
};

QCoro::Task<FileBytes> readInWorker(QString path)
{
    std::function<FileBytes()> work = [path] {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw PrimkeError(QStringLiteral("Ne mogu otvoriti datoteku: ") + f.errorString());
        FileBytes out;
        out.bytes = f.readAll();
        out.digest = sha256Hex(out.bytes);
        return out;
    };
    return tesmor::imports::runInWorker<FileBytes>(std::move(work));
}

} // namespace

PrimkeImportVM::PrimkeImportVM(PrimkeApi &api, Preferences &prefs, PrimkeImportUi &ui,
                               std::shared_ptr<SalesCacheManager> cache, QObject *parent)
    : SafeChangeNotifier(parent), m_api(api), m_prefs(prefs), m_ui(ui),
      m_cache(cache ? std::move(cache) : std::make_shared<SalesCacheManager>())
{
    setTimers(std::make_unique<QtOneShotTimer>(), std::make_unique<QtOneShotTimer>());
}

PrimkeImportVM::~PrimkeImportVM() = default;

void PrimkeImportVM::dispose()
{
    if (m_docsDebounce)
        m_docsDebounce->stop();
    if (m_supplierDebounce)
        m_supplierDebounce->stop();
    SafeChangeNotifier::dispose();
}

void PrimkeImportVM::setTimers(std::unique_ptr<OneShotTimer> docs, std::unique_ptr<OneShotTimer> suppliers)
{
    m_docsDebounce = std::move(docs);
    m_supplierDebounce = std::move(suppliers);
    m_docsDebounce->onTimeout([this] { tesmor::fireAndForget(loadDocs(true), "primke: docs search"); });
    m_supplierDebounce->onTimeout([this] {
        if (gone())
            return;
        m_filteredSuppliers = primke::applySupplierFilter(m_allSuppliers, m_supplierSearch, m_supplierSummary);
        safeNotify();
    });
}

void PrimkeImportVM::init() { tesmor::fireAndForget(refreshAllWithCache(false), "primke: first load"); }

qint64 PrimkeImportVM::docsPageCount() const { return primke::pageCount(m_docsTotal); }

bool PrimkeImportVM::docsHasNext() const { return m_docsPage < docsPageCount(); }

QString PrimkeImportVM::overlayMessage() const
{
    if (m_uploadProgress)
        return QStringLiteral("Upload na server…");
    return m_prepText.value_or(QStringLiteral("Pripremam…"));
}

std::optional<double> PrimkeImportVM::overlayProgress() const
{
    return m_uploadProgress ? m_uploadProgress : m_prepProgress;
}

void PrimkeImportVM::clearError()
{
    m_error.reset();
    safeNotify();
}

void PrimkeImportVM::setPrep(int percent, const QString &text)
{
    if (gone())
        return;
    m_prepProgress = std::clamp(percent, 0, 100) / 100.0;
    m_prepText = text;
    safeNotify();
}

// ---------------------------------------------------------------- summary

void PrimkeImportVM::applySummary(const Json &entry, const QString &q)
{
    const Json &suppliers = !at(entry, "allSuppliers").is_null() ? at(entry, "allSuppliers") : at(entry, "suppliers");
    auto imports = primke::objectList<PrimkeImport>(at(entry, "imports"), "imports", &PrimkeImport::fromJson);
    auto all = primke::objectList<PrimkeSupplier>(suppliers, "allSuppliers", &PrimkeSupplier::fromJson);
    const Json &statsJson = at(entry, "stats");
    if (!statsJson.is_null() && !statsJson.is_object())
        primke::badShape("stats");
    std::optional<PrimkeStats> stats;
    if (statsJson.is_object())
        stats = PrimkeStats::fromJson(statsJson);
    auto summary =
        primke::objectList<SupplierSummary>(at(entry, "supplierSummary"), "supplierSummary", &SupplierSummary::fromJson);
    m_error.reset();
    m_imports = std::move(imports);
    m_stats = stats;
    m_supplierSummary = std::move(summary);
    m_allSuppliers = std::move(all);
    m_filteredSuppliers = primke::applySupplierFilter(m_allSuppliers, q, m_supplierSummary);
}

QCoro::Task<void> PrimkeImportVM::refreshAllWithCache(bool force)
{
    QPointer<PrimkeImportVM> self(this);
    const auto alive = [self] { return self && !self->isDisposed(); };
    const QString q = tesmor::trim(m_supplierSearch);
    const QString key = primke::summaryKey(q);
    std::shared_ptr<SalesCacheManager> cache = m_cache;
    PrimkeApi &api = m_api;

    std::optional<Json> cached = co_await cache->load(key);
    // A screen closed meanwhile asks nothing more: its API may be going too.
    if (!alive())
        co_return;
    if (cached) {
        try {
            self->applySummary(*cached, q);
        } catch (const std::exception &e) {
            qDebug().noquote() << QStringLiteral("[PRIMKE CACHE] summary parse error: ") + errorText(e);
        }
        self->safeNotify();
    }
    std::optional<QString> cachedFp;
    if (cached && find(*cached, "serverFingerprint") && !at(*cached, "serverFingerprint").is_null())
        cachedFp = text(at(*cached, "serverFingerprint"));

    std::optional<QString> fp;
    bool metaFailed = false;
    try {
        fp = (co_await api.fetchMeta()).fingerprint;
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("[PRIMKE META] summary meta error: ") + errorText(e);
        metaFailed = true;
    }
    if (!alive())
        co_return;
    if (metaFailed && cached) {
        // The cached summary stays; the documents still show their cached page.
        if (alive())
            co_await self->loadDocs(true);
        co_return;
    }
    if (cached && fp && cachedFp == fp) {
        if (alive())
            co_await self->loadDocs(true);
        co_return;
    }
    if (!alive())
        co_return;
    if (force)
        m_loading = true;
    m_error.reset();
    safeNotify();
    try {
        auto imports = co_await api.fetchImports();
        auto suppliers = co_await api.fetchSuppliers();
        auto stats = co_await api.fetchStats();
        auto summary = co_await api.fetchSuppliersSummary();
        if (alive()) {
            self->m_imports = imports;
            self->m_stats = stats;
            self->m_supplierSummary = summary;
            self->m_allSuppliers = suppliers;
            self->m_filteredSuppliers = primke::applySupplierFilter(suppliers, q, summary);
            self->safeNotify();
            Json entry = Json::object();
            entry["savedAtUtc"] = s(utcNowIso());
            entry["serverFingerprint"] = fp ? Json(s(*fp)) : Json();
            entry["imports"] = listJson(imports);
            entry["allSuppliers"] = listJson(suppliers);
            entry["stats"] = stats.toJson();
            entry["supplierSummary"] = listJson(summary);
            co_await cache->save(key, std::move(entry));
            if (alive())
                co_await self->loadDocs(true);
        }
    } catch (const std::exception &e) {
        if (alive())
            self->m_error = errorText(e);
    }
    if (alive()) {
        if (force)
            self->m_loading = false;
        self->safeNotify();
    }
}

// ---------------------------------------------------------------- documents

QCoro::Task<void> PrimkeImportVM::loadDocs(bool resetPage)
{
    if (m_docsLoading) {
        // Paging and refresh are disabled meanwhile; a search typed during the
        // load must not leave the old search's rows under the new text.
        if (resetPage)
            m_docsSearchPending = true;
        co_return;
    }
    QPointer<PrimkeImportVM> self(this);
    const auto alive = [self] { return self && !self->isDisposed(); };
    std::shared_ptr<SalesCacheManager> cache = m_cache;
    PrimkeApi &api = m_api;
    if (resetPage)
        m_docsPage = 1;
    const qint64 page = m_docsPage;
    const QString q = primke::normQ(m_docsSearch);
    const QString key = primke::docsKey(page, q);
    const quint64 generation = ++m_docsGeneration;
    const auto current = [self, generation, alive] { return alive() && self->m_docsGeneration == generation; };

    std::optional<Json> cached = co_await cache->load(key);
    if (!alive())
        co_return;
    if (cached && current()) {
        try {
            auto items = primke::objectList<PrimkaDocRow>(at(*cached, "items"), "items", &PrimkaDocRow::fromJson);
            self->m_docs = std::move(items);
            self->m_docsTotal = primke::asInt(at(*cached, "total"));
            self->m_docsError.reset();
        } catch (const std::exception &e) {
            qDebug().noquote() << QStringLiteral("[PRIMKE CACHE] docs parse error: ") + errorText(e);
        }
    }
    if (!alive())
        co_return;
    m_docsLoading = true;
    m_docsError.reset();
    safeNotify();
    std::optional<QString> cachedFp;
    if (cached && find(*cached, "serverFingerprint") && !at(*cached, "serverFingerprint").is_null())
        cachedFp = text(at(*cached, "serverFingerprint"));

    bool fetch = true;
    std::optional<QString> fp;
    try {
        fp = (co_await api.fetchMeta()).fingerprint;
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("[PRIMKE META] docs meta error: ") + errorText(e);
        if (cached)
            fetch = false;
    }
    if (fetch && cached && fp && cachedFp == fp) {
        qDebug().noquote() << QStringLiteral("[PRIMKE CACHE] ✅ DOCS HIT (fp match) – skip fetch");
        fetch = false;
    }
    if (fetch && alive()) {
        try {
            const PagedPrimkeDocs result = co_await api.fetchDocs(page, q);
            if (current()) {
                self->m_docs = result.items;
                self->m_docsTotal = result.total;
                self->safeNotify();
                Json entry = Json::object();
                entry["savedAtUtc"] = s(utcNowIso());
                entry["serverFingerprint"] = fp ? Json(s(*fp)) : Json();
                entry["q"] = s(q);
                entry["page"] = page;
                entry["pageSize"] = primke::kDocsPageSize;
                entry["total"] = result.total;
                entry["items"] = listJson(result.items);
                co_await cache->save(key, std::move(entry));
            }
        } catch (const std::exception &e) {
            if (current())
                self->m_docsError = errorText(e);
        }
    }
    if (!alive() || m_docsGeneration != generation)
        co_return;
    m_docsLoading = false;
    safeNotify();
    if (m_docsSearchPending) {
        m_docsSearchPending = false;
        co_await loadDocs(true);
    }
}

void PrimkeImportVM::previousPage()
{
    --m_docsPage;
    tesmor::fireAndForget(loadDocs(false), "primke: previous page");
}

void PrimkeImportVM::nextPage()
{
    ++m_docsPage;
    tesmor::fireAndForget(loadDocs(false), "primke: next page");
}

void PrimkeImportVM::onDocsSearchChanged(const QString &text)
{
    m_docsSearch = text;
    m_docsDebounce->stop();
    m_docsDebounce->start(300);
}

void PrimkeImportVM::onSupplierSearchChanged(const QString &text)
{
    m_supplierSearch = text;
    if (m_uploading)
        return;
    m_supplierDebounce->stop();
    m_supplierDebounce->start(120);
}

// ---------------------------------------------------------------- imports

void PrimkeImportVM::dragEntered()
{
    m_dragging = true;
    m_dragText = QStringLiteral("Pusti za upload…");
    safeNotify();
}

void PrimkeImportVM::dragLeft()
{
    m_dragging = false;
    m_dragText.reset();
    safeNotify();
}

void PrimkeImportVM::dropped(const QStringList &paths)
{
    m_dragging = false;
    m_dragText.reset();
    safeNotify();
    QStringList kept;
    for (const QString &p : paths)
        if (!p.isEmpty())
            kept << p;
    tesmor::fireAndForget(uploadDroppedPaths(kept), "primke: dropped files");
}

QCoro::Task<void> PrimkeImportVM::upload()
{
    QPointer<PrimkeImportVM> self(this);
    const QString folder = tesmor::trim(m_prefs.getString(kPrimkeFolderKey).value_or(QString()));
    const QStringList files = co_await m_ui.pickFiles(folder);
    for (const QString &path : files) {
        if (!self || self->isDisposed())
            co_return;
        co_await self->uploadOne(QFileInfo(path).fileName(), path);
    }
}

QCoro::Task<void> PrimkeImportVM::quickImportFromDefault()
{
    if (m_loading || m_uploading)
        co_return;
    QPointer<PrimkeImportVM> self(this);
    PrimkeImportUi &ui = m_ui;
    const QString folder = tesmor::trim(m_prefs.getString(kPrimkeFolderKey).value_or(QString()));
    const QString name = tesmor::trim(m_prefs.getString(kPrimkeFileKey).value_or(QString()));
    if (folder.isEmpty()) {
        co_await ui.info(QStringLiteral("Nema foldera"),
                         QStringLiteral("Nije odabran folder za uvoz primki. Postavi u Postavkama."),
                         PrimkeImportUi::Notice::warning);
        co_return;
    }
    if (name.isEmpty()) {
        co_await ui.info(QStringLiteral("Nema naziva datoteke"),
                         QStringLiteral("Nije upisan naziv datoteke za uvoz primki. Postavi u Postavkama."),
                         PrimkeImportUi::Notice::warning);
        co_return;
    }
    const QString path = QDir(folder).filePath(name);
    if (!QFileInfo(path).isFile()) {
        co_await ui.info(QStringLiteral("Datoteka nije pronađena"), QStringLiteral("Ne postoji datoteka:\n") + path,
                         PrimkeImportUi::Notice::destructive);
        co_return;
    }
    const bool ok = co_await ui.confirm(QStringLiteral("Potvrda uvoza"),
                                        QStringLiteral("Učitat ću datoteku:\n") + name + QStringLiteral("\n\nFolder:\n") +
                                            folder,
                                        QStringLiteral("Uvezi"));
    if (!ok || !self || self->isDisposed())
        co_return;
    co_await self->uploadOne(QFileInfo(path).fileName(), path);
}

QCoro::Task<void> PrimkeImportVM::uploadDroppedPaths(QStringList paths)
{
    if (paths.isEmpty())
        co_return;
    QStringList kept;
    for (const QString &p : paths) {
        const QString ext = QFileInfo(p).suffix().toLower();
        if (ext == u"xls" || ext == u"xlsx" || ext == u"csv")
            kept << p;
    }
    if (kept.isEmpty()) {
        if (!gone()) {
            m_error = QStringLiteral("Podržane su samo datoteke: .xlsx, .csv, .xls (Windows).");
            safeNotify();
        }
        co_return;
    }
    QPointer<PrimkeImportVM> self(this);
    for (const QString &path : kept) {
        co_await self->uploadOne(QFileInfo(path).fileName(), path);
        if (!self || self->isDisposed())
            co_return;
    }
}

QCoro::Task<QString> PrimkeImportVM::resolvePath(QString path, std::shared_ptr<void> &keepAlive)
{
    QPointer<PrimkeImportVM> self(this);
    if (QFileInfo(path).suffix().toLower() == u"xls") {
        setPrep(10, QStringLiteral("Kopiram XLS u privremenu lokaciju…"));
        // The copy and its workbook live in a private folder that goes with
        // the import, never beside the user's file or in the shared /tmp.
        const QString copyName = QStringLiteral("primke_%1_%2")
                                     .arg(QDateTime::currentMSecsSinceEpoch())
                                     .arg(QFileInfo(path).fileName());
        auto log = [](const QString &line) { qDebug().noquote() << QStringLiteral("[XLS->XLSX] ") + line; };
        auto progress = [self](int percent, const QString &text, ConversionStatus) {
            if (self)
                self->setPrep(percent, text.isEmpty() ? QStringLiteral("Excel konvertira…") : text);
        };
        auto book = std::make_shared<imports::PrivateWorkbook>(
            co_await imports::convertInPrivateFolder(path, copyName, log, progress));
        keepAlive = book;
        if (self)
            self->setPrep(92, QStringLiteral("Čitam XLSX…"));
        if (!QFileInfo(book->xlsxPath).isFile())
            throw PrimkeError(QStringLiteral("Konvertirana datoteka ne postoji."));
        co_return QString(book->xlsxPath);
    }
    setPrep(20, QStringLiteral("Čitam datoteku…"));
    if (!QFileInfo(path).isFile())
        throw PrimkeError(QStringLiteral("Datoteka ne postoji."));
    co_return QString(path);
}

QCoro::Task<void> PrimkeImportVM::uploadOne(QString name, QString path)
{
    if (m_uploading)
        co_return;
    QPointer<PrimkeImportVM> self(this);
    const auto alive = [self] { return self && !self->isDisposed(); };
    std::shared_ptr<SalesCacheManager> cache = m_cache;
    PrimkeApi &api = m_api;
    PrimkeImportUi &ui = m_ui;
    m_uploading = true;
    m_error.reset();
    m_uploadProgress.reset();
    m_prepProgress = 0;
    m_prepText = QStringLiteral("Učitavam datoteku…");
    safeNotify();
    try {
        std::shared_ptr<void> workbook; // the private folder of a converted .xls
        const QString readPath = co_await resolvePath(path, workbook);
        const FileBytes file = co_await readInWorker(readPath);
        if (file.bytes.isEmpty())
            throw PrimkeError(QStringLiteral("Datoteka je prazna."));
        std::vector<PrimkaLineRow> rows = co_await PrimkeFileParserIsolate::parse(file.bytes, name);
        workbook.reset();
        if (rows.empty())
            throw PrimkeError(QStringLiteral("Nema valjanih redova (format nije prepoznat ili datoteka prazna)."));
        if (alive()) {
            self->m_uploadProgress = 0;
            self->m_prepText = QStringLiteral("Upload na server…");
            self->safeNotify();
        }
        auto onProgress = [self](double f) {
            if (!self || self->isDisposed())
                return;
            // Only whole multiples of 5 % are shown, so the overlay moves in calm steps.
            if (int(std::trunc(f * 100.0)) % 5 == 0) {
                self->m_uploadProgress = f;
                self->safeNotify();
            }
        };
        const PrimkeUploadResult result =
            co_await api.uploadPrimkeBatched(file.digest, name, onProgress, std::move(rows));
        co_await cache->clearByPrefix(QStringLiteral("primke"));
        if (alive())
            co_await self->refreshAllWithCache(true);
        if (alive()) {
            QString msg = QStringLiteral("Uspješno učitano: ") + primke::hrInt(result.processed) +
                          QStringLiteral(" linija");
            if (result.minDate && result.maxDate)
                msg += QStringLiteral(" (") + primke::hrDate(result.minDate) + QStringLiteral(" – ") +
                       primke::hrDate(result.maxDate) + u')';
            ui.snack(msg, true, 3000);
        }
    } catch (const std::exception &e) {
        const QString text = errorText(e);
        qDebug().noquote() << QStringLiteral("PRIMKE UPLOAD ERROR: ") + text;
        if (alive()) {
            self->m_error = QStringLiteral("Greška pri učitavanju: ") + text;
            ui.snack(QStringLiteral("Greška: ") + text, false, 6000);
        }
    }
    if (alive()) {
        self->m_uploading = false;
        self->m_uploadProgress.reset();
        self->safeNotify();
    }
}

QCoro::Task<void> PrimkeImportVM::deleteYear(qint64 importId)
{
    QPointer<PrimkeImportVM> self(this);
    std::shared_ptr<SalesCacheManager> cache = m_cache;
    PrimkeApi &api = m_api;
    try {
        std::optional<int> year;
        for (const auto &imp : m_imports)
            if (imp.id == importId)
                year = primke::yearFromImport(imp);
        if (!year)
            throw PrimkeError(QStringLiteral("Ne mogu odrediti godinu za import."));
        co_await api.deleteYear(*year);
        co_await cache->clearByPrefix(QStringLiteral("primke"));
        if (self && !self->isDisposed())
            co_await self->refreshAllWithCache(true);
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("PRIMKE YEAR DELETE ERROR: ") + errorText(e);
    }
}
