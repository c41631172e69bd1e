/*
 * Holds the state of the daily sales screen and moves it between the server and memory. A full
 * load fetches the recipients, the visitors and the figures of the last 800 days; the selected
 * day's record, the entry form and the period statistics are then derived from those copies, so
 * changing a report filter needs no request. Full and day loads run through m_ops.runLoad and ask
 * `current` after each await whether they still count, while saves, mails and counter changes run
 * through m_ops.run. The realtime feed starts after the first load and is stopped by dispose or
 * the destructor.
 */
#include "features/daily_sales/vm/daily_sales_vm.h"

#include "core/files/writable_path.h"
#include "features/daily_sales/utils/daily_report_workbook.h"
#include "utils/coro_timer.h"
#include "utils/hr_format.h"
#include "features/daily_sales/vm/period_stats_calculator.h"
#include "core/api/api_client.h"
#include "core/text/field_limit_check.h"
#include "core/realtime/cdc_realtime_client.h"
#include "core/realtime/memory_cdc_cursor_store.h"
#include "utils/text_utils.h"
#include "utils/coro_utils.h"
#include "utils/work_group.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <memory>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTemporaryDir>

using namespace daily_sales;
using tesmor::normalizeMoneyToStorage;
using tesmor::parseMoneyLoose;
using tesmor::parseYyyyMmDd;
using tesmor::utcStamp;
using tesmor::yyyyMm;
using tesmor::yyyyMmDd;

namespace {

// What a report says: a save of the same amounts only moves the stored moment.
DailySalesRecord reportContent(DailySalesRecord r)
{
    // _recordFromForm stamps the time anew on each call, so for a day without a stored record two
    // otherwise equal reports would differ if the stamp stayed in the comparison of
    // sameReportSentAt.
    r.savedAtUtc.clear();
    return r;
}
const QString kTopic = QStringLiteral("daily_sales");
} // namespace

DailySalesVM::DailySalesVM(DailySalesApi &api, QObject *parent) : SafeChangeNotifier(parent), m_api(api)
{
    // The clock is read once, so that the date, month and year agree even when midnight or New
    // Year passes during construction.
    const QDateTime n = now();
    m_selectedDate = n;
    m_selectedMonth = yyyyMm(n);
    m_selectedYear = n.date().year();
}

// Harmless after dispose: stopRealtime has then already emptied m_realtime and returns early.
DailySalesVM::~DailySalesVM() { stopRealtime(); }

QString DailySalesVM::dateKey() const { return yyyyMmDd(m_selectedDate); }

// Both ends belong to the window. Before the first full load has set the dates they are invalid,
// so each day counts as outside and _reloadForDate asks the server for it.
bool DailySalesVM::insideWindow(const QDate &d) const
{
    return m_windowFrom.isValid() && m_windowTo.isValid() && d >= m_windowFrom && d <= m_windowTo;
}

// Removing first keeps a day from being listed twice, and an empty `dayRecords` simply clears the
// day. The new records go to the end, so m_records must not be taken as sorted by date; lookups
// search by key.
void DailySalesVM::replaceRecordsOfDate(const QString &key, const QList<DailySalesRecord> &dayRecords)
{
    m_records.removeIf([&key](const DailySalesRecord &r) { return r.date == key; });
    m_records.append(dayRecords);
}

// ---------------------------------------------------------------- loading

QCoro::Task<void> DailySalesVM::init()
{
    // The object can be deleted while the load is awaited. The QPointer then reads null, and
    // _startRealtime is not called on freed memory.
    QPointer<DailySalesVM> self(this);
    co_await refresh(true);
    if (!self)
        co_return;
    _startRealtime();
}

QCoro::Task<void> DailySalesVM::refresh(bool initial)
{
    // A later refresh does not raise m_loading, so only the initial one reports the screen as
    // loading; the end handler clears the flag in both cases.
    if (initial)
        m_loading = true;
    // A newer refresh owns the data; this one only ends its busy state.
    auto load = [this](VmOperations::Current current) { return loadEverything(std::move(current)); };
    QCoro::Task<void> op = m_ops.runLoad(fullLoad, QStringLiteral("Greška pri učitavanju: "), load,
                                         {.atEnd = [this] { m_loading = false; }});
    co_await op;
}

