#pragma once
// The supplier inquiry: one supplier group of an order is asked for an offer
// by e-mail. The state of its dialog (recipients, subject, message and the
// footer choices, prefilled from the settings' preferences, read anew at
// each opening) and the sending; the server writes the mail.
#include "core/api/state/safe_change_notifier.h"
#include "core/api/state/vm_operations.h"
#include "core/stock/stock_models.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QStringList>
#include <optional>

class Preferences;
class StockApi;

class SupplierInquiryVM : public SafeChangeNotifier
{
    Q_OBJECT
public:
    struct Group
    {
        QList<OrderAdminLine> lines;
        qint64 orderId = 0;
        std::optional<qint64> supplierId;
        QString name;
    };
    static inline const QString kDefaultSubject = QStringLiteral("Tesmor — Upit za ponudu");
    static inline const QString kDefaultMessage = QStringLiteral("Molim ponudu za sljedeće stavke:\n");
    static inline const QString kDefaultStandardRequest =
        QStringLiteral("Molimo cijenu, rok isporuke i minimalnu količinu (ako postoji).");

    // Reads the preferences; start() loads the supplier's stored addresses.
    SupplierInquiryVM(StockApi &api, Preferences &prefs, Group group, QObject *parent = nullptr);

    QCoro::Task<void> start();

    // Every "{orderId}", then every "{supplierName}", replaced.
    static QString applyMailTemplate(const QString &tpl, qint64 orderId, const QString &supplierName);
    // Trimmed, lower-cased, with "@", without duplicates, sorted.
    static QStringList uniqEmails(const QStringList &list);

    const Group &group() const { return m_group; }
    qint64 totalQty() const;

    QString subject() const { return m_subject; }
    QString message() const { return m_message; }
    QString standardRequestText() const { return m_stdReqText; }
    QString manualText() const { return m_manual; }
    bool includeSignature() const { return m_includeSignature; }
    bool includeStandardRequest() const { return m_includeStdReq; }
    bool includeAutoNote() const { return m_includeAutoNote; }
    QStringList replyTo() const { return m_replyTo; }
    void setSubject(const QString &t) { m_subject = t; }
    void setMessage(const QString &t) { m_message = t; }
    void setStandardRequestText(const QString &t) { m_stdReqText = t; }
    void setManualText(const QString &t) { m_manual = t; }
    void setIncludeSignature(bool on);
    void setIncludeStandardRequest(bool on);
    void setIncludeAutoNote(bool on);

    enum class Addresses { loading, failed, loaded };
    Addresses addressState() const { return m_addressState; }
    QString addressError() const { return m_addressError; }
    QStringList storedAddresses() const { return m_stored; }
    bool isChosen(const QString &address) const { return m_chosen.contains(address); }
    void setChosen(const QString &address, bool on);
    // The chosen recipients in ascending order of their characters.
    QStringList recipients() const;

    void addManualRecipient();
    bool sending() const { return m_ops.busy(); }
    std::optional<QString> error() const { return m_ops.error(); }
    // True when the server took the inquiry (the dialog then closes).
    QCoro::Task<bool> send();
    // The text of the "Poslano" notice.
    QString sentMessage() const;

private:
    StockApi &m_api;
    Group m_group;
    QString m_subject;
    QString m_message;
    QString m_stdReqText;
    QString m_manual;
    bool m_includeSignature = true;
    bool m_includeStdReq = true;
    bool m_includeAutoNote = true;
    QStringList m_replyTo;
    Addresses m_addressState = Addresses::loading;
    QString m_addressError;
    QStringList m_stored;
    bool m_takenOver = false;
    QSet<QString> m_chosen;
    // The sending; the addresses' load shows its failure in their place.
    VmOperations m_ops{*this};
};
