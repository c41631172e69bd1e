#pragma once
// The daily-sales data tools: the workbook import, the wipe of the data on
// the server and the report of one day sent by e-mail.
#include "core/api/state/safe_change_notifier.h"
#include "core/api/state/vm_operations.h"
#include "features/settings/vm/daily_sales_workbook.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class DailySalesApi;

// The daily-sales view model as the report flow uses it: one of the page's
// own, released with the page.
class DailyReportSession
{
public:
    virtual ~DailyReportSession() = default;
    virtual void setSelectedDate(const QDate &date) = 0;
    // Loads the recipients and the day; reports through error().
    virtual QCoro::Task<void> refresh() = 0;
    virtual QStringList recipients() const = 0;
    virtual QCoro::Task<void> sendEmailReport() = 0;
    virtual std::optional<QString> error() const = 0;
};
using DailyReportSessionFactory = std::function<std::unique_ptr<DailyReportSession>()>;

enum class ToolNotice { success, warning, error };

// What the page asks the user, answered by its dialogs (and by tests).
struct DailyToolsUi
{
    // The chosen workbook's name and bytes; nothing when cancelled. May throw.
    std::function<QCoro::Task<std::optional<QPair<QString, QByteArray>>>()> pickWorkbook;
    std::function<QCoro::Task<std::optional<QDate>>()> pickReportDate;
    std::function<QCoro::Task<bool>(QDate, QStringList)> confirmReport;
    std::function<QCoro::Task<bool>()> confirmWipe;
    std::function<void(const QString &, ToolNotice)> notify;
};

class DailySalesToolsVM : public SafeChangeNotifier
{
    Q_OBJECT
public:
    DailySalesToolsVM(DailySalesApi &api, DailyReportSessionFactory sessions, DailyToolsUi ui,
                      QObject *parent = nullptr);

    // Import: pick, read off the UI thread, send the days one at a time, then
    // the visitor counts. Sends already started finish when the page closes.
    QCoro::Task<void> importFromXlsx();
    bool importing() const { return m_importing; }
    std::optional<QString> importResult() const { return m_importResult; }
    std::optional<QString> pickedFileName() const { return m_pickedName; }
    void setClock(daily_workbook::Clock now) { m_now = std::move(now); }

    // Wipe, after the typed confirmation.
    QCoro::Task<void> clearDailySalesData();
    bool clearing() const { return m_wipes.busy(); }
    bool includeQmr() const { return m_includeQmr; }
    void setIncludeQmr(bool on);
    std::optional<QString> clearResult() const { return m_clearResult; }
    QString wipeListLine() const;

    // Report of a picked day; a press while a flow runs starts nothing.
    QCoro::Task<void> sendReport();

private:
    DailySalesApi &m_api;
    DailyReportSessionFactory m_sessions;
    DailyToolsUi m_ui;
    daily_workbook::Clock m_now;
    bool m_importing = false;
    std::optional<QString> m_importResult;
    std::optional<QString> m_pickedName;
    bool m_includeQmr = true;
    std::optional<QString> m_clearResult;
    VmOperations m_wipes{*this};
    std::unique_ptr<DailyReportSession> m_session;
};
