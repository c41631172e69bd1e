#pragma once
#include "core/api/state/safe_change_notifier.h"
#include "features/primke/models/primke_models.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class OneShotTimer;
class PrimkeApi;
class Preferences;
class SalesCacheManager;

// What the receipts screen asks of the user; the screen answers with its
// dialogs, tests with canned answers.
class PrimkeImportUi
{
public:
    enum class Notice { warning, destructive };
    virtual ~PrimkeImportUi() = default;
    // The chosen files (full paths, in the chooser's order); empty when cancelled.
    virtual QCoro::Task<QStringList> pickFiles(QString startFolder) = 0;
    virtual QCoro::Task<void> info(QString title, QString text, Notice type) = 0;
    // True only for an explicit confirmation.
    virtual QCoro::Task<bool> confirm(QString title, QString text, QString confirmLabel) = 0;
    virtual void snack(QString text, bool success, int durationMs) = 0;
};

// The state of the goods-receipts screen: imports of receipt files, the
// summary (imports, suppliers, totals) and one page of documents, both kept in
// the analysis cache and refetched only when the server's fingerprint moved.
// "The screen is gone" is dispose(): running work then ends without touching
// the state.
class PrimkeImportVM : public SafeChangeNotifier
{
    Q_OBJECT
public:
    // `cache` null: the shared cache folder.
    PrimkeImportVM(PrimkeApi &api, Preferences &prefs, PrimkeImportUi &ui,
                   std::shared_ptr<SalesCacheManager> cache = nullptr, QObject *parent = nullptr);
    ~PrimkeImportVM() override;
    void dispose() override;

    // The search delays (300 ms documents, 120 ms suppliers); tests move them by hand.
    void setTimers(std::unique_ptr<OneShotTimer> docs, std::unique_ptr<OneShotTimer> suppliers);

    // The first, unforced summary load.
    void init();

    // ---- state
    bool loading() const { return m_loading; }
    bool uploading() const { return m_uploading; }
    bool busy() const { return m_loading || m_uploading; }
    std::optional<double> uploadProgress() const { return m_uploadProgress; }
    const std::optional<QString> &error() const { return m_error; }
    const std::vector<PrimkeSupplier> &allSuppliers() const { return m_allSuppliers; }
    const std::vector<PrimkeSupplier> &filteredSuppliers() const { return m_filteredSuppliers; }
    const std::vector<PrimkeImport> &imports() const { return m_imports; }
    const std::optional<PrimkeStats> &stats() const { return m_stats; }
    const std::vector<SupplierSummary> &supplierSummary() const { return m_supplierSummary; }
    bool docsLoading() const { return m_docsLoading; }
    const std::optional<QString> &docsError() const { return m_docsError; }
    const std::vector<PrimkaDocRow> &docs() const { return m_docs; }
    qint64 docsPage() const { return m_docsPage; }
    qint64 docsTotal() const { return m_docsTotal; }
    qint64 docsPageCount() const;
    bool docsHasNext() const;
    const QString &docsSearch() const { return m_docsSearch; }
    const QString &supplierSearch() const { return m_supplierSearch; }
    bool dragging() const { return m_dragging; }
    const std::optional<QString> &dragText() const { return m_dragText; }
    std::optional<double> prepProgress() const { return m_prepProgress; }
    const std::optional<QString> &prepText() const { return m_prepText; }
    // The overlay's message and progress while importing.
    QString overlayMessage() const;
    std::optional<double> overlayProgress() const;

    // ---- operations
    QCoro::Task<void> refreshAllWithCache(bool force);
    QCoro::Task<void> loadDocs(bool resetPage);
    QCoro::Task<void> upload();
    QCoro::Task<void> quickImportFromDefault();
    QCoro::Task<void> uploadDroppedPaths(QStringList paths);
    QCoro::Task<void> uploadOne(QString name, QString path);
    // The year of the import with that id; failures go to the debug console only.
    QCoro::Task<void> deleteYear(qint64 importId);
    void previousPage();
    void nextPage();
    void clearError();

    // Every change of a search field (a move of the cursor too).
    void onDocsSearchChanged(const QString &text);
    void onSupplierSearchChanged(const QString &text);

    void dragEntered();
    void dragLeft();
    void dropped(const QStringList &paths);

private:
    bool gone() const { return isDisposed(); }
    void setPrep(int percent, const QString &text);
    void applySummary(const Json &entry, const QString &q);
    // The file to read: the picked one, or for a legacy .xls the workbook
    // converted in a private folder that `keepAlive` holds.
    QCoro::Task<QString> resolvePath(QString path, std::shared_ptr<void> &keepAlive);

    PrimkeApi &m_api;
    Preferences &m_prefs;
    PrimkeImportUi &m_ui;
    std::shared_ptr<SalesCacheManager> m_cache;
    std::unique_ptr<OneShotTimer> m_docsDebounce;
    std::unique_ptr<OneShotTimer> m_supplierDebounce;

    bool m_loading = false;
    bool m_uploading = false;
    std::optional<double> m_uploadProgress;
    std::optional<QString> m_error;
    std::vector<PrimkeSupplier> m_allSuppliers;
    std::vector<PrimkeSupplier> m_filteredSuppliers;
    std::vector<PrimkeImport> m_imports;
    std::optional<PrimkeStats> m_stats;
    std::vector<SupplierSummary> m_supplierSummary;
    QString m_docsSearch;
    bool m_docsLoading = false;
    std::optional<QString> m_docsError;
    std::vector<PrimkaDocRow> m_docs;
    qint64 m_docsPage = 1;
    qint64 m_docsTotal = 0;
    QString m_supplierSearch;
    bool m_dragging = false;
    std::optional<QString> m_dragText;
    std::optional<double> m_prepProgress;
    std::optional<QString> m_prepText;

    // A search that arrived while a page loaded runs when that load ends.
    bool m_docsSearchPending = false;
    quint64 m_docsGeneration = 0;
};