QCoro::Task<void> DailySalesVM::loadVisitors(std::function<bool()> current)
{
    // The key is taken before the request, because nextDay or pickDate may move m_selectedDate
    // while the answer is under way. The answer for the old day then no longer matches dateKey()
    // and is dropped.
    const QString key = dateKey();
    const Visitors v = co_await m_api.getVisitors(key);
    // Kept only for the day still shown, by a load still the newest.
    if (current() && key == dateKey())
        m_visitors = v;
}

// The requests run one after another, and each answer is stored only after `current` has been
// asked again. A load that was overtaken stops at the next check and never reaches the derived
// values at the end. An exception from a request other than the wholesale one also leaves the
// function before that point, so m_loaded is not set by a failed load.
QCoro::Task<void> DailySalesVM::loadEverything(std::function<bool()> current)
{
    const QStringList list = co_await m_api.getEmailRecipients();
    if (!current())
        co_return;
    m_recipients = list;

    QCoro::Task<void> visitorsLoad = loadVisitors(current);
    co_await visitorsLoad;
    if (!current())
        co_return;

    // The day is read once and used for both the request and the stored window, so the two cannot
    // disagree around midnight. With today = 10 March 2024 the window starts on 31 December 2021,
    // which makes 801 days with both ends counted.
    const QDate today = now().date();
    const QDate from = today.addDays(-800);
    const QString fromKey = yyyyMmDd(from);
    const QString toKey = yyyyMmDd(today);
    const QList<DailySalesRecord> recs = co_await m_api.listDailySales(fromKey, toKey);
    if (!current())
        co_return;
    // The records and the window limits change together, with no await in between. Otherwise
    // insideWindow could vouch for days whose records are not in memory yet, and the form would
    // open empty for them.
    m_records = recs;
    m_windowFrom = from;
    m_windowTo = today;

    const QList<QmrDay> qmr = co_await m_api.listQmrDaily(fromKey, toKey);
    if (!current())
        co_return;
    m_qmrByDate.clear();
    for (const QmrDay &d : qmr)
        m_qmrByDate.insert(d.date, d);

    // The wholesale figures are optional: if their request fails, the map ends up empty and the
    // rest of the load goes on. The flag lets a failed request pass through the same `current`
    // check as a successful one, so an overtaken load cannot clear the map of a newer one.
    bool wholesaleOk = true;
    QList<QmrDay> wholesale;
    try {
        wholesale = co_await m_api.listWholesaleDaily(fromKey, toKey);
    } catch (const std::exception &) {
        wholesaleOk = false;
    }
    if (!current())
        co_return;
    m_wholesaleByDate.clear();
    if (wholesaleOk)
        for (const QmrDay &d : wholesale)
            m_wholesaleByDate.insert(d.date, d);

    // The order matters: _recomputeAvailableFilters may move the selected month or year to one
    // that exists, and _recomputePeriodStats reads that selection.
    _recomputeForSelectedDate();
    _loadForm();
    _recomputeAvailableFilters();
    _recomputePeriodStats();
    m_loaded = true;
}

// --------------------------------------------------------------- realtime

QString DailySalesVM::_realtimeBaseUrl(const QString &apiBaseUrl)
{
    // The slashes go first, so that the suffix test sees the bare path: "host/public//" stays
    // "host/public" and "host/api/" becomes "host/api/public".
    QString base = apiBaseUrl;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (!base.endsWith(QLatin1String("/public")))
        base += QLatin1String("/public");
    return base;
}

void DailySalesVM::_startRealtime()
{
    // An earlier feed is stopped first, so that a repeated start never leaves two clients
    // reporting the same change.
    stopRealtime();
    ApiClient &client = m_api.api();
    m_realtime = new CdcRealtimeClient(client, _realtimeBaseUrl(client.baseUrl()), std::make_shared<MemoryCdcCursorStore>());
    m_realtimeSub = connect(m_realtime, &CdcRealtimeClient::changes, this,
                            [this](const CdcChange &change) { _onChange(change); });
    // Not awaited: the client reconnects by itself, so a failed start is no error here.
    // The feed is the screen's, not the work of a press that (re)loaded it.
    const tesmor::WorkGroup::Apart background;
    tesmor::fireAndForget(m_realtime->start(), "daily sales: realtime start");
}

