/*
 * Carries an order draft from the user's choice to its end in one coroutine, `submit`. Once a
 * choice is made it copies what later steps need, then either stores the draft or sends it. The
 * order request divides the flow: an error before it reaches the outer catch and leaves the draft
 * as it was, while a mail error after it gives only a warning, because the order exists by then.
 * `m_submitting` is true between the two calls of `m_changed`, and messages go through a local
 * lambda that falls silent once the owner is disposed or gone.
 */
#include "features/zaliha_i_narudzbe/vm/order_submission.h"
#include "core/files/writable_path.h"
#include "core/api/api_exception.h"
#include "core/files/atomic_write.h"
#include "core/preferences.h"
#include "db/user_activity_logger.h"
#include "core/stock/stock_api.h"
#include "core/stock/stock_api_exception.h"
#include "features/zaliha_i_narudzbe/utils/stock_format.h"
#include "features/zaliha_i_narudzbe/vm/order_draft.h"
#include "utils/excel_export_helper.h"
#include "utils/hr_format.h"
#include "utils/text_utils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

namespace {

// Messages that carry the text of a caught error stay twice as long as the others.
constexpr int kLongSnackMs = 6000;
constexpr int kDefaultSnackMs = 3000;

// Writes one attachment into `dir`; answers its path.
QString writeAttachment(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    // QTemporaryDir reports a failed creation only through isValid(). Throwing here makes it count
    // as a failed attachment, which the callers catch, so the order itself is not affected.
    if (!dir.isValid())
        throw TesmorException(QStringLiteral("Ne mogu stvoriti privremenu mapu za prilog."));
    const QString path = QDir(dir.path()).filePath(fitFileName(name));
    writeFileAtomically(path, bytes);
    return path;
}

} // namespace

OrderSubmission::OrderSubmission(StockApi &api, Preferences &prefs, OrderDraft &draft, Options options,
                                 std::function<void()> changed)
    : m_api(api), m_prefs(prefs), m_draft(draft), m_options(options), m_changed(std::move(changed))
{
}

// Suppliers are counted once per trimmed name, and a line without a name still counts as a line.
// Quantities 2, 3 and 4 for "A", "A" and no name, with unit costs 1.5, none and 2, give 1
// supplier, 3 lines, 9 pieces and an estimate of 1.5 * 2 + 2 * 4 = 11.
QString OrderSubmission::logDetails(const QList<OrderDraftLine> &lines)
{
    QSet<QString> suppliers;
    qint64 pieces = 0;
    double value = 0;
    for (const OrderDraftLine &l : lines) {
        const QString name = tesmor::trim(l.supplierName);
        if (!name.isEmpty())
            suppliers.insert(name);
        pieces += l.qty;
        // A line without a unit cost adds its pieces but no money, so the estimate covers only the
        // priced lines.
        if (l.unitCost)
            value += *l.unitCost * double(l.qty);
    }
    return QStringLiteral("Dobavljača: %1, Linija: %2, Kom: %3, Procjena: %4")
        .arg(tesmor::formatIntHr(suppliers.size()))
        .arg(tesmor::formatIntHr(lines.size()))
        .arg(tesmor::formatIntHr(pieces))
        .arg(stock_format::money(value));
}

// Order 12 at 1700000000000 with "xlsx" gives narudzba_12_1700000000000.xlsx.
QString OrderSubmission::attachmentName(qint64 orderId, qint64 epochMs, const QString &extension)
{
    return QStringLiteral("narudzba_%1_%2.%3").arg(orderId).arg(epochMs).arg(extension);
}

