#pragma once
#include "core/api/state/safe_change_notifier.h"
#include "core/api/state/vm_operations.h"
#include "core/imports/import_pipeline.h"
#include "features/primke/models/primke_cache_entries.h"
#include "features/primke/models/primke_models.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class OneShotTimer;
class PrimkeApi;
class Preferences;
class SalesCacheManager;

// The state of the goods-receipts screen: imports of receipt files (through
// the shared import flow), the summary (imports, suppliers, totals) and one
// page of documents, both kept in the analysis cache and refetched only when
// the server's fingerprint moved. "The screen is gone" is dispose(): running
// work then ends without touching the state.
class PrimkeImportVM : public SafeChangeNotifier, public imports::ProgressImportHost
{
    Q_OBJECT
public:
    // `cache` null: the shared cache folder.
    PrimkeImportVM(PrimkeApi &api, Preferences &prefs, std::shared_ptr<SalesCacheManager> cache = nullptr,
                   QObject *parent = nullptr);
    ~PrimkeImportVM() override;
    void dispose() override;

    // The search delays (300 ms documents, 120 ms suppliers); tests move them by hand.
    void setTimers(std::unique_ptr<OneShotTimer> docs, std::unique_ptr<OneShotTimer> suppliers);

    // The first, unforced summary load.
    void init();

    // ---- state
    bool loading() const { return m_ops.busy(); }
    bool busy() const { return loading() || uploading(); }
    const std::optional<QString> &error() const { return m_ops.error(); }
    const std::vector<PrimkeSupplier> &allSuppliers() const { return m_allSuppliers; }
    const std::vector<PrimkeSupplier> &filteredSuppliers() const { return m_filteredSuppliers; }
    const std::vector<PrimkeImport> &imports() const { return m_imports; }
    const std::optional<PrimkeStats> &stats() const { return m_stats; }
    const std::vector<SupplierSummary> &supplierSummary() const { return m_supplierSummary; }
    bool docsLoading() const { return m_docsOps.busy(); }
    const std::optional<QString> &docsError() const { return m_docsOps.error(); }
    const std::vector<PrimkaDocRow> &docs() const { return m_docs; }
    qint64 docsPage() const { return m_docsPage; }
    qint64 docsTotal() const { return m_docsTotal; }
    qint64 docsPageCount() const;
    bool docsHasNext() const;
    const QString &docsSearch() const { return m_docsSearch; }
    const QString &supplierSearch() const { return m_supplierSearch; }
    bool dragging() const { return m_dragging; }
    const std::optional<QString> &dragText() const { return m_dragText; }
    // The overlay's message and progress while importing.
    QString overlayMessage() const;
    std::optional<double> overlayProgress() const;

    // ---- operations
    QCoro::Task<void> refreshAllWithCache(bool force);
    QCoro::Task<void> loadDocs(bool resetPage);
    // The chooser (several files), the quick import, dropped files and the
    // deletion of an import's year (`deleteImport` with the import's id;
    // failures go to the debug console only).
    imports::ImportFlow &importFlow() const { return *m_importFlow; }
    void previousPage();
    void nextPage();
    void clearError();

    // Every change of a search field (a move of the cursor too).
    void onDocsSearchChanged(const QString &text);
    void onSupplierSearchChanged(const QString &text);

    void dragEntered();
    void dragLeft();
    void dropped(const QStringList &paths);

    // ---- the import flow's host
    bool importLoading() const override { return loading(); }
    void importSetError(const QString &text) override;
    void importDropError(const QString &text) override;
    // The summary holds no period and the imports come with it.
    void importShowPeriod(std::optional<QDate>, std::optional<QDate>) override {}
    QCoro::Task<void> importReload(imports::ImportEntry entry) override;
    QCoro::Task<void> importRefreshHistory() override;

private:
    bool gone() const { return isDisposed(); }
    void applySummary(const PrimkeSummaryCacheEntry &entry, const QString &q);
    imports::ImportConfig importConfig();
    void importChanged() override { safeNotify(); }
    void importBegan() override { m_ops.setError(std::nullopt); }

    PrimkeApi &m_api;
    std::shared_ptr<SalesCacheManager> m_cache;
    imports::ImportFlow *m_importFlow = nullptr;
    std::unique_ptr<OneShotTimer> m_docsDebounce;
    std::unique_ptr<OneShotTimer> m_supplierDebounce;

    // The summary's loads (and the import's error) and the documents' loads:
    // one busy state and error each; only the newest load of each applies.
    VmOperations m_ops{*this};
    VmOperations m_docsOps{*this};
    std::vector<PrimkeSupplier> m_allSuppliers;
    std::vector<PrimkeSupplier> m_filteredSuppliers;
    std::vector<PrimkeImport> m_imports;
    // The year of every import a list showed: a year tile built from one
    // list is still deleted by its year after a reload replaced the list.
    std::map<qint64, int> m_yearOfImport;
    void setImports(std::vector<PrimkeImport> imports);
    std::optional<PrimkeStats> m_stats;
    std::vector<SupplierSummary> m_supplierSummary;
    QString m_docsSearch;
    std::vector<PrimkaDocRow> m_docs;
    qint64 m_docsPage = 1;
    qint64 m_docsTotal = 0;
    QString m_supplierSearch;
    bool m_dragging = false;
    std::optional<QString> m_dragText;

    // A search that arrived while a page loaded runs when that load ends.
    bool m_docsSearchPending = false;
};