void DailySalesVM::stopRealtime()
{
    // Disconnecting comes before the client is disposed, so no change reaches _onChange while the
    // old client winds down. A second call finds an empty handle and a null client and does
    // nothing.
    if (m_realtimeSub)
        disconnect(m_realtimeSub);
    m_realtimeSub = {};
    if (!m_realtime)
        return;
    // The client may still be inside its own awaits: dispose it first and
    // delete it only when that has finished.
    const auto disposeThenDelete = [](CdcRealtimeClient *feed) -> QCoro::Task<void> {
        // The guard schedules the deletion even if dispose throws. The client comes in as a
        // parameter and not as a capture, because the coroutine's frame keeps its parameters,
        // while the lambda object itself is gone once stopRealtime returns.
        const auto release = qScopeGuard([feed] { feed->deleteLater(); });
        co_await feed->dispose();
    };
    // std::exchange empties m_realtime before the coroutine begins, so anything that runs during
    // the disposal already sees no client.
    tesmor::fireAndForget(disposeThenDelete(std::exchange(m_realtime, nullptr)), "daily sales: realtime stop");
}

void DailySalesVM::_onChange(const CdcChange &change) { _onChange(change.topic, change.key); }

void DailySalesVM::_onChange(const QString &topic, const QString &key)
{
    if (topic != kTopic)
        return;
    // Only the part of the key before the first "|" is compared with the shown day, so "D|x"
    // counts as a change of day D. A change of another day costs no request now; it marks the data
    // as stale, and setTab reloads when a report tab is opened.
    if (key.section(QLatin1Char('|'), 0, 0) == dateKey())
        _scheduleReloadCurrentDay();
    else
        m_stale = true;
}

void DailySalesVM::_scheduleReloadCurrentDay()
{
    // A monotonic clock keeps a correction of the system time from stretching or cutting the
    // throttle. m_lastReloadAt is empty until the first reload, so the first change is let through
    // at once.
    const auto t = monotonicNow();
    if (m_lastReloadAt && std::chrono::duration_cast<std::chrono::milliseconds>(t - *m_lastReloadAt) < m_reloadThrottle)
        return;
    m_lastReloadAt = t;
    if (m_reloadInFlight)
        return;
    m_reloadInFlight = true;
    // Not awaited: the feed's listener does not wait for the reload.
    const auto reload = [](QPointer<DailySalesVM> self) -> QCoro::Task<void> {
        bool ok = true;
        try {
            co_await self->_reloadCurrentDayFromServer();
        } catch (...) {
            tesmor::logCaught("daily sales: realtime reload");
            ok = false;
        }
        // From here on the members are reached only through `self`, which is null if the object
        // went away during the reload. The in-flight flag has to be reset after a failure too, as
        // no further reload could start while it is set.
        if (!self)
            co_return;
        if (ok)
            self->m_stale = false;
        self->m_reloadInFlight = false;
        emit self->realtimeReloadFinished(ok);
    };
    tesmor::fireAndForget(reload(QPointer<DailySalesVM>(this)), "daily sales: realtime reload");
}

QCoro::Task<void> DailySalesVM::_reloadCurrentDayFromServer()
{
    QPointer<DailySalesVM> self(this);
    // The key is remembered across both requests. The visitors are taken over only if that day is
    // still shown, whereas the records are filed under their own date and so are right whichever
    // day is shown by then.
    const QString key = dateKey();
    qDebug().noquote() << "RT reload day:" << key;
    const Visitors v = co_await m_api.getVisitors(key);
    if (!self)
        co_return;
    const QList<DailySalesRecord> day = co_await m_api.getDailySalesDay(key);
    if (!self)
        co_return;
    if (key == dateKey())
        m_visitors = v;
    replaceRecordsOfDate(key, day);
    _recomputeForSelectedDate();
    _loadForm();
    _recomputeAvailableFilters();
    // On another tab the statistics can wait, because setTab refreshes or recomputes them when a
    // report tab is opened.
    if (m_tab == DailySalesTab::dnevno)
        _recomputePeriodStats();
    safeNotify();
}

