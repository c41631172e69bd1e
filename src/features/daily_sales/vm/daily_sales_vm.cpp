#include "features/daily_sales/vm/daily_sales_vm.h"
#include "features/daily_sales/utils/daily_sales_utils.h"
#include "features/daily_sales/vm/period_stats_calculator.h"
#include "core/api/api_client.h"
#include "core/realtime/cdc_realtime_client.h"
#include "core/realtime/memory_cdc_cursor_store.h"
#include "utils/text_utils.h"
#include "utils/coro_utils.h"

#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <xlsxwriter.h>

using namespace daily_sales;

namespace {
const QString kTopic = QStringLiteral("daily_sales");

QString errorText(const std::exception &e) { return exceptionText(e); }
} // namespace

DailySalesVM::DailySalesVM(DailySalesApi &api, QObject *parent) : SafeChangeNotifier(parent), api(api)
{
    const QDateTime n = now();
    selectedDate = n;
    selectedMonth = yyyyMm(n);
    selectedYear = n.date().year();
}

DailySalesVM::~DailySalesVM() { stopRealtime(); }

QString DailySalesVM::dateKey() const { return yyyyMmDd(selectedDate); }

bool DailySalesVM::insideWindow(const QDate &d) const
{
    return m_windowFrom.isValid() && m_windowTo.isValid() && d >= m_windowFrom && d <= m_windowTo;
}

void DailySalesVM::replaceRecordsOfDate(const QString &key, const QList<DailySalesRecord> &dayRecords)
{
    records.removeIf([&key](const DailySalesRecord &r) { return r.date == key; });
    records.append(dayRecords);
}

// ---------------------------------------------------------------- loading

QCoro::Task<void> DailySalesVM::init()
{
    QPointer<DailySalesVM> self(this);
    co_await refresh(true);
    if (!self)
        co_return;
    _startRealtime();
}

QCoro::Task<void> DailySalesVM::refresh(bool initial)
{
    QPointer<DailySalesVM> self(this);
    error.reset();
    if (initial)
        loading = true;
    busy = true;
    safeNotify();
    try {
        const QStringList list = co_await api.getEmailRecipients();
        if (!self)
            co_return;
        recipients = list;

        const QString key = dateKey();
        const Visitors v = co_await api.getVisitors(key);
        if (!self)
            co_return;
        if (key == dateKey())
            visitors = v;

        const QDate today = now().date();
        const QDate from = today.addDays(-800);
        const QString fromKey = yyyyMmDd(from);
        const QString toKey = yyyyMmDd(today);
        const QList<DailySalesRecord> recs = co_await api.listDailySales(fromKey, toKey);
        if (!self)
            co_return;
        records = recs;
        m_windowFrom = from;
        m_windowTo = today;

        const QList<QmrDay> qmr = co_await api.listQmrDaily(fromKey, toKey);
        if (!self)
            co_return;
        qmrByDate.clear();
        for (const QmrDay &d : qmr)
            qmrByDate.insert(d.date, d);

        bool wholesaleOk = true;
        QList<QmrDay> wholesale;
        try {
            wholesale = co_await api.listWholesaleDaily(fromKey, toKey);
        } catch (const std::exception &) {
            wholesaleOk = false;
        }
        if (!self)
            co_return;
        wholesaleByDate.clear();
        if (wholesaleOk)
            for (const QmrDay &d : wholesale)
                wholesaleByDate.insert(d.date, d);

        _recomputeForSelectedDate();
        _loadForm();
        _recomputeAvailableFilters();
        _recomputePeriodStats();
    } catch (const std::exception &e) {
        if (self)
            error = QStringLiteral("Greška pri učitavanju: ") + errorText(e);
    }
    if (!self)
        co_return;
    loading = false;
    busy = false;
    safeNotify();
}

// --------------------------------------------------------------- realtime

