#pragma once
// All state of the daily sales screen and every operation that changes it:
// an 800-day window of server data, the entry form of the selected day, the
// report of the chosen period, and reloads driven by the change feed.
#include "core/api/state/safe_change_notifier.h"
#include "core/api/state/vm_operations.h"
#include "core/daily_sales/daily_sales_api.h"
#include "features/daily_sales/models/daily_sales_form.h"
#include "core/daily_sales/daily_sales_record.h"
#include "features/daily_sales/models/period_stats.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTemporaryDir;
class CdcRealtimeClient;
struct CdcChange;

class DailySalesVM : public SafeChangeNotifier
{
    Q_OBJECT
public:
    // The screen's dialogs, supplied by the screen so that this class needs no widget.
    // Asks a question; true only when the user confirms.
    using ConfirmFn = std::function<QCoro::Task<bool>(QString title, QString text, QString cancelLabel,
                                                      QString confirmLabel)>;
    // Opens the date picker; none when dismissed.
    using DatePickerFn =
        std::function<QCoro::Task<std::optional<QDate>>(QDate firstDate, QDate initialDate, QDate lastDate)>;

    explicit DailySalesVM(DailySalesApi &api, QObject *parent = nullptr);
    ~DailySalesVM() override;

    // ---- State read by the screens.
    DailySalesApi &api() const { return m_api; }
    bool loading() const { return m_loading; }
    // Whether a full load ever came through: before, the screen has no day
    // and no figure to show.
    bool loaded() const { return m_loaded; }
    bool busy() const { return m_ops.busy(); }
    const std::optional<QString> &error() const { return m_ops.error(); }
    DailySalesTab tab() const { return m_tab; }
    QDateTime selectedDate() const { return m_selectedDate; }
    const std::optional<DailySalesRecord> &record() const { return m_record; }
    SaveState saveState() const { return m_saveState; }
    const DailySalesForm &form() const { return m_form; }
    // Whether leaving would lose typed takings: an amount of the entry form
    // differs from the day as loaded or saved (a save under way holds them).
    bool hasUnsavedWork() const;
    Visitors visitors() const { return m_visitors; }
    QString recipientText() const { return m_recipientText; } // the new-recipient field
    const QStringList &recipients() const { return m_recipients; }
    ReportPeriod reportPeriod() const { return m_reportPeriod; }
    QString selectedMonth() const { return m_selectedMonth; }
    int selectedYear() const { return m_selectedYear; }
    EmployeeFilter employeeFilter() const { return m_employeeFilter; }
    DataSource dataSource() const { return m_dataSource; }
    const QList<DailySalesRecord> &records() const { return m_records; }
    const QMap<QString, QmrDay> &qmrByDate() const { return m_qmrByDate; }
    const QMap<QString, QmrDay> &wholesaleByDate() const { return m_wholesaleByDate; }
    const DailyTotals &dailyTotals() const { return m_dailyTotals; }
    const ShiftTotals &formTotals() const { return m_formTotals; }
    const PeriodStats &periodStats() const { return m_periodStats; }
    const QStringList &availableMonths() const { return m_availableMonths; }
    const QList<int> &availableYears() const { return m_availableYears; }

    // The date key of selectedDate ("yyyy-MM-dd").
    QString dateKey() const;

    // ---- Operations.
    QCoro::Task<void> init();
    QCoro::Task<void> refresh(bool initial = false);
    void setTab(DailySalesTab newTab);
    // Moves to another day without loading it (the data tools follow with a refresh).
    void setSelectedDate(const QDateTime &date) { m_selectedDate = date; }
    QCoro::Task<void> pickDate(DatePickerFn picker);
    QCoro::Task<void> nextDay();
    QCoro::Task<void> prevDay();
    void onChangeDraft(Employee employee, SalesType salesType, const tesmor::TypedAmount &typed);
    void onCommitValue(Employee employee, SalesType salesType, const tesmor::TypedAmount &typed);
    QCoro::Task<void> saveCurrent();
    // The save alone, without the pause that shows "Spremljeno": true when stored.
    QCoro::Task<bool> storeCurrent();
    // True once the server has taken the report. A second press while it
    // runs sends nothing: the card's button stays inert until it ends.
    QCoro::Task<bool> sendEmailReport();
    // When the report a press would send now (the same day, the same
    // takings and visitors, the same recipients) already went out from this
    // screen; none when it did not. A second press after the first ended is
    // then asked about rather than mailed again.
    std::optional<QDateTime> sameReportSentAt() const;

    void setReportPeriod(ReportPeriod p);
    void setDataSource(DataSource s);
    void setEmployeeFilter(EmployeeFilter f);
    void setSelectedMonth(const QString &month);
    void setSelectedYear(int year);
    // The report's recipients are a shared setting the server lets only an
    // administrator or a manager change: for others the card lists them
    // without offering an add or a removal.
    bool mayEditRecipients() const { return m_mayEditRecipients; }
    void setMayEditRecipients(bool may);
    // The new-recipient field's text; no notification (the field shows it already).
    void setRecipientText(const QString &text) { m_recipientText = text; }
    QCoro::Task<void> addRecipient();
    QCoro::Task<void> removeRecipient(QString email);
    QCoro::Task<void> incVisitor(VisitorPart part);
    QCoro::Task<void> decVisitor(VisitorPart part);
    QCoro::Task<void> resetVisitors(ConfirmFn confirm);
    void dispose() override;

