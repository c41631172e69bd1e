#pragma once
// The returns list: the search text (220 ms after the last change), the
// period, the rows of the newest load, printing a stored return again and
// deleting one after the user confirmed.
#include "core/api/state/debounced_list_vm.h"
#include "core/api/state/vm_operations.h"
#include "core/files/file_shown.h"
#include "povrat_robe/models/povrat_models.h"
#include "povrat_robe/vm/povrat_save_flow.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

// What the list asks of its screen; tests answer with canned replies.
struct PregledPovrataUi
{
    // The delete confirmation: true only for "Obriši".
    std::function<QCoro::Task<bool>(QString title, QString message)> confirm;
    std::function<void(QString message)> showError;
    // The written PDF: which file it is and where, shown or not.
    std::function<void(const WrittenFile &)> showWritten;
};

class PregledPovrataVM : public DebouncedListVM
{
    Q_OBJECT
public:
    static constexpr int kSearchDebounceMs = 220;

    PregledPovrataVM(PovratServices services, PregledPovrataUi ui, QObject *parent = nullptr);

    QCoro::Task<void> fetch() override;
    QCoro::Task<void> logOpened();

    const QList<PovratRow> &rows() const { return m_rows; }
    const std::optional<std::pair<QDate, QDate>> &period() const { return m_period; }
    // "Nije odabrano", or the two dates as dd.MM.yyyy joined by " – ".
    QString periodText() const;
    // The picker's bounds and first proposal for `today`.
    static QDate firstPickable() { return QDate(2022, 1, 1); }
    static QDate lastPickable(const QDate &today) { return today.addDays(30); }
    std::pair<QDate, QDate> initialPeriod(const QDate &today) const;

    // A chosen period replaces the current one and reloads.
    void setPeriod(std::pair<QDate, QDate> period);
    // Empties the search text, forgets the period and reloads.
    void clearFilters();
    // The clear button of the search field: empty text, reload at once.
    void clearSearch();

    // The delete confirmation's texts for a row.
    static QString deleteMessage(const PovratRow &row);
    // "Otvori PDF": the items, the profile and the logo, the PDF, then the viewer.
    QCoro::Task<void> reprint(PovratRow row);
    // "Obriši": asks, deletes, logs, reloads.
    QCoro::Task<void> remove(PovratRow row);

    // The last load's failure, "Greška pri učitavanju: " and its text (also
    // sent as loadFailed).
    const std::optional<QString> &error() const { return loadError(); }

private:
    PovratServices m_services;
    PregledPovrataUi m_ui;
    QList<PovratRow> m_rows;
    std::optional<std::pair<QDate, QDate>> m_period;
};
