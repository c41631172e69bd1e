/*
 * Drives the order administration: it loads the order list and one selected order, holds the typed
 * quantities and note as drafts, and sends changes, deletions and exports. List, detail and delete
 * calls run on separate VmOperations, while m_error is one shared message for the screen. Loading
 * a detail replaces the drafts through setupControllers(); a successful update reloads the detail
 * and then the list, whereas a failed one leaves the drafts alone. Updating, deleting and
 * exporting act on m_detail and do nothing until a detail has loaded.
 */
#include "features/zaliha_i_narudzbe/vm/stock_orders_admin_vm.h"
#include "core/api/api_exception.h"
#include "core/text/field_limit_check.h"
#include "utils/text_utils.h"
#include "core/files/desktop_opener.h"
#include "core/files/file_shown.h"
#include "core/preferences.h"
#include "core/stock/stock_api.h"
#include "core/stock/stock_api_exception.h"
#include "features/zaliha_i_narudzbe/utils/order_admin_logic.h"
#include "features/zaliha_i_narudzbe/utils/order_exporter.h"

#include <QPointer>
#include <memory>

StockOrdersAdminVM::StockOrdersAdminVM(StockApi &api, Preferences &prefs, QObject *parent)
    : SafeChangeNotifier(parent), m_api(api), m_prefs(prefs)
{
}

StockOrdersAdminVM::~StockOrdersAdminVM() { dispose(); }

void StockOrdersAdminVM::dispose() { SafeChangeNotifier::dispose(); }

// Falls back to 0 when no id is stored; updateOrder() and deleteOrder() take 0 or less as nobody
// signed in and send nothing.
qint64 StockOrdersAdminVM::userId() const { return m_prefs.getInt(QStringLiteral("user_id")).value_or(0); }

QCoro::Task<void> StockOrdersAdminVM::fetchList()
{
    m_error.reset();
    auto load = [this](VmOperations::Current current) -> QCoro::Task<void> {
        QCoro::Task<OrderAdminList> loading = m_api.fetchOrderAdminList();
        OrderAdminList list = co_await std::move(loading);
        if (!current())
            co_return;
        m_list = std::move(list);
        safeNotify();
        // With an order selected, its detail is reloaded as part of the list load, so this load
        // ends only after the detail has answered too.
        if (m_selectedId) {
            QCoro::Task<void> detail = fetchDetail(*m_selectedId);
            co_await std::move(detail);
        }
    };
    // listLoading() stays true until the first load to end sets m_listSettled, which covers the
    // time before any load has started.
    VmOperations::Hooks hooks{.onFailure = [this] { m_error = m_listOps.error(); },
                              .atEnd = [this] { m_listSettled = true; }};
    QCoro::Task<void> op = m_listOps.runLoad(0, QString(), load, hooks);
    co_await op;
}

QCoro::Task<void> StockOrdersAdminVM::fetchDetail(qint64 orderId)
{
    // The old detail goes before the request is sent, so saving, deleting and exporting find
    // nothing to act on while the new one is on its way.
    m_detail.reset();
    // An earlier selection that answers last never replaces the newest.
    auto load = [this, orderId](VmOperations::Current current) -> QCoro::Task<void> {
        QCoro::Task<OrderAdminDetail> loading = m_api.fetchOrderAdminDetail(orderId);
        OrderAdminDetail answer = co_await std::move(loading);
        if (!current())
            co_return;
        m_detail = std::move(answer);
        // Fresh data ends editing and overwrites the drafts, so texts typed for the previous
        // detail cannot be sent with this one.
        m_editing = false;
        setupControllers(*m_detail);
    };
    QCoro::Task<void> op =
        m_detailOps.runLoad(0, QString(), load, {.onFailure = [this] { m_error = m_detailOps.error(); }});
    co_await op;
}

QCoro::Task<void> StockOrdersAdminVM::select(qint64 orderId)
{
    m_selectedId = orderId;
    safeNotify();
    QCoro::Task<void> loading = fetchDetail(orderId);
    co_await std::move(loading);
}

void StockOrdersAdminVM::setupControllers(const OrderAdminDetail &detail)
{
    m_qtyTexts.clear();
    for (const OrderAdminLine &l : detail.lines)
        m_qtyTexts.insert(l.id, QString::number(l.qty));
    m_note = detail.order.note.value_or(QString());
}

void StockOrdersAdminVM::refuse(const tesmor::FieldRefusal &refusal)
{
    if (m_snack)
        m_snack(refusal.text, StockSnackKind::error, 3000);
    if (!refusal.field.isEmpty() && m_pointAt)
        m_pointAt(refusal.field);
}

