#pragma once
// Sending or keeping the local order draft, shared by the stock overview and
// the quick order screen: the user's choice (keep on the device, or send with
// e-mail recipients and an optional XLSX attachment), the activity-log entry,
// the order request, emptying the draft, and the order mail with an XLSX or,
// after a failed XLSX, a CSV attachment. The attachments are written into a
// private temporary folder that goes when the submission ends.
#include "core/api/state/safe_change_notifier.h"
#include "core/stock/stock_models.h"
#include "features/zaliha_i_narudzbe/utils/order_files.h"
#include "features/zaliha_i_narudzbe/vm/stock_snack.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class OrderDraft;
class Preferences;
class StockApi;
class UserActivityLogger;

struct DraftSubmitChoice
{
    enum class Action { send, save };
    Action action = Action::send;
    QStringList recipients; // in the order they were chosen
    bool attachXlsx = false;
};

class OrderSubmission
{
public:
    struct Options
    {
        order_files::Columns columns = order_files::Columns::withUnit;
        // The activity log of a sent order; none writes no entry.
        UserActivityLogger *logger = nullptr;
    };
    // The dialog: none when the user closed it.
    using PickFn = std::function<QCoro::Task<std::optional<DraftSubmitChoice>>()>;
    using SnackFn = std::function<void(const QString &message, StockSnackKind kind, int durationMs)>;

    // `changed` runs when submitting() changes.
    OrderSubmission(StockApi &api, Preferences &prefs, OrderDraft &draft, Options options,
                    std::function<void()> changed = {});

    void setPicker(PickFn f) { m_pick = std::move(f); }
    void setSnack(SnackFn f) { m_snack = std::move(f); }
    // Called with the path of each attachment file once it is written (tests).
    void setFileHook(std::function<void(const QString &path)> f) { m_fileHook = std::move(f); }

    bool submitting() const { return m_submitting; }

    // The whole flow. `owner` is the view model that holds this object and the
    // draft: once it is disposed nothing more is shown, once it is gone
    // nothing of it is touched.
    QCoro::Task<void> submit(QPointer<SafeChangeNotifier> owner);

    // ---- The pieces, public for tests.
    static QString logDetails(const QList<OrderDraftLine> &lines);
    static QString attachmentName(qint64 orderId, qint64 epochMs, const QString &extension);

private:
    StockApi &m_api;
    Preferences &m_prefs;
    OrderDraft &m_draft;
    Options m_options;
    std::function<void()> m_changed;
    PickFn m_pick;
    SnackFn m_snack;
    std::function<void(const QString &)> m_fileHook;
    bool m_submitting = false;
};

// Runs `submission` for `owner`, keeping the submission alive until its flow
// ends (a handler that owns it through a shared pointer).
QCoro::Task<void> runOrderSubmission(std::shared_ptr<OrderSubmission> submission, QPointer<SafeChangeNotifier> owner);
