/*
 * Runs three user flows as coroutines: importing a workbook into the server, wiping the daily
 * sales data there and mailing the report of one day. Each asks through the callbacks in
 * DailyToolsUi, awaits the work and reports by notify, with the import and the wipe also keeping a
 * result text for the page. The page may close during an await, so a QPointer is checked
 * afterwards before members are touched again. An import parses the whole workbook on a worker
 * before the first send, so a refused workbook changes nothing on the server.
 */
#include "features/settings/vm/daily_sales_tools_vm.h"

#include "core/api/api_exception.h"
#include "core/daily_sales/daily_sales_api.h"
#include "core/imports/import_worker.h"
#include "utils/log_utils.h"
#include "utils/text_utils.h"

#include <QPointer>
#include <QScopeGuard>

namespace {

// The tally of one import. Days and visitor counts are separate sends, so a date found in both
// sheets is counted once in each pair.
struct SendCounts
{
    int salesOk = 0, salesFail = 0, visitorsOk = 0, visitorsFail = 0;
    std::optional<QString> firstError;
};

// The sends of one import, strictly one after another; it holds copies of
// all it needs, so it finishes when the page has closed meanwhile.
QCoro::Task<SendCounts> sendAll(DailySalesApi &api, daily_workbook::Parsed parsed)
{
    SendCounts c;
    // Keeps only the first failure's text; later ones just raise the counters. The reference to c
    // holds because both live in this coroutine's frame.
    auto remember = [&c](const std::exception &e) {
        if (!c.firstError)
            c.firstError = exceptionText(e);
    };
    for (const DailySalesRecord &rec : parsed.records) {
        // The try sits inside the loop so that one refused day is counted and the next is still
        // sent.
        try {
            // A day without a row in the visitors sheet carries only default counts in its record,
            // so the call is told to keep the stored ones rather than send those.
            const VisitorCounts counts =
                parsed.hasVisitors(rec.date) ? VisitorCounts::sent : VisitorCounts::keptAsStored;
            co_await api.upsertDailySales(rec, counts);
            ++c.salesOk;
        } catch (const std::exception &e) {
            ++c.salesFail;
            remember(e);
        }
    }
    // Goes through every date of the visitors sheet, including dates that have no sales row and so
    // were not sent above.
    for (const auto &[date, v] : parsed.visitors) {
        try {
            co_await api.setVisitors(date, v);
            ++c.visitorsOk;
        } catch (const std::exception &e) {
            ++c.visitorsFail;
            remember(e);
        }
    }
    co_return c;
}

} // namespace

DailySalesToolsVM::DailySalesToolsVM(DailySalesApi &api, DailyReportSessionFactory sessions, DailyToolsUi ui,
                                     QObject *parent)
    : SafeChangeNotifier(parent), m_api(api), m_sessions(std::move(sessions)), m_ui(std::move(ui)),
      m_now([] { return QDateTime::currentDateTimeUtc(); })
{
}

QCoro::Task<void> DailySalesToolsVM::importFromXlsx()
{
    if (m_importing)
        co_return;
    // Becomes null when the view model is destroyed during an await. Any use of a member after an
    // await has to come after a check of it.
    QPointer<DailySalesToolsVM> self(this);
    // A copy in the coroutine's frame, so the callback being awaited outlives the view model.
    DailyToolsUi ui = m_ui;
    std::optional<QPair<QString, QByteArray>> picked;
    try {
        picked = co_await ui.pickWorkbook();
    } catch (const std::exception &e) {
        if (self)
            ui.notify(QStringLiteral("Greska pri odabiru datoteke: ") + exceptionText(e), ToolNotice::error);
        co_return;
    }
    // A cancelled dialog leaves the earlier file name and result in place.
    if (!self || !picked)
        co_return;
    const QString name = tesmor::trim(picked->first);
    m_pickedName = name.isEmpty() ? std::nullopt : std::optional<QString>(name);
    if (m_importing) // a second pick finished while the first import ran
        co_return;
    m_importing = true;
    m_importResult.reset();
    safeNotify();

    // From here the work uses locals only, since the view model may go while the sends continue.
    // The API object is held by reference and has to outlive them.
    DailySalesApi &api = m_api;
    const QByteArray bytes = picked->second;
    const daily_workbook::Clock now = m_now;
    std::optional<SendCounts> counts;
    try {
        // The worker gets its own copies of the bytes and the clock and touches no member of the
        // view model.
        std::function<daily_workbook::Parsed()> work = [bytes, now] { return daily_workbook::parse(bytes, now); };
        daily_workbook::Parsed parsed = co_await tesmor::imports::runInWorker<daily_workbook::Parsed>(std::move(work));
        // sendAll catches the failures of single sends itself, so what lands in the catch below is
        // mainly a failed parse; counts then stays empty.
        counts = co_await sendAll(api, std::move(parsed));
    } catch (const std::exception &e) {
        if (self)
            ui.notify(QStringLiteral("Import nije uspio: ") + exceptionText(e), ToolNotice::error);
    }
    if (!self)
        co_return;
    // Without counts the result stays empty, as it was reset at the start, and only the error
    // notice is shown.
    if (counts) {
        const QString text =
            daily_workbook::summary(counts->salesOk, counts->salesFail, counts->visitorsOk, counts->visitorsFail);
        m_importResult = text;
        if (counts->salesFail + counts->visitorsFail > 0)
            ui.notify(QStringLiteral("Import djelomicno zavrsen: ") + text, ToolNotice::warning);
        else
            ui.notify(QStringLiteral("Import zavrsen: ") + text, ToolNotice::success);
    }
    // Reached after a failure too, because the catch above falls through; otherwise a failed
    // import would block the next one.
    m_importing = false;
    safeNotify();
    if (counts && counts->firstError)
        ui.notify(QStringLiteral("Prva greska: ") + *counts->firstError, ToolNotice::warning);
}