// ------------------------------------------------------------ tabs, dates

void DailySalesVM::setTab(DailySalesTab newTab)
{
    if (newTab == m_tab)
        return;
    m_tab = newTab;
    // The first notification switches the tab at once, before the statistics are worked out or
    // fetched. In the stale case loadEverything recomputes them itself, hence the early return
    // there.
    safeNotify();
    if (newTab == DailySalesTab::unos)
        return;
    if (m_stale) {
        auto task = refresh(false); // runs on; the tab shows the reload as it lands
        Q_UNUSED(task);
        return;
    }
    _recomputePeriodStats();
    safeNotify();
}

QCoro::Task<void> DailySalesVM::pickDate(DatePickerFn picker)
{
    if (!picker)
        co_return;
    QPointer<DailySalesVM> self(this);
    // The picker is offered 1 January 2020 up to 365 days from today; on 10 May 2024 the last
    // choice is 10 May 2025.
    const QDate first(2020, 1, 1);
    const QDate initial = m_selectedDate.date();
    const QDate last = now().date().addDays(365);
    QCoro::Task<std::optional<QDate>> asking = picker(first, initial, last);
    const std::optional<QDate> picked = co_await asking;
    // `self` is tested first, as the dialog may outlive this object. A cancelled dialog gives no
    // value and leaves the selected day as it was.
    if (!self || !picked || !picked->isValid())
        co_return;
    m_selectedDate = QDateTime(*picked, QTime(0, 0));
    QCoro::Task<void> loading = _reloadForDate();
    co_await loading;
}

QCoro::Task<void> DailySalesVM::nextDay()
{
    // A calendar step: across a daylight-saving change a day has 23 or 25 hours.
    m_selectedDate = m_selectedDate.addDays(1);
    // The date has already moved, so dateKey() names the new day throughout the load. On quick
    // presses an overtaken load finds `current` false and leaves the form to the newest one.
    QCoro::Task<void> loading = _reloadForDate();
    co_await loading;
}

QCoro::Task<void> DailySalesVM::prevDay()
{
    m_selectedDate = m_selectedDate.addDays(-1);
    QCoro::Task<void> loading = _reloadForDate();
    co_await loading;
}

QCoro::Task<void> DailySalesVM::_reloadForDate()
{
    auto load = [this](VmOperations::Current current) -> QCoro::Task<void> {
        const QString key = dateKey();
        QCoro::Task<void> visitorsLoad = loadVisitors(current);
        co_await visitorsLoad;
        if (!current())
            co_return;
        // A day outside the loaded window has no record in memory even when the
        // server holds one: read it, so that the form never shows zeros that a
        // save would write over the real figures.
        const std::optional<QDate> day = parseYyyyMmDd(key);
        if (day && !insideWindow(*day)) {
            const QList<DailySalesRecord> dayRecords = co_await m_api.getDailySalesDay(key);
            if (!current())
                co_return;
            // The day read here joins m_records, where the two calls below look it up. This covers
            // days before the window as well as days after today, which pickDate and nextDay can
            // reach.
            replaceRecordsOfDate(key, dayRecords);
        }
        _recomputeForSelectedDate();
        _loadForm();
    };
    QCoro::Task<void> op = m_ops.runLoad(dayLoad, QStringLiteral("Greška: "), load);
    co_await op;
}

void DailySalesVM::_recomputeForSelectedDate()
{
    const QString key = dateKey();
    m_record.reset();
    for (const DailySalesRecord &r : std::as_const(m_records)) {
        if (r.date == key) {
            m_record = r;
            break;
        }
    }
    const ShiftTotals t = m_record ? m_record->totals() : ShiftTotals{};
    // The day's sums go into the first and the last slot and the middle one stays zero; without a
    // record all three are zero.
    m_dailyTotals = {t, ShiftTotals{}, t};
}