    // ---- Timing and clocks, adjustable by tests.
    using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;
    void setSaveIdleDelay(std::chrono::milliseconds d) { m_saveIdleDelay = d; }
    void setReloadThrottle(std::chrono::milliseconds d) { m_reloadThrottle = d; }
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    // The clock the realtime throttle measures with.
    void setMonotonicClock(MonotonicClock clock) { m_monotonic = std::move(clock); }
    // The loaded window's first and last day (invalid before the first load).
    QDate windowFrom() const { return m_windowFrom; }
    QDate windowTo() const { return m_windowTo; }

    // ---- Internals, public so tests can reach them.
    bool _stale() const { return m_stale; }
    bool _reloadInFlight() const { return m_reloadInFlight; }
    void _onChange(const CdcChange &change);
    void _onChange(const QString &topic, const QString &key);
    // The change-feed client while the feed runs (none before init and after dispose).
    CdcRealtimeClient *_realtime() const { return m_realtime; }
    // The feed's base URL: the server's base URL ending in "/public".
    static QString _realtimeBaseUrl(const QString &apiBaseUrl);
    void _scheduleReloadCurrentDay();
    QCoro::Task<void> _reloadCurrentDayFromServer();
    QCoro::Task<void> _reloadForDate();
    void _recomputeForSelectedDate();
    void _loadForm();
    ShiftTotals _calcShiftTotalsFromForm() const;
    ShiftTotals _calcShiftTotalsFromFormLoose() const;
    void _recomputePeriodStats();
    void _recomputeAvailableFilters();
    QCoro::Task<void> _mutateVisitors(VisitorPart part, qint64 delta);
    QCoro::Task<void> _changeRecipient(QString email, bool add);
    // Writes the one-day workbook into the private temporary folder; returns its path.
    QCoro::Task<QString> _buildDailySalesXlsxFile(DailySalesRecord record);
    // The private folder of the report workbooks (empty before the first report).
    QString _tempDirPath() const;
    // The record the report of the selected day is made from.
    DailySalesRecord _reportRecord() const;
    // The record a save writes: the form's amounts, the current visitors and time.
    DailySalesRecord _recordFromForm() const;

signals:
    // A realtime reload of the selected day ended (ok or not); for tests and diagnostics.
    void realtimeReloadFinished(bool ok);

private:
    // The steps of a full load; `current` tells whether this load is still the newest.
    QCoro::Task<void> loadEverything(std::function<bool()> current);
    // The visitors of the selected day.
    QCoro::Task<void> loadVisitors(std::function<bool()> current);
    void _startRealtime();
    void stopRealtime();
    QDateTime now() const { return m_now ? m_now() : QDateTime::currentDateTime(); }
    std::chrono::steady_clock::time_point monotonicNow() const
    {
        return m_monotonic ? m_monotonic() : std::chrono::steady_clock::now();
    }
    bool insideWindow(const QDate &d) const;
    void replaceRecordsOfDate(const QString &key, const QList<DailySalesRecord> &dayRecords);
    QString privateTempDir();

    DailySalesApi &m_api;
    bool m_loading = true;
    bool m_loaded = false;
    VmOperations m_ops{*this};
    DailySalesTab m_tab = DailySalesTab::unos;
    QDateTime m_selectedDate;
    std::optional<DailySalesRecord> m_record;
    SaveState m_saveState = SaveState::idle;
    DailySalesForm m_form = DailySalesForm::empty();
    bool m_errorIsCellRefusal = false; // the error shown is the form's refusal of a cell
    DailySalesForm m_loadedForm = DailySalesForm::empty(); // the day as loaded
    Visitors m_visitors;
    QString m_recipientText;
    bool m_mayEditRecipients = false;
    QStringList m_recipients;
    struct SentReport
    {
        DailySalesRecord record;
        QStringList to;
        QDateTime at;
    };
    std::optional<SentReport> m_lastSent;
    ReportPeriod m_reportPeriod = ReportPeriod::week;
    QString m_selectedMonth;
    int m_selectedYear = 0;
    EmployeeFilter m_employeeFilter = EmployeeFilter::all;
    DataSource m_dataSource = DataSource::combined;
    QList<DailySalesRecord> m_records;
    QMap<QString, QmrDay> m_qmrByDate;
    QMap<QString, QmrDay> m_wholesaleByDate;
    DailyTotals m_dailyTotals;
    ShiftTotals m_formTotals;
    PeriodStats m_periodStats;
    QStringList m_availableMonths;
    QList<int> m_availableYears;
    bool m_stale = false;
    bool m_reloadInFlight = false;
    // The kinds of load of m_ops: a full load and a day load each drop only
    // the answers of their own kind that a newer one superseded.
    enum LoadKind { fullLoad, dayLoad };

    std::chrono::milliseconds m_saveIdleDelay{2000};
    std::chrono::milliseconds m_reloadThrottle{800};
    std::function<QDateTime()> m_now;
    MonotonicClock m_monotonic;
    std::optional<std::chrono::steady_clock::time_point> m_lastReloadAt; // none: the epoch
    QDate m_windowFrom;
    QDate m_windowTo;
    std::unique_ptr<QTemporaryDir> m_tempDir;
    CdcRealtimeClient *m_realtime = nullptr; // owned; disposed and deleted by stopRealtime()
    QMetaObject::Connection m_realtimeSub;
};
