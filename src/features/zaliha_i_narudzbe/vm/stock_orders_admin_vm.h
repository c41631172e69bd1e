#pragma once
// The state and operations of the orders administration: the list of
// submitted orders, the selected order with its editable quantities and
// note, status changes, deletion and the exports. The screen only shows
// this state and asks the user what the view model needs (a confirmation,
// a folder).
#include "core/api/state/field_refusal.h"
#include "core/api/state/safe_change_notifier.h"
#include "core/api/state/vm_operations.h"
#include "core/files/folder_resolver.h"
#include "utils/typed_amount.h"
#include "core/stock/stock_models.h"
#include "features/zaliha_i_narudzbe/vm/stock_snack.h"
#include "utils/file_opener.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class Preferences;
class StockApi;

class StockOrdersAdminVM : public SafeChangeNotifier
{
    Q_OBJECT
public:
    StockOrdersAdminVM(StockApi &api, Preferences &prefs, QObject *parent = nullptr);
    ~StockOrdersAdminVM() override;

    // ---- What the screen supplies.
    // The delete confirmation for an order id: true to go on.
    using ConfirmFn = std::function<QCoro::Task<bool>(qint64 orderId)>;
    using SnackFn = std::function<void(const QString &message, StockSnackKind kind, int durationMs)>;
    void setConfirmDelete(ConfirmFn f) { m_confirmDelete = std::move(f); }
    void setSnack(SnackFn f) { m_snack = std::move(f); }
    // Points the user at a field of the order by its key (kNoteField): it
    // takes the focus and comes into view.
    using PointAtFn = std::function<void(const QString &field)>;
    void setPointAt(PointAtFn f) { m_pointAt = std::move(f); }
    static inline const QString kNoteField = QStringLiteral("note");
    void setFolderChooser(FolderChooser f) { m_chooser = std::move(f); }
    void setFileOpener(FileOpener f) { m_opener = std::move(f); }

    // ---- Loading. Overlapping loads carry a generation: only the newest
    // answer (or failure) of each kind is applied.
    QCoro::Task<void> fetchList();
    QCoro::Task<void> fetchDetail(qint64 orderId);
    // Tapping an entry: selects it and loads it.
    QCoro::Task<void> select(qint64 orderId);

    // ---- Editing.
    void setQtyText(qint64 lineId, const tesmor::TypedAmount &typed);
    tesmor::AmountText qtyText(qint64 lineId) const { return m_qtyTexts.value(lineId).shown(); }
    void setNoteText(const QString &text);
    QString noteText() const { return m_note; }
    // Whether leaving would lose typed changes: a quantity or the note of the
    // selected order differs from the order as loaded.
    bool hasUnsavedWork() const;
    void toggleEditing();
    // A status button, "Spremi promjene", "Spremi napomenu". A refusal keeps
    // everything typed as it is; one of the note (its limit, or the server's
    // refusal of a note saved alone) points at the note.
    QCoro::Task<void> changeStatus(QString status);
    QCoro::Task<void> saveLines();
    QCoro::Task<void> saveNote();
    QCoro::Task<void> deleteOrder();

    // ---- Exports (true: XLSX, false: CSV).
    QCoro::Task<void> exportOrder(bool xlsx);
    QCoro::Task<void> exportOrderBySupplier(bool xlsx);

    // ---- State.
    // Loading from the start, before the screen asks for the first list.
    bool listLoading() const { return m_listOps.busy() || !m_listSettled; }
    std::optional<QString> error() const { return m_error; }
    // Why the newest load of the list failed, until the next one starts.
    const std::optional<QString> &listLoadError() const { return m_listOps.error(); }
    const std::optional<OrderAdminList> &list() const { return m_list; }
    std::optional<qint64> selectedId() const { return m_selectedId; }
    bool detailLoading() const { return m_detailOps.busy(); }
    bool deleting() const { return m_deleteOps.busy(); }
    const std::optional<OrderAdminDetail> &detail() const { return m_detail; }
    bool editing() const { return m_editing; }
    // The lines' quantities that saveLines() sends (public for tests).
    QList<OrderLineQuantity> linePairs() const;

    void dispose() override;

private:
    QCoro::Task<void> runExport(bool bySupplier, bool xlsx);
    bool alive() const { return !isDisposed(); }
    qint64 userId() const;
    QCoro::Task<void> updateOrder(bool withLines, std::optional<QString> status);
    void setupControllers(const OrderAdminDetail &detail);
    void refuse(const tesmor::FieldRefusal &refusal);

    StockApi &m_api;
    Preferences &m_prefs;
    ConfirmFn m_confirmDelete;
    SnackFn m_snack;
    PointAtFn m_pointAt;
    FolderChooser m_chooser;
    FileOpener m_opener;

    // One busy state each; the screen shows one error, the last failure's.
    VmOperations m_listOps{*this};
    VmOperations m_detailOps{*this};
    VmOperations m_deleteOps{*this};
    bool m_listSettled = false;
    std::optional<QString> m_error;
    std::optional<OrderAdminList> m_list;
    std::optional<qint64> m_selectedId;
    std::optional<OrderAdminDetail> m_detail;
    bool m_editing = false;
    QHash<qint64, tesmor::TypedAmount> m_qtyTexts;
    QString m_note;
};