void DailySalesVM::_loadForm()
{
    const QString key = dateKey();
    const DailySalesRecord *found = nullptr;
    for (const DailySalesRecord &r : std::as_const(m_records)) {
        if (r.date == key) {
            found = &r;
            break;
        }
    }
    if (found) {
        for (Employee e : kEmployees) {
            m_form.set(e, SalesType::maloprodaja, tesmor::moneyStorageText(found->pair(e).mp));
            m_form.set(e, SalesType::veleprodaja, tesmor::moneyStorageText(found->pair(e).vp));
        }
    } else {
        m_form.reset();
    }
    // This copy is the baseline that hasUnsavedWork compares with, so it may be taken only after
    // the form has been filled or reset.
    m_loadedForm = m_form;
    m_formTotals = _calcShiftTotalsFromForm();
}

bool DailySalesVM::hasUnsavedWork() const
{
    if (m_saveState == SaveState::saving)
        return false;
    // Amounts are compared and not texts, so writing the same amount in another way does not count
    // as unsaved work.
    for (Employee e : kEmployees)
        for (SalesType t : {SalesType::maloprodaja, SalesType::veleprodaja})
            if (m_form.asDouble(e, t) != m_loadedForm.asDouble(e, t))
                return true;
    return false;
}

// ------------------------------------------------------------- entry form

ShiftTotals DailySalesVM::_calcShiftTotalsFromForm() const
{
    // With retail amounts 100, 50 and 0 and wholesale amounts 20, 0 and 30 this gives mp 150, vp
    // 50 and total 200.
    ShiftTotals t;
    for (Employee e : kEmployees)
        t.mp += m_form.asDouble(e, SalesType::maloprodaja);
    for (Employee e : kEmployees)
        t.vp += m_form.asDouble(e, SalesType::veleprodaja);
    t.total = t.mp + t.vp;
    return t;
}

ShiftTotals DailySalesVM::_calcShiftTotalsFromFormLoose() const
{
    // The counterpart for typing: parseMoneyLoose reads cells that may be half typed, so the
    // totals can follow each keystroke. onCommitValue goes back to the strict sums.
    ShiftTotals t;
    for (Employee e : kEmployees)
        t.mp += parseMoneyLoose(m_form.get(e, SalesType::maloprodaja));
    for (Employee e : kEmployees)
        t.vp += parseMoneyLoose(m_form.get(e, SalesType::veleprodaja));
    t.total = t.mp + t.vp;
    return t;
}

void DailySalesVM::onChangeDraft(Employee employee, SalesType salesType, const tesmor::TypedAmount &typed)
{
    // The text is kept exactly as typed; it is brought into storage form only in onCommitValue.
    m_form.set(employee, salesType, typed);
    m_formTotals = _calcShiftTotalsFromFormLoose();
    safeNotify();
}

void DailySalesVM::onCommitValue(Employee employee, SalesType salesType, const tesmor::TypedAmount &typed)
{
    // A text that is no amount stays as typed, so the form keeps refusing
    // it (never stored as 0,00); an amount is stored in its plain form.
    const QString normalized = normalizeMoneyToStorage(typed);
    // Three cases meet here: an amount gives a normalized text, which is stored; a blank cell
    // gives an empty one, which clears the cell; anything else also gives an empty one but is not
    // blank, so the typed text is kept.
    m_form.set(employee, salesType, normalized.isEmpty() && !typed.isBlank() ? typed : normalized);
    // A refusal goes once the cell is mended.
    if (m_errorIsCellRefusal && !m_form.refusal()) {
        // Only an error raised by the cell check in storeCurrent is cleared here; a message from a
        // failed request stays. refusal() looks at the whole form, so a second bad cell keeps the
        // error up.
        m_ops.setError(std::nullopt);
        m_errorIsCellRefusal = false;
        if (m_saveState == SaveState::error)
            m_saveState = SaveState::idle;
    }
    m_formTotals = _calcShiftTotalsFromForm();
    safeNotify();
}

DailySalesRecord DailySalesVM::_recordFromForm() const
{
    DailySalesRecord r;
    r.date = dateKey();
    r.shift = Shift::prva;
    r.rosvika = {m_form.asDouble(Employee::rosvika, SalesType::maloprodaja),
                 m_form.asDouble(Employee::rosvika, SalesType::veleprodaja)};
    r.melvira = {m_form.asDouble(Employee::melvira, SalesType::maloprodaja),
                 m_form.asDouble(Employee::melvira, SalesType::veleprodaja)};
    r.web = {m_form.asDouble(Employee::web, SalesType::maloprodaja),
             m_form.asDouble(Employee::web, SalesType::veleprodaja)};
    // The visitor counts do not come from the form; they are the current state of the counters.
    r.visitors = m_visitors;
    r.savedAtUtc = utcStamp(now());
    return r;
}

