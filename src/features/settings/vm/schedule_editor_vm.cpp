/*
 * Holds a working copy of the report schedule, lets the page edit it and sends it whole on save.
 * load() fills m_edited and m_name; the setters build a changed copy and pass it to replace(),
 * which marks it dirty and notifies. save() sends the copy and takes over what the server returns,
 * then emits saveFinished, on which saveBeforeLeaving() waits when a save is already running.
 */
#include "features/settings/vm/schedule_editor_vm.h"

#include "core/sales/sales_api.h"
#include "features/settings/utils/settings_texts.h"
#include "utils/email_check.h"
#include "utils/text_utils.h"

#include <QCoroSignal>
#include <QDebug>
#include <QPointer>
#include <memory>

void ScheduleEditorVM::setMayEdit(bool may)
{
    m_mayEdit = may;
    safeNotify();
}

ScheduleEditorVM::ScheduleEditorVM(SalesApi &api, QObject *parent)
    : SafeChangeNotifier(parent), m_api(api), m_now([] { return QDateTime::currentDateTimeUtc(); })
{
}

QCoro::Task<std::optional<QString>> ScheduleEditorVM::load()
{
    QPointer<ScheduleEditorVM> self(this);
    SalesApi &api = m_api;
    // attempt() hands back just the failure text, so the schedule travels out of the body through
    // this shared slot. It stays empty when the fetch fails.
    auto fetched = std::make_shared<std::optional<DailySalesSchedule>>();
    std::function<QCoro::Task<void>()> body = [&api, fetched]() -> QCoro::Task<void> {
        *fetched = co_await api.fetchDailySalesSchedule();
    };
    VmOperations::Hooks hooks;
    hooks.atEnd = [self] {
        if (self)
            self->m_loaded = true;
    };
    const std::optional<QString> failure =
        co_await m_loads.attempt(QStringLiteral("Greška pri učitavanju: "), std::move(body), std::move(hooks));
    if (!self)
        co_return failure;
    // Unsaved edits do not survive a load. After a failed one the working copy is dropped too, so
    // the setters change nothing until a load succeeds.
    m_dirty = false;
    if (*fetched) {
        const DailySalesSchedule &s = **fetched;
        qDebug() << "schedule read: id" << s.id << "active" << s.isActive << "days" << s.daysMask << "times"
                 << s.times << "recipients" << s.recipients.size();
        m_name = s.name;
        m_edited = s;
    } else {
        m_edited.reset();
    }
    safeNotify();
    co_return failure;
}

QCoro::Task<std::optional<QString>> ScheduleEditorVM::save()
{
    // A save under way does not refuse this one: "Spremi" keeps a second
    // press off by its work group.
    if (!m_mayEdit || !m_edited)
        co_return std::nullopt;
    QPointer<ScheduleEditorVM> self(this);
    SalesApi &api = m_api;
    // The name is kept apart from the copy while it is typed and joins it here, trimmed. The
    // request works on its own copy, independent of m_edited.
    const DailySalesSchedule toSend = m_edited->copyWith(tesmor::trim(m_name));
    m_saving = true;
    safeNotify();
    auto stored = std::make_shared<std::optional<DailySalesSchedule>>();
    std::function<QCoro::Task<void>()> body = [&api, toSend, stored]() -> QCoro::Task<void> {
        *stored = co_await api.updateDailySalesSchedule(toSend);
    };
    const std::optional<QString> failure =
        co_await m_saves.attempt(QStringLiteral("Greška pri spremanju: "), std::move(body));
    if (!self)
        co_return failure;
    m_saving = false;
    // The server's answer becomes the new working copy, name included. After a failure the edits
    // and the dirty mark stay, so the save can be tried again.
    if (*stored) {
        m_name = (*stored)->name;
        m_edited = **stored;
        m_dirty = false;
    }
    safeNotify();
    // Emitted after m_saving and m_dirty are settled, because a waiting saveBeforeLeaving() reads
    // m_dirty right after this signal.
    emit saveFinished(!failure);
    co_return failure;
}

