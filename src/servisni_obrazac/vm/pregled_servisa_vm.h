#pragma once
// The service documents list without its widgets: the filters and the sort
// that make up a fetch, the rows of the newest answer, and the PDF and
// deletion actions on a row.
#include "core/api/state/safe_change_notifier.h"
#include "core/api/state/vm_operations.h"
#include "core/files/desktop_opener.h"
#include "servisni_obrazac/models/servis_form.h"
#include "servisni_obrazac/vm/servis_snack.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QSet>
#include <optional>
#include <utility>

class Preferences;
class ServisApi;
class UserActivityLogger;

class PregledServisaUi
{
public:
    virtual ~PregledServisaUi() = default;
    virtual void showSnack(const QString &message, ServisSnack kind) = 0;
    // "Potvrda brisanja": true for "Obriši", false for "Odustani", nothing
    // when dismissed.
    virtual QCoro::Task<std::optional<bool>> confirmDelete(QString label) = 0;
    // Shows the details of form `id` and ends when they are closed.
    virtual QCoro::Task<void> showDetails(qint64 id) = 0;
};

class PregledServisaVM : public SafeChangeNotifier
{
    Q_OBJECT
public:
    static inline const QString kModule = QStringLiteral("Pregled servisnih dokumenata");

    PregledServisaVM(ServisApi &api, Preferences &prefs, UserActivityLogger *logger, FileOpener opener,
                     PregledServisaUi *ui, QObject *parent = nullptr);

    // Reads the user once, logs the opening and fetches.
    QCoro::Task<void> start();

    qint64 userId() const { return m_userId; }
    // A fetch runs (and before start()).
    bool loading() const { return !m_started || m_ops.busy(); }
    const QList<ServisForm> &rows() const { return m_rows; }
    bool deleting(qint64 id) const { return m_deleting.contains(id); }

    // ---- The query; every change fetches at once.
    QString searchText() const { return m_search; }
    bool onlyWithPdf() const { return m_onlyPdf; }
    bool onlyInWarranty() const { return m_onlyWarranty; }
    std::optional<std::pair<QDate, QDate>> period() const { return m_period; }
    QString sortKey() const { return m_sortKey; }
    void setSearchText(const QString &text);
    void toggleOnlyWithPdf();
    void toggleOnlyInWarranty();
    void setPeriod(QDate from, QDate to);
    // "datum", "uredaj" or "korisnik".
    void setSortKey(const QString &key);
    // Text, period and switches cleared in one fetch; the sort stays.
    void clearFilters();
    // "Nije odabrano", or both ends as "dd.MM.yyyy" joined by " – ".
    QString periodText() const;
    std::pair<QDate, QDate> initialRange(QDate today) const;
    static QDate pickerFirstDate() { return QDate(2022, 1, 1); }
    static QDate pickerLastDate(QDate today) { return today.addDays(30); }

    // Only the newest fetch's answer is shown; a failed fetch keeps the rows
    // and says why in loadError() until the next fetch starts.
    QCoro::Task<void> fetch();
    const std::optional<QString> &loadError() const { return m_ops.error(); }

    // ---- Row actions.
    QCoro::Task<void> openDetails(ServisForm row);
    // A PDF no viewer takes says where it is.
    QCoro::Task<void> openPdf(ServisForm row);
    QCoro::Task<void> deleteRow(ServisForm row);

private:
    void refetch();
    void snack(const QString &message, ServisSnack kind);

    ServisApi &m_api;
    Preferences &m_prefs;
    UserActivityLogger *m_logger;
    FileOpener m_opener;
    PregledServisaUi *m_ui;
    VmOperations m_ops{*this};
    bool m_started = false;
    qint64 m_userId = 0;
    QList<ServisForm> m_rows;
    QSet<qint64> m_deleting;
    QString m_search;
    bool m_onlyPdf = false;
    bool m_onlyWarranty = false;
    std::optional<std::pair<QDate, QDate>> m_period;
    QString m_sortKey = QStringLiteral("datum");
};