QCoro::Task<void> DailySalesVM::saveCurrent()
{
    QPointer<DailySalesVM> self(this);
    co_await storeCurrent();
    if (!self || isDisposed())
        co_return;
    // A refused cell keeps the error shown until it is mended; the press ends
    // here, so "Spremi" pressed right after mending saves at once.
    if (m_errorIsCellRefusal)
        co_return;
    // The outcome of the save stays visible for m_saveIdleDelay, then the state goes back to idle,
    // after a failure as well. The object may be deleted or disposed during the pause, hence the
    // repeated check.
    co_await tesmor::sleepFor(m_saveIdleDelay);
    if (!self || isDisposed())
        co_return;
    m_saveState = SaveState::idle;
    safeNotify();
}

QCoro::Task<bool> DailySalesVM::storeCurrent()
{
    QPointer<DailySalesVM> self(this);
    // The form is checked before the state turns to saving, so a cell that holds no amount stops
    // the save before anything is sent.
    if (const std::optional<QString> refused = m_form.refusal()) {
        m_ops.setError(refused);
        m_errorIsCellRefusal = true;
        m_saveState = SaveState::error;
        safeNotify();
        co_return false;
    }
    m_errorIsCellRefusal = false;
    m_saveState = SaveState::saving;
    // Record and form are copied before the request, because typing may go on while it runs. If
    // 100 is sent and the cell is changed to 120 meanwhile, m_loadedForm becomes 100 on success
    // and hasUnsavedWork still reports the 120.
    const DailySalesRecord rec = _recordFromForm();
    const DailySalesForm sent = m_form;
    auto save = [this, self, rec, sent]() -> QCoro::Task<void> {
        co_await m_api.upsertDailySales(rec);
        if (!self || isDisposed())
            co_return;
        replaceRecordsOfDate(rec.date, {rec});
        m_loadedForm = sent;
        m_saveState = SaveState::success;
        _recomputeForSelectedDate();
        _recomputeAvailableFilters();
        _recomputePeriodStats();
    };
    QCoro::Task<void> op = m_ops.run(QStringLiteral("Greška pri spremanju: "), save,
                                     {.onFailure = [this] { m_saveState = SaveState::error; }});
    co_await op;
    // `self` has to come first: if the object is gone, the evaluation stops there and no member is
    // read.
    co_return self && !isDisposed() && m_saveState == SaveState::success;
}

// ---------------------------------------------------------- report e-mail

DailySalesRecord DailySalesVM::_reportRecord() const
{
    // A stored record takes precedence over the form, so typing that has not been saved does not
    // get into the report. The form is used only when the day has no record.
    const QString key = dateKey();
    for (const DailySalesRecord &r : m_records)
        if (r.date == key)
            return r;
    return _recordFromForm();
}

QString DailySalesVM::_tempDirPath() const { return m_tempDir ? m_tempDir->path() : QString(); }

QString DailySalesVM::privateTempDir()
{
    // The folder is created on first use and then reused. QTemporaryDir deletes it with its
    // contents when the object is destroyed.
    if (!m_tempDir)
        m_tempDir = std::make_unique<QTemporaryDir>();
    if (!m_tempDir->isValid()) {
        // The reason is copied before the reset, which destroys the object that holds it. After
        // the reset the next call can try again with a new folder.
        const QString why = m_tempDir->errorString();
        m_tempDir.reset();
        throw TesmorException(QStringLiteral("Ne mogu stvoriti privremenu mapu: ") + why);
    }
    return m_tempDir->path();
}

