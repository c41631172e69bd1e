#pragma once
// All state of the daily sales screen and every operation that changes it:
// an 800-day window of server data, the entry form of the selected day, the
// report of the chosen period, and reloads driven by the change feed.
#include "core/api/state/safe_change_notifier.h"
#include "features/daily_sales/data/daily_sales_api.h"
#include "features/daily_sales/models/daily_sales_form.h"
#include "features/daily_sales/models/daily_sales_record.h"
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
    DailySalesApi &api;
    bool loading = true;
    bool busy = false;
    std::optional<QString> error;
    DailySalesTab tab = DailySalesTab::unos;
    QDateTime selectedDate;
    std::optional<DailySalesRecord> record;
    SaveState saveState = SaveState::idle;
    DailySalesForm form = DailySalesForm::empty();
    Visitors visitors;
    QString recipientText; // the new-recipient field
    QStringList recipients;
    ReportPeriod reportPeriod = ReportPeriod::week;
    QString selectedMonth;
    int selectedYear = 0;
    EmployeeFilter employeeFilter = EmployeeFilter::all;
    DataSource dataSource = DataSource::combined;
    QList<DailySalesRecord> records;
    QMap<QString, QmrDay> qmrByDate;
    QMap<QString, QmrDay> wholesaleByDate;
    DailyTotals dailyTotals;
    ShiftTotals formTotals;
    PeriodStats periodStats;
    QStringList availableMonths;
    QList<int> availableYears;

    // The date key of selectedDate ("yyyy-MM-dd").
    QString dateKey() const;

    // ---- Operations.
    QCoro::Task<void> init();
    QCoro::Task<void> refresh(bool initial = false);
    void setTab(DailySalesTab newTab);
    QCoro::Task<void> pickDate(DatePickerFn picker);
    QCoro::Task<void> nextDay();
    QCoro::Task<void> prevDay();
    void onChangeDraft(Employee employee, SalesType salesType, const QString &text);
    void onCommitValue(Employee employee, SalesType salesType, const QString &text);
    QCoro::Task<void> saveCurrent();
    QCoro::Task<void> sendEmailReport();

    void setReportPeriod(ReportPeriod p);
    void setDataSource(DataSource s);
    void setEmployeeFilter(EmployeeFilter f);
    void setSelectedMonth(const QString &month);
    void setSelectedYear(int year);
    // The new-recipient field's text; no notification (the field shows it already).
    void setRecipientText(const QString &text) { recipientText = text; }
    QCoro::Task<void> addRecipient();
    QCoro::Task<void> removeRecipient(QString email);
    QCoro::Task<void> incVisitor(VisitorPart part);
    QCoro::Task<void> decVisitor(VisitorPart part);
    QCoro::Task<void> resetVisitors(ConfirmFn confirm);
    void dispose() override;

    // ---- Timing and clock, adjustable by tests.
    void setSaveIdleDelay(std::chrono::milliseconds d) { m_saveIdleDelay = d; }
    void setReloadThrottle(std::chrono::milliseconds d) { m_reloadThrottle = d; }
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    // The loaded window's first and last day (invalid before the first load).
    QDate windowFrom() const { return m_windowFrom; }
    QDate windowTo() const { return m_windowTo; }

    // ---- Internals, public so tests can reach them.
    bool _stale = false;
    bool _reloadInFlight = false;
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
    void _startRealtime();
    void stopRealtime();
    QDateTime now() const { return m_now ? m_now() : QDateTime::currentDateTime(); }
    bool insideWindow(const QDate &d) const;
    void replaceRecordsOfDate(const QString &key, const QList<DailySalesRecord> &dayRecords);
    QString privateTempDir();

    std::chrono::milliseconds m_saveIdleDelay{2000};
    std::chrono::milliseconds m_reloadThrottle{800};
    std::function<QDateTime()> m_now;
    std::optional<std::chrono::steady_clock::time_point> m_lastReloadAt; // none: the epoch
    QDate m_windowFrom;
    QDate m_windowTo;
    std::unique_ptr<QTemporaryDir> m_tempDir;
    CdcRealtimeClient *m_realtime = nullptr; // owned; disposed and deleted by stopRealtime()
    QMetaObject::Connection m_realtimeSub;
};