QString DailySalesVM::_realtimeBaseUrl(const QString &apiBaseUrl)
{
    QString base = apiBaseUrl;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (!base.endsWith(QLatin1String("/public")))
        base += QLatin1String("/public");
    return base;
}

void DailySalesVM::_startRealtime()
{
    stopRealtime();
    ApiClient &client = api.api();
    m_realtime = new CdcRealtimeClient(_realtimeBaseUrl(client.baseUrl()), std::make_shared<MemoryCdcCursorStore>(),
                                       CdcRealtimeClient::tokenGetterFrom(client.tokenStore()));
    m_realtimeSub = connect(m_realtime, &CdcRealtimeClient::changes, this,
                            [this](const CdcChange &change) { _onChange(change); });
    // Not awaited: the client reconnects by itself, so a failed start is no error here.
    tesmor::fireAndForget(m_realtime->start(), "daily sales: realtime start");
}

void DailySalesVM::stopRealtime()
{
    if (m_realtimeSub)
        disconnect(m_realtimeSub);
    m_realtimeSub = {};
    if (!m_realtime)
        return;
    // The client may still be inside its own awaits: dispose it first and
    // delete it only when that has finished.
    const auto disposeThenDelete = [](CdcRealtimeClient *feed) -> QCoro::Task<void> {
        const auto release = qScopeGuard([feed] { feed->deleteLater(); });
        co_await feed->dispose();
    };
    tesmor::fireAndForget(disposeThenDelete(std::exchange(m_realtime, nullptr)), "daily sales: realtime stop");
}

void DailySalesVM::_onChange(const CdcChange &change) { _onChange(change.topic, change.key); }

void DailySalesVM::_onChange(const QString &topic, const QString &key)
{
    if (topic != kTopic)
        return;
    if (key.section(QLatin1Char('|'), 0, 0) == dateKey())
        _scheduleReloadCurrentDay();
    else
        _stale = true;
}

void DailySalesVM::_scheduleReloadCurrentDay()
{
    const auto t = std::chrono::steady_clock::now();
    if (m_lastReloadAt && std::chrono::duration_cast<std::chrono::milliseconds>(t - *m_lastReloadAt) < m_reloadThrottle)
        return;
    m_lastReloadAt = t;
    if (_reloadInFlight)
        return;
    _reloadInFlight = true;
    // Not awaited: the feed's listener does not wait for the reload.
    const auto reload = [](QPointer<DailySalesVM> self) -> QCoro::Task<void> {
        bool ok = true;
        try {
            co_await self->_reloadCurrentDayFromServer();
        } catch (...) {
            tesmor::logCaught("daily sales: realtime reload");
            ok = false;
        }
        if (!self)
            co_return;
        if (ok)
            self->_stale = false;
        self->_reloadInFlight = false;
        emit self->realtimeReloadFinished(ok);
    };
    tesmor::fireAndForget(reload(QPointer<DailySalesVM>(this)), "daily sales: realtime reload");
}

QCoro::Task<void> DailySalesVM::_reloadCurrentDayFromServer()
{
    QPointer<DailySalesVM> self(this);
    const QString key = dateKey();
    qDebug().noquote() << "RT reload day:" << key;
    const Visitors v = co_await api.getVisitors(key);
    if (!self)
        co_return;
    const QList<DailySalesRecord> day = co_await api.getDailySalesDay(key);
    if (!self)
        co_return;
    if (key == dateKey())
        visitors = v;
    replaceRecordsOfDate(key, day);
    _recomputeForSelectedDate();
    _loadForm();
    _recomputeAvailableFilters();
    if (tab == DailySalesTab::dnevno)
        _recomputePeriodStats();
    safeNotify();
}

// ------------------------------------------------------------ tabs, dates