void StockOrdersAdminVM::setQtyText(qint64 lineId, const tesmor::TypedAmount &typed) { m_qtyTexts.insert(lineId, typed); }

void StockOrdersAdminVM::setNoteText(const QString &text) { m_note = text; }

bool StockOrdersAdminVM::hasUnsavedWork() const
{
    if (!m_detail)
        return false;
    if (m_note != m_detail->order.note.value_or(QString()))
        return true;
    // Compares the trimmed text and not the number: for a loaded 5, a shown " 5 " counts as
    // unchanged, while "05" counts as a change. A line with no draft falls back to the loaded text
    // and so is unchanged.
    for (const OrderAdminLine &l : m_detail->lines) {
        const QString loaded = QString::number(l.qty);
        if (m_qtyTexts.value(l.id, loaded).shown().trimmed() != loaded)
            return true;
    }
    return false;
}

void StockOrdersAdminVM::toggleEditing()
{
    m_editing = !m_editing;
    safeNotify();
}

// Lists each line of the order, changed or not. A text that gives no whole count falls back to the
// loaded quantity: with 4 loaded and an unreadable entry typed, 4 is sent.
QList<OrderLineQuantity> StockOrdersAdminVM::linePairs() const
{
    QList<OrderLineQuantity> pairs;
    if (!m_detail)
        return pairs;
    for (const OrderAdminLine &l : m_detail->lines) {
        const auto it = m_qtyTexts.constFind(l.id);
        const std::optional<qint64> typed = it == m_qtyTexts.constEnd() ? std::nullopt : it->wholeCount();
        pairs.push_back(OrderLineQuantity{l.id, typed.value_or(l.qty)});
    }
    return pairs;
}

QCoro::Task<void> StockOrdersAdminVM::changeStatus(QString status)
{
    QCoro::Task<void> t = updateOrder(false, order_admin::normalizeStatus(status));
    co_await std::move(t);
}

QCoro::Task<void> StockOrdersAdminVM::saveLines()
{
    QCoro::Task<void> t = updateOrder(true, std::nullopt);
    co_await std::move(t);
}

QCoro::Task<void> StockOrdersAdminVM::saveNote()
{
    QCoro::Task<void> t = updateOrder(false, std::nullopt);
    co_await std::move(t);
}

// Shared path of the three saves. The note goes out with each of them; the lines go only when
// withLines is set, and an absent status is passed on as absent.
QCoro::Task<void> StockOrdersAdminVM::updateOrder(bool withLines, std::optional<QString> status)
{
    if (!m_detail)
        co_return;
    const qint64 user = userId();
    if (user <= 0) {
        m_error = QStringLiteral("Nema user_id (nije prijavljen korisnik).");
        safeNotify();
        co_return;
    }
    if (const auto refusal = tesmor::limits::tooLong(tesmor::limits::orders::note, m_note)) {
        refuse({*refusal, kNoteField});
        co_return;
    }
    const qint64 orderId = m_detail->order.id;
    std::optional<QList<OrderLineQuantity>> lines;
    if (withLines)
        lines = linePairs();
    // The view model can be destroyed while the request is pending. The request therefore works on
    // copies and the api reference, and self is tested before members are touched again.
    QPointer<StockOrdersAdminVM> self(this);
    StockApi &api = m_api;
    const QString note = m_note;
    // A note saved alone that the server refuses is refused for the note
    // (no connection or server fault is).
    const bool noteAlone = !withLines && !status;
    // Shared because the lambda captures by value and what it sets must be readable after the
    // attempt ends.
    auto noteRefused = std::make_shared<bool>(false);
    auto sending = [&api, orderId, user, lines, note, status, noteAlone, noteRefused]() -> QCoro::Task<void> {
        try {
            QCoro::Task<void> request = api.updateOrderAdmin(orderId, user, lines, note, status);
            co_await std::move(request);
        } catch (const StockApiException &) {
            *noteRefused = noteAlone; // answered "ok": false
            // Rethrown so that attempt() still gets the failure and returns its text.
            throw;
        } catch (const ApiException &e) {
            // No status code counts as 0 and so is not a refusal of the note. For a note saved
            // alone, 422 points at the note while 503 does not.
            const int code = e.statusCode().value_or(0);
            *noteRefused = noteAlone && code >= 400 && code < 500;
            throw;
        }
    };
    // The change shows no busy state of its own; the reload after it does.
    QCoro::Task<std::optional<QString>> op =
        m_detailOps.attempt(QStringLiteral("Greška: "), sending, {}, VmOperations::Busy::hidden);
    const std::optional<QString> failure = co_await op;
    if (!self || !alive())
        co_return;
    if (failure) {
        // Nothing is reloaded: the typed quantities, the note and the editing
        // state stay as they are, and the user learns the change was not saved.
        refuse({*failure, *noteRefused ? kNoteField : QString()});
        co_return;
    }
    QCoro::Task<void> detail = fetchDetail(orderId);
    co_await std::move(detail);
    if (!self || !alive())
        co_return;
    QCoro::Task<void> list = fetchList();
    co_await std::move(list);
}