QCoro::Task<QString> DailySalesVM::_buildDailySalesXlsxFile(DailySalesRecord rec)
{
    QString folder;
    try {
        // A failed folder is rethrown as DailyReportFileError, so each failure raised in this
        // function has the type that stands for a local file problem.
        folder = privateTempDir();
    } catch (const TesmorException &e) {
        throw DailyReportFileError(e.message());
    }
    // The milliseconds in the name keep two reports of the same day from sharing a file.
    const QString fileName = QStringLiteral("dnevna_prodaja_") + rec.date + QLatin1Char('_') +
                             QString::number(QDateTime::currentMSecsSinceEpoch()) + QStringLiteral(".xlsx");
    const QString path = QDir(folder).filePath(fitFileName(_safeFilePart(fileName)));
    // Encoded in a staging file, then saved atomically under the final name.
    const QByteArray bytes = encodeDailyReportWorkbook(rec, path + QStringLiteral(".part"));
    // QSaveFile puts the file under its final name only at commit. A failed open, a short write or
    // a failed commit throws, and no half-written workbook is left under `path`.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw DailyReportFileError(QStringLiteral("Ne mogu zapisati datoteku: ") + out.errorString());
    co_return path;
}

std::optional<QDateTime> DailySalesVM::sameReportSentAt() const
{
    // The same report means the same recipients in the same order and the same content apart from
    // the stamp. Otherwise there is no earlier moment to tell of.
    if (!m_lastSent || m_lastSent->to != m_recipients || m_lastSent->record != reportContent(_reportRecord()))
        return std::nullopt;
    return m_lastSent->at;
}

QCoro::Task<bool> DailySalesVM::sendEmailReport()
{
    if (m_recipients.isEmpty()) {
        m_ops.setError(QStringLiteral("Nema email adresa za slanje."));
        safeNotify();
        co_return false;
    }
    QPointer<DailySalesVM> self(this);
    // The result lives in a shared flag and not in a member, so it can still be read after the
    // await when the view model has been deleted.
    auto sent = std::make_shared<bool>(false);
    auto send = [this, self, sent]() -> QCoro::Task<void> {
        const QString key = dateKey();
        const DailySalesRecord rec = _reportRecord();
        QCoro::Task<QString> building = _buildDailySalesXlsxFile(rec);
        const QString path = co_await building;
        if (!self)
            co_return;
        const QStringList to = m_recipients;
        const QString attachmentName = QStringLiteral("dnevna_prodaja_") + key + QStringLiteral(".xlsx");
        co_await m_api.sendDailySalesEmailWithAttachment(path, attachmentName, key, to);
        // The file can go only once the request has finished, since the request is given the path
        // of the workbook.
        QFile::remove(path);
        *sent = true;
        if (self)
            m_lastSent = SentReport{reportContent(rec), to, now()};
    };
    QCoro::Task<void> op = m_ops.run(QStringLiteral("Greška pri slanju: "), send);
    co_await op;
    co_return *sent;
}

// ------------------------------------------------------ report selection

void DailySalesVM::setReportPeriod(ReportPeriod p)
{
    m_reportPeriod = p;
    _recomputePeriodStats();
    safeNotify();
}

void DailySalesVM::setDataSource(DataSource s)
{
    m_dataSource = s;
    _recomputePeriodStats();
    safeNotify();
}

void DailySalesVM::setEmployeeFilter(EmployeeFilter f)
{
    m_employeeFilter = f;
    _recomputePeriodStats();
    safeNotify();
}

void DailySalesVM::setSelectedMonth(const QString &month)
{
    m_selectedMonth = month;
    _recomputePeriodStats();
    safeNotify();
}

void DailySalesVM::setSelectedYear(int year)
{
    m_selectedYear = year;
    _recomputePeriodStats();
    safeNotify();
}

void DailySalesVM::_recomputePeriodStats()
{
    // Everything is worked out from memory. The setters above call this before safeNotify, so that
    // listeners already read the new figures.
    const PeriodStatsCalculator calc(m_records, m_qmrByDate, m_wholesaleByDate, m_employeeFilter, m_dataSource);
    m_periodStats = calc.compute(m_reportPeriod, m_selectedMonth, m_selectedYear, now());
}

void DailySalesVM::_recomputeAvailableFilters()
{
    const AvailableFilters f = computeAvailableFilters(m_records, m_qmrByDate, m_wholesaleByDate, now().date().year());
    m_availableMonths = f.months;
    m_availableYears = f.years;
    // A selection that is no longer offered falls back to the first entry of the list, while an
    // empty list leaves it untouched.
    if (!m_availableMonths.isEmpty() && !m_availableMonths.contains(m_selectedMonth))
        m_selectedMonth = m_availableMonths.first();
    if (!m_availableYears.isEmpty() && !m_availableYears.contains(m_selectedYear))
        m_selectedYear = m_availableYears.first();
}

