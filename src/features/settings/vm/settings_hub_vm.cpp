/*
 * Gathers the short summaries the settings hub shows and edits the import files' folders and
 * names. start() launches two server loads, each with its own VmOperations, and reads the rest
 * from the preferences directly. Typed file names are shown at once but wait in m_pending, one
 * timer per import kind, until the timer fires or flushPendingNames() writes them. Destruction and
 * dispose() both flush, so a name typed just before closing is still written.
 */
#include "features/settings/vm/settings_hub_vm.h"
#include "utils/hr_format.h"

#include "core/imports/import_file_keys.h"
#include "core/preferences.h"
#include "core/sales/sales_api.h"
#include "core/stock/order_inquiry_prefs.h"
#include "core/stock/stock_api.h"
#include "features/settings/utils/settings_texts.h"
#include "utils/coro_utils.h"
#include "utils/qt_one_shot_timer.h"
#include "utils/text_utils.h"

#include <QPointer>

namespace {

const imports::ImportFileKeys &keysOf(SettingsHubVM::ImportKind k)
{
    switch (k) {
    case SettingsHubVM::ImportKind::primke:
        return imports::kPrimkeFileKeys;
    case SettingsHubVM::ImportKind::sales:
        return imports::kSalesFileKeys;
    // Wholesale leaves the switch for the final return, so the function has a result on every
    // path.
    case SettingsHubVM::ImportKind::wholesale:
        break;
    }
    return imports::kWholesaleFileKeys;
}

// loadImportFoldersSummary() walks this list, so an import kind missing here would not have its
// folder and name read.
constexpr SettingsHubVM::ImportKind kKinds[] = {SettingsHubVM::ImportKind::primke, SettingsHubVM::ImportKind::sales,
                                                SettingsHubVM::ImportKind::wholesale};

// A missing value and a blank one both come out as none, so callers need a single check for "not
// set".
std::optional<QString> trimmedOrNone(const std::optional<QString> &v)
{
    const QString t = v ? tesmor::trim(*v) : QString();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

} // namespace

SettingsHubVM::SettingsHubVM(SalesApi &sales, StockApi &stock, Preferences &prefs, PdfSummaryKeys pdfKeys,
                             TimerFactory timers, QObject *parent)
    : SafeChangeNotifier(parent), m_sales(sales), m_stock(stock), m_prefs(prefs), m_pdfKeys(std::move(pdfKeys)),
      m_timers(std::move(timers))
{
    if (!m_timers)
        m_timers = [] { return std::make_unique<QtOneShotTimer>(); };
    m_pdfPrefix = m_pdfKeys.serviceDefaultPrefix;
}

// Harmless after dispose(): the first flush empties each waiting text, so a second one finds
// nothing to write.
SettingsHubVM::~SettingsHubVM() { flushPendingNames(); }

void SettingsHubVM::dispose()
{
    flushPendingNames();
    SafeChangeNotifier::dispose();
}

void SettingsHubVM::start()
{
    // The server loads are not awaited, so a slow or failing server does not hold up the summaries
    // read from the preferences below.
    tesmor::fireAndForget(loadScheduleSummary(), "SettingsHubVM::loadScheduleSummary");
    tesmor::fireAndForget(loadOrderRecipientsSummary(), "SettingsHubVM::loadOrderRecipientsSummary");
    loadOrderMailSettingsSummary();
    loadPdfSummary();
    loadPonudePdfSummary();
    loadImportFoldersSummary();
}

QCoro::Task<void> SettingsHubVM::loadScheduleSummary()
{
    QPointer<SettingsHubVM> self(this);
    SalesApi &api = m_sales;
    // Only the newest run applies what it read: a run started before an
    // edit must not bring the older schedule back.
    std::function<QCoro::Task<void>(VmOperations::Current)> body =
        [self, &api](VmOperations::Current current) -> QCoro::Task<void> {
            const DailySalesSchedule s = co_await api.fetchDailySalesSchedule();
            // The check follows the single wait, and the fields are then set without another one,
            // so the summary does not mix two schedules.
            if (!self || !current())
                co_return;
            const QString name = tesmor::trim(s.name);
            self->m_scheduleActive = s.isActive;
            self->m_scheduleName = name.isEmpty() ? QStringLiteral("Dnevna prodaja") : name;
            self->m_scheduleDays = settings_texts::daysShortFromMask(s.daysMask);
            self->m_scheduleTimes = settings_texts::timesShort(s.times);
            self->m_scheduleRecipients = int(s.recipients.size());
            self->m_scheduleNextRun = s.nextRunAtUtc;
        };
    VmOperations::Hooks hooks;
    // Until a first load has ended, scheduleLoading() stays true; otherwise the hub would report a
    // missing schedule before asking for it.
    hooks.atEnd = [self] {
        if (self)
            self->m_scheduleSettled = true;
    };
    co_await m_scheduleOps.runLoad(0, QString(), std::move(body), std::move(hooks));
}

QCoro::Task<void> SettingsHubVM::loadOrderRecipientsSummary()
{
    QPointer<SettingsHubVM> self(this);
    StockApi &api = m_stock;
    std::function<QCoro::Task<void>(VmOperations::Current)> body =
        [self, &api](VmOperations::Current current) -> QCoro::Task<void> {
            const QStringList list = co_await api.fetchOrderRecipients();
            if (!self || !current())
                co_return;
            self->m_recipientsCount = int(list.size());
        };
    VmOperations::Hooks hooks;
    hooks.atEnd = [self] {
        if (self)
            self->m_recipientsSettled = true;
    };
    co_await m_recipientOps.runLoad(0, QString(), std::move(body), std::move(hooks));
}

void SettingsHubVM::loadOrderMailSettingsSummary()
{
    int n = 0;
    // Blank entries are not counted: a list of one address and two blank strings gives 1, and a
    // missing key gives 0.
    for (const QString &e : m_prefs.getStringList(order_inquiry::kReplyToKey).value_or(QStringList()))
        if (!tesmor::isBlank(e))
            ++n;
    m_replyToCount = n;
    m_subject = m_prefs.getString(order_inquiry::kSubjectKey);
    safeNotify();
}

void SettingsHubVM::loadPdfSummary()
{
    m_pdfFolder = trimmedOrNone(m_prefs.getString(m_pdfKeys.serviceFolder));
    // A stored prefix that is blank counts as missing and gives way to the default.
    m_pdfPrefix = trimmedOrNone(m_prefs.getString(m_pdfKeys.servicePrefix)).value_or(m_pdfKeys.serviceDefaultPrefix);
    safeNotify();
}

void SettingsHubVM::loadPonudePdfSummary()
{
    m_ponudeFolder = trimmedOrNone(m_prefs.getString(m_pdfKeys.offerFolder));
    safeNotify();
}

void SettingsHubVM::loadImportFoldersSummary()
{
    for (ImportKind k : kKinds) {
        m_importFolder[k] = trimmedOrNone(m_prefs.getString(keysOf(k).folder));
        m_importName[k] = trimmedOrNone(m_prefs.getString(keysOf(k).filename));
    }
    m_importsLoading = false;
    safeNotify();
}

QString SettingsHubVM::navSubLabel() const
{
    // The order matters: an error is reported before the schedule's state, because values from an
    // earlier load stay in the fields when a later load fails. With no schedule read,
    // m_scheduleActive is empty, which differs from false, a paused schedule. An active one
    // without days or times and with 3 recipients reads "Aktivno", two dashes and "3 prim.",
    // parted by dots.
    if (scheduleLoading())
        return QStringLiteral("Učitavam…");
    if (scheduleError())
        return QStringLiteral("Nije dostupno (klikni za detalje)");
    if (!m_scheduleActive)
        return QStringLiteral("Nema schedule-a u bazi");
    const QString dash = settings_texts::kDash;
    return (*m_scheduleActive ? QStringLiteral("Aktivno") : QStringLiteral("Pauzirano")) + QStringLiteral(" · ")
         + (m_scheduleDays.isEmpty() ? dash : m_scheduleDays) + QStringLiteral(" · ")
         + (m_scheduleTimes.isEmpty() ? dash : m_scheduleTimes) + QStringLiteral(" · ")
         + tesmor::formatIntHr(m_scheduleRecipients) + QStringLiteral(" prim.");
}

QString SettingsHubVM::nextRunLabelLocal() const
{
    // A schedule not read yet is labelled like an inactive one.
    return settings_texts::nextRunLabelLocal(m_scheduleActive.value_or(false), m_scheduleNextRun);
}

QString SettingsHubVM::mailNavSubLabel() const
{
    return QStringLiteral("Reply-To: ") + tesmor::formatIntHr(m_replyToCount) + QStringLiteral(" • Predmet: ")
         + settings_texts::shortTpl(m_subject);
}

void SettingsHubVM::importFileNameTyped(ImportKind k, const QString &text)
{
    const QString t = tesmor::trim(text);
    m_importName[k] = t.isEmpty() ? std::nullopt : std::optional<QString>(t);
    std::shared_ptr<PendingName> &p = m_pending[k];
    if (!p) {
        p = std::make_shared<PendingName>();
        p->timer = m_timers();
        // The callback is kept by the timer, and the timer belongs to the PendingName. A shared
        // pointer captured here would make the two keep each other alive.
        std::weak_ptr<PendingName> weak = p;
        p->timer->onTimeout([this, k, weak] {
            if (auto pending = weak.lock(); pending && pending->text) {
                const QString value = *pending->text;
                pending->text.reset();
                writeName(k, value);
            }
        });
    }
    // An empty string still counts as waiting and later removes the key; an optional without a
    // value means nothing waits. Each keystroke starts the delay anew: changes at 0 and 200 ms
    // lead to one write at about 550 ms.
    p->text = t;
    p->timer->start(kNameSaveDelayMs);
    safeNotify();
}

void SettingsHubVM::writeName(ImportKind k, const QString &trimmed)
{
    if (trimmed.isEmpty())
        m_prefs.remove(keysOf(k).filename);
    else
        m_prefs.setString(keysOf(k).filename, trimmed);
}

void SettingsHubVM::flushPendingNames()
{
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        PendingName &p = *it.value();
        // Stopping the timer first keeps it from firing for a name already written here. The entry
        // itself stays, so further typing reuses its timer.
        p.timer->stop();
        if (p.text) {
            const QString value = *p.text;
            p.text.reset();
            writeName(it.key(), value);
        }
    }
}

void SettingsHubVM::setImportFolder(ImportKind k, const QString &folder)
{
    const QString t = tesmor::trim(folder);
    if (t.isEmpty())
        return;
    // A folder is a finished choice, unlike a name being typed, so it is stored without delay.
    m_prefs.setString(keysOf(k).folder, t);
    m_importFolder[k] = t;
    safeNotify();
}