QCoro::Task<void> StockOrdersAdminVM::deleteOrder()
{
    if (!m_detail)
        co_return;
    // Taken before the question, so the order deleted is the one the user was asked about even if
    // the selection changes meanwhile.
    const qint64 orderId = m_detail->order.id;
    QPointer<StockOrdersAdminVM> self(this);
    // Without a confirmation callback this stays false and nothing is deleted.
    bool confirmed = false;
    if (m_confirmDelete) {
        QCoro::Task<bool> asking = m_confirmDelete(orderId);
        confirmed = co_await std::move(asking);
    }
    if (!confirmed || !self || !alive())
        co_return;
    const qint64 user = userId();
    if (user <= 0) {
        m_error = QStringLiteral("Nema user_id (nije prijavljen korisnik).");
        safeNotify();
        co_return;
    }
    m_error.reset();
    auto deleting = [this, self, user, orderId]() -> QCoro::Task<void> {
        QCoro::Task<void> request = m_api.deleteOrderAdmin(user, orderId);
        co_await std::move(request);
        if (!self || !alive())
            co_return;
        // The selection goes before the list is fetched; otherwise fetchList() would request the
        // detail of the order just deleted.
        m_selectedId.reset();
        m_detail.reset();
        m_editing = false;
        safeNotify();
        QCoro::Task<void> list = fetchList();
        co_await std::move(list);
    };
    QCoro::Task<void> op = m_deleteOps.run(QStringLiteral("Greška pri brisanju: "), deleting,
                                           {.onFailure = [this] { m_error = m_deleteOps.error(); }});
    co_await op;
}

QCoro::Task<void> StockOrdersAdminVM::exportOrder(bool xlsx) { co_await runExport(false, xlsx); }

QCoro::Task<void> StockOrdersAdminVM::exportOrderBySupplier(bool xlsx) { co_await runExport(true, xlsx); }

QCoro::Task<void> StockOrdersAdminVM::runExport(bool bySupplier, bool xlsx)
{
    if (!m_detail)
        co_return;
    auto exporter = std::make_shared<OrderExporter>(m_prefs, m_chooser);
    // A copy, so that selecting or reloading an order during the export does not change what is
    // written.
    const OrderAdminDetail order = *m_detail;
    const OrderExporter::Format format = xlsx ? OrderExporter::Format::xlsx : OrderExporter::Format::csv;
    QPointer<StockOrdersAdminVM> self(this);
    // The whole order is shown with its viewer, even when the screen has gone
    // meanwhile; files no viewer shows (one per supplier, or a viewer that
    // fails) are named with their place.
    auto where = std::make_shared<std::optional<QString>>();
    auto writing = [exporter, order, format, bySupplier, where,
                    opener = givenOrDesktop(m_opener)]() -> QCoro::Task<void> {
        QCoro::Task<QStringList> files =
            bySupplier ? exporter->exportBySupplier(order, format) : exporter->exportOrder(order, format);
        const QStringList written = co_await std::move(files);
        // With no file written, where stays empty and no message is shown at the end.
        if (written.isEmpty())
            co_return;
        if (bySupplier)
            *where = writtenFilesText(written);
        else {
            QCoro::Task<WrittenFile> opening = showWrittenFile(opener, written.first());
            *where = (co_await std::move(opening)).said;
        }
    };
    QCoro::Task<std::optional<QString>> op =
        m_detailOps.attempt(QStringLiteral("Greška pri exportu: "), writing, {}, VmOperations::Busy::hidden);
    const std::optional<QString> failure = co_await op;
    if (!self || !alive())
        co_return;
    if (failure) {
        m_error = failure;
        safeNotify();
        co_return;
    }
    if (*where && m_snack)
        m_snack(**where, StockSnackKind::info, 8000);
}
