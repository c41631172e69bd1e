#pragma once
// The settings hub's summaries: the report schedule and the order recipients
// from the server, the mail, service-PDF and offer-PDF preferences, and the
// import files' folders and names, which the hub also edits.
#include "core/api/state/safe_change_notifier.h"
#include "core/api/state/vm_operations.h"
#include "utils/one_shot_timer.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class Preferences;
class SalesApi;
class StockApi;

// The PDF preferences the hub shows and never writes; their keys belong to
// the screens that write them and come in from the screen table.
struct PdfSummaryKeys
{
    QString serviceFolder;
    QString servicePrefix;
    QString serviceDefaultPrefix;
    QString offerFolder;
};

class SettingsHubVM : public SafeChangeNotifier
{
    Q_OBJECT
public:
    using TimerFactory = std::function<std::unique_ptr<OneShotTimer>()>;
    static constexpr int kNameSaveDelayMs = 350;

    SettingsHubVM(SalesApi &sales, StockApi &stock, Preferences &prefs, PdfSummaryKeys pdfKeys,
                  TimerFactory timers = {}, QObject *parent = nullptr);
    ~SettingsHubVM() override;
    // Writes the import-name saves still waiting, then stops notifying.
    void dispose() override;

    // Every loader, in the hub's order, without waiting for the server.
    void start();

    QCoro::Task<void> loadScheduleSummary();
    QCoro::Task<void> loadOrderRecipientsSummary();
    void loadOrderMailSettingsSummary();
    void loadPdfSummary();
    void loadPonudePdfSummary();
    void loadImportFoldersSummary();

    // ---- Report schedule
    bool scheduleLoading() const { return m_scheduleOps.busy() || !m_scheduleSettled; }
    std::optional<QString> scheduleError() const { return m_scheduleOps.error(); }
    std::optional<bool> scheduleActive() const { return m_scheduleActive; }
    QString scheduleName() const { return m_scheduleName; }
    QString scheduleDays() const { return m_scheduleDays; }
    QString scheduleTimes() const { return m_scheduleTimes; }
    int scheduleRecipientCount() const { return m_scheduleRecipients; }
    std::optional<QString> scheduleNextRun() const { return m_scheduleNextRun; }
    QString navSubLabel() const;
    QString nextRunLabelLocal() const;

    // ---- Order recipients and inquiry mail
    bool recipientsLoading() const { return m_recipientOps.busy() || !m_recipientsSettled; }
    std::optional<QString> recipientsError() const { return m_recipientOps.error(); }
    int recipientsCount() const { return m_recipientsCount; }
    int replyToCount() const { return m_replyToCount; }
    std::optional<QString> subjectTemplate() const { return m_subject; }
    QString mailNavSubLabel() const;

    // ---- PDF folders
    std::optional<QString> pdfFolder() const { return m_pdfFolder; }
    QString pdfPrefix() const { return m_pdfPrefix; }
    std::optional<QString> ponudePdfFolder() const { return m_ponudeFolder; }

    // ---- Import files
    enum class ImportKind { primke, sales, wholesale };
    bool importsLoading() const { return m_importsLoading; }
    std::optional<QString> importFolder(ImportKind k) const { return m_importFolder.value(k); }
    std::optional<QString> importFileName(ImportKind k) const { return m_importName.value(k); }
    // Typing in a name field: shown at once, stored 350 ms after the last
    // change of that field (a blank name removes the key).
    void importFileNameTyped(ImportKind k, const QString &text);
    // A chosen folder, stored trimmed; a blank choice changes nothing.
    void setImportFolder(ImportKind k, const QString &folder);
    // Writes every name save still waiting.
    void flushPendingNames();

private:
    void writeName(ImportKind k, const QString &trimmed);

    SalesApi &m_sales;
    StockApi &m_stock;
    Preferences &m_prefs;
    PdfSummaryKeys m_pdfKeys;
    TimerFactory m_timers;

    VmOperations m_scheduleOps{*this};
    VmOperations m_recipientOps{*this};
    bool m_scheduleSettled = false;
    std::optional<bool> m_scheduleActive;
    QString m_scheduleName;
    QString m_scheduleDays;
    QString m_scheduleTimes;
    int m_scheduleRecipients = 0;
    std::optional<QString> m_scheduleNextRun;

    bool m_recipientsSettled = false;
    int m_recipientsCount = 0;
    int m_replyToCount = 0;
    std::optional<QString> m_subject;

    std::optional<QString> m_pdfFolder;
    QString m_pdfPrefix;
    std::optional<QString> m_ponudeFolder;

    bool m_importsLoading = true;
    QHash<ImportKind, std::optional<QString>> m_importFolder;
    QHash<ImportKind, std::optional<QString>> m_importName;
    struct PendingName
    {
        std::unique_ptr<OneShotTimer> timer;
        std::optional<QString> text; // the trimmed text waiting to be written
    };
    QHash<ImportKind, std::shared_ptr<PendingName>> m_pending;
};