QCoro::Task<void> OrderSubmission::submit(QPointer<SafeChangeNotifier> owner)
{
    // Two ends are told apart: a disposed owner still exists and its members may be used, a
    // destroyed one leaves the QPointer null. Messages stop in both cases.
    auto shown = [owner] { return owner && !owner->isDisposed(); };
    // A second press while an order is on its way is held off by the press
    // guard of the button that started it: the draft's buttons are made once.
    if (!owner)
        co_return;
    // The handler is copied because the member may be destroyed during a wait; `say` therefore
    // captures no `this`.
    const SnackFn snack = m_snack;
    auto say = [shown, snack](const QString &message, StockSnackKind kind, int ms = kDefaultSnackMs) {
        if (shown() && snack)
            snack(message, kind, ms);
    };
    if (m_draft.isEmpty()) {
        say(QStringLiteral("Skica narudžbe je prazna."), StockSnackKind::info);
        co_return;
    }
    std::optional<DraftSubmitChoice> choice;
    // Without a picker the choice stays empty, and the flow ends just as when the dialog is
    // closed.
    if (m_pick) {
        QCoro::Task<std::optional<DraftSubmitChoice>> asking = m_pick();
        choice = co_await std::move(asking);
    }
    // The dialog may have outlived the screen, so this test must come before any member is used
    // again.
    if (!choice || !shown())
        co_return;

    // From here on the view model may go while a request runs: everything the
    // flow needs after a wait is a local, and the draft is touched only while
    // its owner lives.
    m_submitting = true;
    if (m_changed)
        m_changed();
    // These references bind to the outside objects, not to the members, so they stay usable after
    // this object is gone. Both objects must outlive the flow, since they are used after waits
    // without a check.
    StockApi &api = m_api;
    Preferences &prefs = m_prefs;
    OrderDraft *draft = &m_draft;
    const Options options = m_options;
    const std::function<void(const QString &)> fileHook = m_fileHook;
    // A copy, so that the log entry, the request and the attachments describe the same lines even
    // if the draft is edited or emptied meanwhile.
    const QList<OrderDraftLine> lines = draft->lines();

    QString failure;
    try {
        // A missing id becomes 0 and is refused together with negative ones.
        const qint64 userId = prefs.getInt(QStringLiteral("user_id")).value_or(0);
        if (userId <= 0) {
            say(QStringLiteral("Nema user_id u aplikaciji (nije prijavljen korisnik)."), StockSnackKind::error);
        } else if (choice->action == DraftSubmitChoice::Action::save) {
            // Nothing has been awaited since the last owner check, so the draft can be used here
            // without another one.
            draft->persist();
            say(QStringLiteral("Skica narudžbe spremljena na uređaj."), StockSnackKind::success);
            draft->setStatus(QStringLiteral("draft"));
        } else {
            // The entry is awaited before the request, so it records the attempt; if writing it
            // throws, the order is not sent.
            if (options.logger) {
                QCoro::Task<void> logging =
                    options.logger->create(QStringLiteral("Narudžbe"), QStringLiteral("Spremanje/Slanje narudžbe"),
                                           logDetails(lines), QStringLiteral("narudzba"));
                co_await std::move(logging);
            }
            QCoro::Task<int> sending = api.sendOrder(userId, lines);
            const qint64 orderId = co_await std::move(sending);
            // The order exists now: the draft goes, also when its screen has
            // closed meanwhile, so that it is not sent twice.
            if (owner)
                draft->emptyLines();
            prefs.remove(OrderDraft::kKey);
            if (shown())
                draft->setStatus(QStringLiteral("submitted"));

            const QStringList recipients = choice->recipients;
            bool attach = choice->attachXlsx;
            // With no recipients the mail counts as done, which leads straight to the plain
            // success message.
            bool mailDone = recipients.isEmpty();
            QString mailError;
            if (!mailDone) {
                QTemporaryDir folder; // removed with everything in it when the flow ends
                if (attach) {
                    QString xlsxPath;
                    try {
                        QByteArray bytes;
                        // An exception from the encoder and an empty result end alike: `bytes`
                        // stays empty and the check below turns both into one message.
                        try {
                            bytes = ExcelExportHelper::encodeSheet(
                                QStringLiteral("Narudzba"), order_files::attachmentSheetRows(lines, options.columns));
                        } catch (const std::exception &) {
                        }
                        if (bytes.isEmpty())
                            throw StockApiException(QStringLiteral("Ne mogu generirati XLSX datoteku."));
                        const QString name =
                            attachmentName(orderId, QDateTime::currentMSecsSinceEpoch(), QStringLiteral("xlsx"));
                        const QString path = writeAttachment(folder, name, bytes);
                        if (fileHook)
                            fileHook(path);
                        // Set last, so a failure in writing or in the hook leaves it empty and the
                        // upload is skipped.
                        xlsxPath = path;
                    } catch (const std::exception &e) {
                        mailError = exceptionText(e);
                    }
                    if (!xlsxPath.isEmpty()) {
                        const QString path = xlsxPath;
                        bool sent = false;
                        try {
                            QCoro::Task<void> upload = api.sendOrderEmailWithAttachment(
                                path, QFileInfo(path).fileName(), orderId, recipients);
                            co_await std::move(upload);
                            sent = true;
                        } catch (const std::exception &e) {
                            mailError = exceptionText(e);
                        }
                        // Removed whether or not the upload succeeded.
                        QFile::remove(path);
                        mailDone = sent;
                    }
                    if (!mailDone) {
                        // The CSV attempt; the first error is the one reported.
                        QString path;
                        try {
                            const QString name =
                                attachmentName(orderId, QDateTime::currentMSecsSinceEpoch(), QStringLiteral("csv"));
                            path = writeAttachment(folder, name,
                                                   order_files::attachmentCsvBytes(
                                                       order_files::attachmentCsvRows(lines, options.columns)));
                            if (fileHook)
                                fileHook(path);
                        } catch (const std::exception &) {
                            // The hook can throw after the path was set; clearing it skips the
                            // upload then too.
                            path.clear();
                        }
                        if (!path.isEmpty()) {
                            try {
                                QCoro::Task<void> upload = api.sendOrderEmailWithAttachment(
                                    path, QFileInfo(path).fileName(), orderId, recipients);
                                co_await std::move(upload);
                                mailDone = true;
                                // Selects the success message that does not mention an attachment.
                                attach = false;
                            } catch (const std::exception &) {
                            }
                            QFile::remove(path);
                        }
                        if (!mailDone)
                            say(QStringLiteral("Narudžba je poslana, ali email nije poslan: ") + mailError,
                                StockSnackKind::warning, kLongSnackMs);
                    }
                } else {
                    // Caught here because the outer catch would report the whole submission as
                    // failed, although the order has been accepted.
                    try {
                        QCoro::Task<void> mail = api.sendOrderEmail(orderId, recipients);
                        co_await std::move(mail);
                        mailDone = true;
                    } catch (const std::exception &e) {
                        say(QStringLiteral("Narudžba je poslana, ali email nije poslan: ") + exceptionText(e),
                            StockSnackKind::warning, kLongSnackMs);
                    }
                }
            }
            if (mailDone) {
                if (recipients.isEmpty())
                    say(QStringLiteral("Narudžba poslana."), StockSnackKind::success);
                else if (attach)
                    say(QStringLiteral("Narudžba poslana i email je poslan (s prilogom)."), StockSnackKind::success);
                else
                    say(QStringLiteral("Narudžba poslana i email je poslan."), StockSnackKind::success);
            }
        }
    } catch (const std::exception &e) {
        failure = exceptionText(e);
    }
    if (!failure.isEmpty())
        say(QStringLiteral("Greška: ") + failure, StockSnackKind::error, kLongSnackMs);
    // A disposed owner that still exists gets its flag reset as well; only a destroyed one is left
    // alone.
    if (owner) {
        m_submitting = false;
        if (m_changed)
            m_changed();
    }
}

QCoro::Task<void> runOrderSubmission(std::shared_ptr<OrderSubmission> submission, QPointer<SafeChangeNotifier> owner)
{
    // `submit` works on a raw `this`. The shared pointer is taken by value, so it sits in this
    // coroutine's frame until the wait below ends; a reference would not keep the object.
    QCoro::Task<void> running = submission->submit(owner);
    co_await std::move(running);
}