QCoro::Task<bool> ScheduleEditorVM::saveBeforeLeaving(std::function<void(const QString &)> failure)
{
    QPointer<ScheduleEditorVM> self(this);
    if (m_saving) {
        const std::optional<bool> ok = co_await qCoro(this, &ScheduleEditorVM::saveFinished);
        co_return self && ok.value_or(false) && !m_dirty;
    }
    const std::optional<QString> err = co_await save();
    if (!self)
        co_return false;
    if (err) {
        failure(*err);
        co_return false;
    }
    // save() also returns no failure when it sent nothing, for want of the right to edit or of a
    // schedule. The dirty mark therefore decides, not the missing error.
    co_return !m_dirty;
}

void ScheduleEditorVM::replace(DailySalesSchedule s)
{
    m_edited = std::move(s);
    markDirty();
}

void ScheduleEditorVM::markDirty()
{
    m_dirty = true;
    safeNotify();
}

void ScheduleEditorVM::setName(const QString &name)
{
    if (!editable())
        return;
    m_name = name;
    markDirty();
}

void ScheduleEditorVM::setActive(bool on)
{
    // Needs editable(), not controlsEnabled(): the latter is false for a paused schedule, which
    // could then not be switched on again. Name, preset and send-for can be changed while paused
    // for the same reason, while days, times, grace and recipients need an active schedule.
    if (editable())
        replace(m_edited->copyWith(std::nullopt, on));
}

void ScheduleEditorVM::applyPreset(schedule_edits::Preset p)
{
    if (editable())
        replace(schedule_edits::applyPreset(*m_edited, p));
}

void ScheduleEditorVM::toggleDay(int day)
{
    if (controlsEnabled())
        replace(schedule_edits::toggleDay(*m_edited, day));
}

void ScheduleEditorVM::addTime(const QTime &t)
{
    if (controlsEnabled() && t.isValid())
        replace(schedule_edits::addTime(*m_edited, t));
}

void ScheduleEditorVM::editTime(const QString &old, const QTime &t)
{
    if (controlsEnabled() && t.isValid())
        replace(schedule_edits::editTime(*m_edited, old, t));
}

void ScheduleEditorVM::removeTime(const QString &slot)
{
    if (controlsEnabled())
        replace(schedule_edits::removeTime(*m_edited, slot));
}

void ScheduleEditorVM::setGrace(int minutes)
{
    // copyWith() takes its values by position; the empty ones stand for fields that are not
    // changed here.
    if (controlsEnabled())
        replace(m_edited->copyWith(std::nullopt, std::nullopt, std::nullopt, minutes));
}

void ScheduleEditorVM::setSendFor(const QString &value)
{
    if (editable())
        replace(m_edited->copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                   value.isEmpty() ? QStringLiteral("today") : value));
}

bool ScheduleEditorVM::addRecipient(const QString &text)
{
    // True here means no complaint about the address, not that it was added: with the controls off
    // the text is not even checked.
    if (!controlsEnabled())
        return true;
    if (!tesmor::email::isValid(text))
        return false;
    replace(schedule_edits::addRecipient(*m_edited, text));
    return true;
}

void ScheduleEditorVM::removeRecipient(const QString &address)
{
    if (controlsEnabled())
        replace(schedule_edits::removeRecipient(*m_edited, address));
}

QList<QPair<QString, QString>> ScheduleEditorVM::sendForEntries() const
{
    QList<QPair<QString, QString>> entries = {{QStringLiteral("Šalji za danas (danas)"), QStringLiteral("today")},
                                              {QStringLiteral("Šalji za jučer (danas)"), QStringLiteral("yesterday")}};
    // Without its own entry, a stored value other than the two known ones would have no match in
    // the list. A value "x" gives a third pair with "x" as both label and value.
    if (m_edited && m_edited->sendFor != QLatin1String("today") && m_edited->sendFor != QLatin1String("yesterday"))
        entries.append({m_edited->sendFor, m_edited->sendFor});
    return entries;
}

QString ScheduleEditorVM::nextRunText() const
{
    if (!m_edited)
        return settings_texts::kDash;
    return settings_texts::nextRunLabelWithIn(m_edited->isActive, m_edited->nextRunAtUtc, m_now());
}

std::optional<QString> ScheduleEditorVM::nextRunUtcText() const
{
    if (!m_edited || !m_edited->isActive)
        return std::nullopt;
    const auto at = settings_texts::parseDbUtc(m_edited->nextRunAtUtc);
    if (!at)
        return std::nullopt;
    return settings_texts::formatUtc(*at);
}