void DailySalesToolsVM::setIncludeQmr(bool on)
{
    // The switch also changes wipeListLine, so listeners have to read that text again.
    m_includeQmr = on;
    safeNotify();
}

QString DailySalesToolsVM::wipeListLine() const
{
    // What is wiped, by what it holds, not by the server's table names.
    return QStringLiteral("Uključuje: dnevni promet, posjetitelje, zapis poslanih izvještaja, zapis automatskih slanja")
         + (m_includeQmr ? QStringLiteral(", QMR dnevne podatke") : QString()) + u'.';
}

QCoro::Task<void> DailySalesToolsVM::clearDailySalesData()
{
    if (clearing())
        co_return;
    QPointer<DailySalesToolsVM> self(this);
    DailyToolsUi ui = m_ui;
    const bool confirmed = co_await ui.confirmWipe();
    // clearing() is asked again because another wipe may have begun while this dialog was open.
    if (!self || !confirmed || clearing())
        co_return;
    m_clearResult.reset();
    DailySalesApi &api = m_api;
    // Read once after the confirmation, so a later change of the switch does not alter a wipe
    // under way.
    const bool qmr = m_includeQmr;
    // Shared between this coroutine and the body, so the body can write its text even when the
    // view model is gone. The body captures no this for the same reason.
    auto result = std::make_shared<QString>();
    std::function<QCoro::Task<void>()> body = [&api, qmr, result]() -> QCoro::Task<void> {
            const auto counts = co_await api.clearDailySalesData(qmr);
            // Looked up by key, so a count that the answer leaves out shows as 0.
            QHash<QString, qint64> by;
            for (const auto &[k, v] : counts)
                by.insert(k, v);
            *result = QStringLiteral("Obrisano: dnevni promet %1, posjetitelji %2, poslani izvještaji %3, "
                                     "automatska slanja %4, QMR dnevno %5")
                          .arg(by.value(QStringLiteral("records_deleted")))
                          .arg(by.value(QStringLiteral("visitors_deleted")))
                          .arg(by.value(QStringLiteral("email_log_deleted")))
                          .arg(by.value(QStringLiteral("schedule_runs_deleted")))
                          .arg(by.value(QStringLiteral("qmr_daily_deleted")));
    };
    const std::optional<QString> failure =
        co_await m_wipes.attempt(QStringLiteral("Brisanje nije uspjelo: "), std::move(body));
    if (!self)
        co_return;
    // The earlier result was cleared before the attempt, so after a failure no old count stands
    // beside the error.
    if (failure) {
        ui.notify(*failure, ToolNotice::error);
        co_return;
    }
    m_clearResult = *result;
    safeNotify();
    ui.notify(QStringLiteral("Brisanje zavrseno. Recipients su sacuvani."), ToolNotice::success);
}

QCoro::Task<void> DailySalesToolsVM::sendReport()
{
    // A second press while the flow runs starts nothing: the button that
    // started it stays inert until it ends (the pressable base's guard).
    QPointer<DailySalesToolsVM> self(this);
    DailyToolsUi ui = m_ui;
    // Made at the first report and reused for later ones; it is not replaced, so the raw pointer
    // below holds as long as the view model does.
    if (!m_session)
        m_session = m_sessions();
    const std::optional<QDate> date = co_await ui.pickReportDate();
    if (!self || !date)
        co_return;
    DailyReportSession *session = m_session.get();
    // The date goes in before refresh, which loads the day that is set. sendEmailReport takes no
    // arguments, so it too depends on this state.
    session->setSelectedDate(*date);
    co_await session->refresh();
    if (!self)
        co_return;
    // A day that failed to load is not sent.
    if (const auto err = session->error()) {
        ui.notify(*err, ToolNotice::error);
        co_return;
    }
    const QStringList recipients = session->recipients();
    if (recipients.isEmpty()) {
        ui.notify(QStringLiteral("Nema primatelja u listi."), ToolNotice::warning);
        co_return;
    }
    const bool confirmed = co_await ui.confirmReport(*date, recipients);
    if (!self || !confirmed)
        co_return;
    co_await session->sendEmailReport();
    if (!self)
        co_return;
    // The session throws nothing to tell of a refusal here: a missing error() after the send is
    // what counts as success.
    if (const auto err = session->error())
        ui.notify(*err, ToolNotice::error);
    else
        ui.notify(QStringLiteral("Poslano uspješno!"), ToolNotice::success);
}