// ------------------------------------------------------ recipients, visitors

void DailySalesVM::setMayEditRecipients(bool may)
{
    if (may == m_mayEditRecipients)
        return;
    m_mayEditRecipients = may;
    safeNotify();
}

QCoro::Task<void> DailySalesVM::addRecipient()
{
    // Blank text or text without "@" is passed over without a message; further checks of the
    // address are left to the server.
    const QString email = tesmor::trim(m_recipientText);
    if (email.isEmpty() || !email.contains(QLatin1Char('@')))
        co_return;
    // Said before anything is sent, as the server would refuse it; the
    // address stays in the field to be shortened.
    if (const std::optional<QString> refusal = tesmor::limits::tooLong(tesmor::limits::recipients::report, email)) {
        m_ops.setError(refusal);
        safeNotify();
        co_return;
    }
    QCoro::Task<void> change = _changeRecipient(email, true);
    co_await change;
}

// The address is taken by value, because a reference could dangle while the coroutine waits.
QCoro::Task<void> DailySalesVM::removeRecipient(QString email)
{
    QCoro::Task<void> change = _changeRecipient(email, false);
    co_await change;
}

// Adds or removes one address, then shows the list as the server now has it.
QCoro::Task<void> DailySalesVM::_changeRecipient(QString email, bool add)
{
    QPointer<DailySalesVM> self(this);
    auto change = [this, self, email, add]() -> QCoro::Task<void> {
        if (add)
            co_await m_api.addEmailRecipient(email);
        else
            co_await m_api.removeEmailRecipient(email);
        if (!self)
            co_return;
        const QStringList list = co_await m_api.getEmailRecipients();
        if (!self)
            co_return;
        // The field is emptied only after both requests have succeeded, so a failed add leaves the
        // address there for another try.
        m_recipients = list;
        if (add)
            m_recipientText.clear();
    };
    QCoro::Task<void> op = m_ops.run(QStringLiteral("Greška (email): "), change);
    co_await op;
}

QCoro::Task<void> DailySalesVM::_mutateVisitors(VisitorPart part, qint64 delta)
{
    auto store = [this, part, delta]() -> QCoro::Task<void> {
        // The counter moves before the request, and both counts are sent together: a morning count
        // of 4 with delta 1 is sent as 5, along with the afternoon count.
        m_visitors = m_visitors.copyWithDelta(part, delta);
        co_await m_api.setVisitors(dateKey(), m_visitors);
    };
    QCoro::Task<void> op = m_ops.run(QStringLiteral("Greška (posjetitelji): "), store);
    co_await op;
}

QCoro::Task<void> DailySalesVM::incVisitor(VisitorPart part)
{
    QCoro::Task<void> op = _mutateVisitors(part, 1);
    co_await op;
}

QCoro::Task<void> DailySalesVM::decVisitor(VisitorPart part)
{
    QCoro::Task<void> op = _mutateVisitors(part, -1);
    co_await op;
}

QCoro::Task<void> DailySalesVM::resetVisitors(ConfirmFn confirm)
{
    // Without a way to ask, nothing is reset; the counters are cleared only after an explicit yes.
    if (!confirm)
        co_return;
    QPointer<DailySalesVM> self(this);
    QCoro::Task<bool> asking = confirm(QStringLiteral("Reset"), QStringLiteral("Resetirati oba brojača na 0?"),
                                       QStringLiteral("Odustani"), QStringLiteral("Resetiraj"));
    const bool ok = co_await asking;
    if (!self || !ok)
        co_return;
    auto store = [this]() -> QCoro::Task<void> {
        m_visitors = Visitors{};
        co_await m_api.setVisitors(dateKey(), m_visitors);
    };
    QCoro::Task<void> op = m_ops.run(QStringLiteral("Greška (reset): "), store);
    co_await op;
}

void DailySalesVM::dispose()
{
    // The feed stops before the base class is disposed, so that no late change tries to work with
    // a disposed notifier.
    stopRealtime();
    SafeChangeNotifier::dispose();
}
