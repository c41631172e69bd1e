#pragma once
// The report schedule editor: a working copy of the server's schedule,
// edited in place and sent whole on save.
#include "core/api/state/safe_change_notifier.h"
#include "core/api/state/vm_operations.h"
#include "core/sales/daily_sales_schedule.h"
#include "features/settings/utils/schedule_edits.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <functional>
#include <optional>

class SalesApi;

class ScheduleEditorVM : public SafeChangeNotifier
{
    Q_OBJECT
public:
    explicit ScheduleEditorVM(SalesApi &api, QObject *parent = nullptr);

    // The failure text to show ("Greška pri učitavanju: …"), nothing after a success.
    QCoro::Task<std::optional<QString>> load();
    // The failure text to show ("Greška pri spremanju: …"), nothing after a
    // success; a save asked for while one runs is dropped (nothing).
    QCoro::Task<std::optional<QString>> save();
    // For leaving with "Spremi": true once the edits are stored. Waits for a
    // save already running instead of starting a second one; a failed save
    // answers false and its text goes to `failure`.
    QCoro::Task<bool> saveBeforeLeaving(std::function<void(const QString &)> failure);

    bool loading() const { return m_loads.busy() || !m_loaded; }
    bool saving() const { return m_saving; }
    bool dirty() const { return m_dirty; }
    const std::optional<DailySalesSchedule> &edited() const { return m_edited; }
    bool controlsEnabled() const { return m_mayEdit && m_edited && !m_saving && m_edited->isActive; }
    // A role the server refuses a change of the schedule to (not an
    // administrator nor a manager) sees it read-only: no edit is taken.
    void setMayEdit(bool may);
    bool mayEdit() const { return m_mayEdit; }
    QString name() const { return m_name; }

    // ---- Edits (ignored without a schedule or while saving); each marks dirty.
    void setName(const QString &name);
    void setActive(bool on);
    void applyPreset(schedule_edits::Preset p);
    void toggleDay(int day);
    void addTime(const QTime &t);
    void editTime(const QString &old, const QTime &t);
    void removeTime(const QString &slot);
    void setGrace(int minutes);
    void setSendFor(const QString &value);
    // False (nothing changed) for an address that is not valid.
    bool addRecipient(const QString &text);
    void removeRecipient(const QString &address);

    // The send-for entries: "today", "yesterday" and a stored other value
    // under its own text. Pairs of label and value.
    QList<QPair<QString, QString>> sendForEntries() const;

    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    QString nextRunText() const;
    // The next run in UTC, when active and readable.
    std::optional<QString> nextRunUtcText() const;

signals:
    void saveFinished(bool ok);

private:
    bool editable() const { return m_mayEdit && m_edited && !m_saving; }
    void replace(DailySalesSchedule s);
    void markDirty();

    SalesApi &m_api;
    VmOperations m_loads{*this};
    VmOperations m_saves{*this};
    bool m_loaded = false;
    bool m_saving = false;
    bool m_dirty = false;
    bool m_mayEdit = true;
    std::optional<DailySalesSchedule> m_edited;
    QString m_name;
    std::function<QDateTime()> m_now;
};