void DailySalesVM::setTab(DailySalesTab newTab)
{
    if (newTab == tab)
        return;
    tab = newTab;
    safeNotify();
    if (newTab == DailySalesTab::unos)
        return;
    if (_stale) {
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
    const QDate today = now().date();
    const std::optional<QDate> picked = co_await picker(QDate(2020, 1, 1), selectedDate.date(), today.addDays(365));
    if (!self || !picked || !picked->isValid())
        co_return;
    selectedDate = QDateTime(*picked, QTime(0, 0));
    co_await _reloadForDate();
}

QCoro::Task<void> DailySalesVM::nextDay()
{
    // A calendar step: across a daylight-saving change a day has 23 or 25 hours.
    selectedDate = selectedDate.addDays(1);
    co_await _reloadForDate();
}

QCoro::Task<void> DailySalesVM::prevDay()
{
    selectedDate = selectedDate.addDays(-1);
    co_await _reloadForDate();
}

QCoro::Task<void> DailySalesVM::_reloadForDate()
{
    QPointer<DailySalesVM> self(this);
    error.reset();
    busy = true;
    safeNotify();
    try {
        const QString key = dateKey();
        const Visitors v = co_await api.getVisitors(key);
        if (!self)
            co_return;
        if (key == dateKey())
            visitors = v;
        // A day outside the loaded window has no record in memory even when the
        // server holds one: read it, so that the form never shows zeros that a
        // save would write over the real figures.
        const std::optional<QDate> day = parseYyyyMmDd(key);
        if (day && !insideWindow(*day)) {
            const QList<DailySalesRecord> dayRecords = co_await api.getDailySalesDay(key);
            if (!self)
                co_return;
            replaceRecordsOfDate(key, dayRecords);
        }
        _recomputeForSelectedDate();
        _loadForm();
    } catch (const std::exception &e) {
        if (self)
            error = QStringLiteral("Greška: ") + errorText(e);
    }
    if (!self)
        co_return;
    busy = false;
    safeNotify();
}

void DailySalesVM::_recomputeForSelectedDate()
{
    const QString key = dateKey();
    record.reset();
    for (const DailySalesRecord &r : std::as_const(records)) {
        if (r.date == key) {
            record = r;
            break;
        }
    }
    const ShiftTotals t = record ? record->totals() : ShiftTotals{};
    dailyTotals = {t, ShiftTotals{}, t};
}

void DailySalesVM::_loadForm()
{
    const QString key = dateKey();
    const DailySalesRecord *found = nullptr;
    for (const DailySalesRecord &r : std::as_const(records)) {
        if (r.date == key) {
            found = &r;
            break;
        }
    }
    if (found) {
        for (Employee e : kEmployees) {
            form.set(e, SalesType::maloprodaja, QString::number(found->pair(e).mp, 'f', 2));
            form.set(e, SalesType::veleprodaja, QString::number(found->pair(e).vp, 'f', 2));
        }
    } else {
        form.reset();
    }
    formTotals = _calcShiftTotalsFromForm();
}

// ------------------------------------------------------------- entry form

ShiftTotals DailySalesVM::_calcShiftTotalsFromForm() const
{
    ShiftTotals t;
    for (Employee e : kEmployees)
        t.mp += form.asDouble(e, SalesType::maloprodaja);
    for (Employee e : kEmployees)
        t.vp += form.asDouble(e, SalesType::veleprodaja);
    t.total = t.mp + t.vp;
    return t;
}

ShiftTotals DailySalesVM::_calcShiftTotalsFromFormLoose() const
{
    ShiftTotals t;
    for (Employee e : kEmployees)
        t.mp += parseMoneyLoose(form.get(e, SalesType::maloprodaja));
    for (Employee e : kEmployees)
        t.vp += parseMoneyLoose(form.get(e, SalesType::veleprodaja));
    t.total = t.mp + t.vp;
    return t;
}

void DailySalesVM::onChangeDraft(Employee employee, SalesType salesType, const QString &text)
{
    form.set(employee, salesType, text);
    formTotals = _calcShiftTotalsFromFormLoose();
    safeNotify();
}

void DailySalesVM::onCommitValue(Employee employee, SalesType salesType, const QString &text)
{
    form.set(employee, salesType, normalizeMoneyToStorage(text));
    formTotals = _calcShiftTotalsFromForm();
    safeNotify();
}

DailySalesRecord DailySalesVM::_recordFromForm() const
{
    DailySalesRecord r;
    r.date = dateKey();
    r.shift = Shift::prva;
    r.rosvika = {form.asDouble(Employee::rosvika, SalesType::maloprodaja),
                 form.asDouble(Employee::rosvika, SalesType::veleprodaja)};
    r.melvira = {form.asDouble(Employee::melvira, SalesType::maloprodaja),
                 form.asDouble(Employee::melvira, SalesType::veleprodaja)};
    r.web = {form.asDouble(Employee::web, SalesType::maloprodaja), form.asDouble(Employee::web, SalesType::veleprodaja)};
    r.visitors = visitors;
    r.savedAtUtc = utcStamp(now());
    return r;
}

QCoro::Task<void> DailySalesVM::saveCurrent()
{
    QPointer<DailySalesVM> self(this);
    error.reset();
    saveState = SaveState::saving;
    busy = true;
    safeNotify();
    const DailySalesRecord rec = _recordFromForm();
    try {
        co_await api.upsertDailySales(rec);
        if (!self)
            co_return;
        if (!isDisposed()) {
            replaceRecordsOfDate(rec.date, {rec});
            saveState = SaveState::success;
            _recomputeForSelectedDate();
            _recomputeAvailableFilters();
            _recomputePeriodStats();
        }
    } catch (const std::exception &e) {
        if (self && !isDisposed()) {
            saveState = SaveState::error;
            error = QStringLiteral("Greška pri spremanju: ") + errorText(e);
        }
    }
    if (!self)
        co_return;
    if (!isDisposed()) {
        busy = false;
        safeNotify();
    }
    co_await QCoro::sleepFor(m_saveIdleDelay);
    if (!self || isDisposed())
        co_return;
    saveState = SaveState::idle;
    safeNotify();
}

// ---------------------------------------------------------- report e-mail

DailySalesRecord DailySalesVM::_reportRecord() const
{
    const QString key = dateKey();
    for (const DailySalesRecord &r : records)
        if (r.date == key)
            return r;
    return _recordFromForm();
}

QString DailySalesVM::_tempDirPath() const { return m_tempDir ? m_tempDir->path() : QString(); }

QString DailySalesVM::privateTempDir()
{
    if (!m_tempDir)
        m_tempDir = std::make_unique<QTemporaryDir>();
    if (!m_tempDir->isValid()) {
        const QString why = m_tempDir->errorString();
        m_tempDir.reset();
        throw TesmorException(QStringLiteral("Ne mogu stvoriti privremenu mapu: ") + why);
    }
    return m_tempDir->path();
}

QCoro::Task<QString> DailySalesVM::_buildDailySalesXlsxFile(DailySalesRecord rec)
{
    const QDir dir(privateTempDir());
    const QString fileName = QStringLiteral("dnevna_prodaja_") + rec.date + QLatin1Char('_') +
                             QString::number(QDateTime::currentMSecsSinceEpoch()) + QStringLiteral(".xlsx");
    const QString path = dir.filePath(fileName);
    // The writer only writes files: encode into a staging file, then save the
    // bytes atomically under the final name.
    const QString staging = path + QStringLiteral(".part");
    const QByteArray stagingName = QFile::encodeName(staging);
    lxw_workbook *wb = workbook_new(stagingName.constData());
    if (!wb)
        throw DailySalesApiException(QStringLiteral("Ne mogu generirati XLSX datoteku."));
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Dnevna prodaja");
    auto text = [ws](int row, int col, const QString &s) {
        worksheet_write_string(ws, lxw_row_t(row), lxw_col_t(col), s.toUtf8().constData(), nullptr);
    };
    auto number = [ws](int row, int col, double v) {
        worksheet_write_number(ws, lxw_row_t(row), lxw_col_t(col), tesmor::json::finiteOr(v), nullptr);
    };
    int row = 0;
    text(row, 0, QStringLiteral("Datum"));
    text(row, 1, rec.date);
    ++row;
    text(row++, 0, QString());
    text(row, 0, QStringLiteral("Zaposlenik"));
    text(row, 1, QStringLiteral("Maloprodaja"));
    text(row, 2, QStringLiteral("Veleprodaja"));
    text(row, 3, QStringLiteral("Ukupno"));
    ++row;
    auto addEmp = [&](const QString &name, const SalesPair &p) {
        text(row, 0, name);
        number(row, 1, p.mp);
        number(row, 2, p.vp);
        number(row, 3, p.mp + p.vp);
        ++row;
    };
    addEmp(QStringLiteral("Rosvika"), rec.rosvika);
    addEmp(QStringLiteral("Melvira"), rec.melvira);
    addEmp(QStringLiteral("Web Shop"), rec.web);
    const double mp = rec.rosvika.mp + rec.melvira.mp + rec.web.mp;
    const double vp = rec.rosvika.vp + rec.melvira.vp + rec.web.vp;
    text(row, 0, QStringLiteral("UKUPNO"));
    number(row, 1, mp);
    number(row, 2, vp);
    number(row, 3, mp + vp);
    ++row;
    text(row++, 0, QString());
    text(row++, 0, QString());
    text(row++, 0, QStringLiteral("Posjetitelji"));
    text(row, 0, QStringLiteral("Jutro"));
    number(row++, 1, double(rec.visitors.jutro));
    text(row, 0, QStringLiteral("Poslijepodne"));
    number(row++, 1, double(rec.visitors.poslijepodne));
    text(row, 0, QStringLiteral("Ukupno"));
    number(row++, 1, double(rec.visitors.total()));
    const lxw_error closed = workbook_close(wb);

    QByteArray bytes;
    {
        QFile f(staging);
        if (closed == LXW_NO_ERROR && f.open(QIODevice::ReadOnly))
            bytes = f.readAll();
    }
    QFile::remove(staging);
    if (bytes.isEmpty())
        throw DailySalesApiException(QStringLiteral("Ne mogu generirati XLSX datoteku."));

    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw TesmorException(QStringLiteral("Ne mogu zapisati datoteku: ") + out.errorString());
    co_return path;
}

QCoro::Task<void> DailySalesVM::sendEmailReport()
{
    QPointer<DailySalesVM> self(this);
    if (recipients.isEmpty()) {
        error = QStringLiteral("Nema email adresa za slanje.");
        safeNotify();
        co_return;
    }
    error.reset();
    busy = true;
    safeNotify();
    try {
        const QString key = dateKey();
        const DailySalesRecord rec = _reportRecord();
        const QString path = co_await _buildDailySalesXlsxFile(rec);
        if (!self)
            co_return;
        const QStringList to = recipients;
        co_await api.sendDailySalesEmailWithAttachment(path, QStringLiteral("dnevna_prodaja_") + key +
                                                                 QStringLiteral(".xlsx"),
                                                       key, to);
        QFile::remove(path);
    } catch (const std::exception &e) {
        if (self)
            error = QStringLiteral("Greška pri slanju: ") + errorText(e);
    }
    if (!self)
        co_return;
    busy = false;
    safeNotify();
}

// ------------------------------------------------------ report selection

void DailySalesVM::setReportPeriod(ReportPeriod p)
{
    reportPeriod = p;
    _recomputePeriodStats();
    safeNotify();
}

void DailySalesVM::setDataSource(DataSource s)
{
    dataSource = s;
    _recomputePeriodStats();
    safeNotify();
}

void DailySalesVM::setEmployeeFilter(EmployeeFilter f)
{
    employeeFilter = f;
    _recomputePeriodStats();
    safeNotify();
}

void DailySalesVM::setSelectedMonth(const QString &month)
{
    selectedMonth = month;
    _recomputePeriodStats();
    safeNotify();
}

void DailySalesVM::setSelectedYear(int year)
{
    selectedYear = year;
    _recomputePeriodStats();
    safeNotify();
}

void DailySalesVM::_recomputePeriodStats()
{
    const PeriodStatsCalculator calc(records, qmrByDate, wholesaleByDate, employeeFilter, dataSource);
    periodStats = calc.compute(reportPeriod, selectedMonth, selectedYear, now());
}

void DailySalesVM::_recomputeAvailableFilters()
{
    const AvailableFilters f = computeAvailableFilters(records, qmrByDate, wholesaleByDate, now().date().year());
    availableMonths = f.months;
    availableYears = f.years;
    if (!availableMonths.isEmpty() && !availableMonths.contains(selectedMonth))
        selectedMonth = availableMonths.first();
    if (!availableYears.isEmpty() && !availableYears.contains(selectedYear))
        selectedYear = availableYears.first();
}

// ------------------------------------------------------ recipients, visitors

QCoro::Task<void> DailySalesVM::addRecipient()
{
    const QString email = tesmor::trim(recipientText);
    if (email.isEmpty() || !email.contains(QLatin1Char('@')))
        co_return;
    co_await _changeRecipient(email, true);
}

QCoro::Task<void> DailySalesVM::removeRecipient(QString email) { co_await _changeRecipient(email, false); }

// Adds or removes one address, then shows the list as the server now has it.
QCoro::Task<void> DailySalesVM::_changeRecipient(QString email, bool add)
{
    QPointer<DailySalesVM> self(this);
    error.reset();
    busy = true;
    safeNotify();
    try {
        if (add)
            co_await api.addEmailRecipient(email);
        else
            co_await api.removeEmailRecipient(email);
        if (!self)
            co_return;
        const QStringList list = co_await api.getEmailRecipients();
        if (!self)
            co_return;
        recipients = list;
        if (add)
            recipientText.clear();
    } catch (const std::exception &e) {
        if (self)
            error = QStringLiteral("Greška (email): ") + errorText(e);
    }
    if (!self)
        co_return;
    busy = false;
    safeNotify();
}

QCoro::Task<void> DailySalesVM::_mutateVisitors(VisitorPart part, qint64 delta)
{
    QPointer<DailySalesVM> self(this);
    error.reset();
    busy = true;
    safeNotify();
    try {
        visitors = visitors.copyWithDelta(part, delta);
        co_await api.setVisitors(dateKey(), visitors);
    } catch (const std::exception &e) {
        if (self)
            error = QStringLiteral("Greška (posjetitelji): ") + errorText(e);
    }
    if (!self)
        co_return;
    busy = false;
    safeNotify();
}

QCoro::Task<void> DailySalesVM::incVisitor(VisitorPart part) { co_await _mutateVisitors(part, 1); }
QCoro::Task<void> DailySalesVM::decVisitor(VisitorPart part) { co_await _mutateVisitors(part, -1); }

QCoro::Task<void> DailySalesVM::resetVisitors(ConfirmFn confirm)
{
    if (!confirm)
        co_return;
    QPointer<DailySalesVM> self(this);
    const bool ok = co_await confirm(QStringLiteral("Reset"), QStringLiteral("Resetirati oba brojača na 0?"),
                                     QStringLiteral("Odustani"), QStringLiteral("Resetiraj"));
    if (!self || !ok)
        co_return;
    error.reset();
    busy = true;
    safeNotify();
    try {
        visitors = Visitors{};
        co_await api.setVisitors(dateKey(), visitors);
    } catch (const std::exception &e) {
        if (self)
            error = QStringLiteral("Greška (reset): ") + errorText(e);
    }
    if (!self)
        co_return;
    busy = false;
    safeNotify();
}

void DailySalesVM::dispose()
{
    stopRealtime();
    SafeChangeNotifier::dispose();
}
