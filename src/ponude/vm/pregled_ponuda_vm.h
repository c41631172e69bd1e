#pragma once
// The state and operations of the offer list: the two search texts, the
// period, the only-accepted flag and the sort key that make up the query;
// the offers of the newest answer; the acceptance flip shown before the
// server answers; the deletion after a question; the items loaded for the
// details. The screen shows this state and forwards the user's actions.
#include "core/api/state/safe_change_notifier.h"
#include "core/api/state/vm_operations.h"
#include "core/offers/ponuda.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

class PonudaApi;
class UserActivityLogger;

// What the list asks of its screen.
class PregledPonudaUi
{
public:
    virtual ~PregledPonudaUi() = default;
    // The delete question: true, false, or nothing when dismissed.
    virtual QCoro::Task<std::optional<bool>> confirmDelete(QString title, QString message) = 0;
    virtual void showError(const QString &message) = 0;
};

class PregledPonudaVM : public SafeChangeNotifier
{
    Q_OBJECT
public:
    static inline const QString kModule = QStringLiteral("Pregled ponuda");

    // `logger` may be null (nothing is logged).
    PregledPonudaVM(PonudaApi &api, UserActivityLogger *logger, PregledPonudaUi *ui, QObject *parent = nullptr);

    // ---- The query.
    QString customerText() const { return m_customer; }
    QString supplierText() const { return m_supplier; }
    bool onlyAccepted() const { return m_onlyAccepted; }
    std::optional<std::pair<QDate, QDate>> period() const { return m_period; }
    QString sortKey() const { return m_sortKey; }
    // Every edit of a search field loads at once: no delay, no minimum length.
    void setCustomerText(const QString &text);
    void setSupplierText(const QString &text);
    void toggleOnlyAccepted();
    void setPeriod(QDate from, QDate to);
    // "datum", "ukupno" or "ruc"; the direction is always descending.
    void setSortKey(const QString &key);
    // Empties both texts, drops the period and the flag, keeps the sort, and
    // loads once.
    void clearFilters();

    // ---- The range picker's bounds and its first range.
    static QDate pickerFirstDate() { return QDate(2022, 1, 1); }
    // Today plus 30 calendar days (a day of a clock change is no shorter).
    static QDate pickerLastDate(QDate today) { return today.addDays(30); }
    // The chosen period, or the first of `today`'s month to `today`.
    std::pair<QDate, QDate> initialRange(QDate today) const;
    // "Nije odabrano", or both ends as "dd.MM.yyyy" joined by " – ".
    QString periodText() const;

    // ---- The list.
    // Loading from the start, before the screen asks for the first load.
    bool loading() const { return m_ops.busy() || !m_settled; }
    const QList<Ponuda> &offers() const { return m_offers; }
    // Loads the list. Only the newest of overlapping loads is applied; a
    // failed newest load stops the spinner, keeps the last list and says why
    // in loadError() until the next load starts.
    QCoro::Task<void> fetchPonude();
    const std::optional<QString> &loadError() const { return m_ops.error(); }

    // ---- Operations on one offer (found by its id in the shown list).
    // Flips the acceptance at once, asks the server, logs and reloads; a
    // refusal flips it back and reports "Ne mogu promijeniti status: ".
    QCoro::Task<void> toggleAcceptance(Ponuda offer);
    // Asks, deletes, logs and reloads; only the answer true deletes.
    QCoro::Task<void> deleteOffer(Ponuda offer);
    // The offer with its items loaded, logged as opened; nothing (with an
    // error message) when the items cannot be loaded.
    QCoro::Task<std::optional<Ponuda>> loadForDetails(Ponuda offer);

    // The card texts.
    static QString validityText(const Ponuda &p);
    static QString moneyText(double v); // "1.234,50 €"

private:
    Ponuda *findOffer(std::optional<qint64> id);
    void reload();
    void log(QCoro::Task<void> entry, const char *what);

    PonudaApi &m_api;
    UserActivityLogger *m_logger;
    PregledPonudaUi *m_ui;
    QString m_customer;
    QString m_supplier;
    bool m_onlyAccepted = false;
    std::optional<std::pair<QDate, QDate>> m_period;
    QString m_sortKey = QStringLiteral("datum");
    VmOperations m_ops{*this};
    bool m_settled = false;
    QList<Ponuda> m_offers;
};
