/*
 * Edits the schedule by which the sales report is mailed automatically. The controls pass their
 * changes to the view model, whose changed signal runs refresh(); that updates the lasting widgets
 * and lets rebuildForm() create the others anew from the edited schedule. The name field, the
 * grace slider and the email field survive a rebuild, as they may be in use at that moment. Steps
 * that wait for a dialog or the server are coroutines, and they test whether the page still exists
 * before they touch it again. Unsaved edits are stored by the save button or by the question asked
 * on leaving.
 */
#include "features/settings/screens/daily_sales_schedule_screen.h"
#include "utils/hr_format.h"

#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/leave_guard.h"
#include "app/widgets/clear_layout.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/ds_wrap.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_dropdown.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_progress_indeterminate.h"
#include "app/widgets/neu_slider.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/neu_switch.h"
#include "app/widgets/page_stack.h"
#include "features/settings/utils/settings_texts.h"
#include "features/settings/widgets/long_press_chip.h"
#include "features/settings/widgets/settings_dialogs.h"
#include "features/settings/widgets/settings_tiles.h"
#include "utils/coro_utils.h"
#include "utils/email_check.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

DsText *heading(const QString &t) { return new DsText(t, 14, 700, onSurface(230, 220)); }

// Kept apart from chip() because the long-press chips take the same parameters but are a different
// class. A chip that is on gets depth -2 and blue text; otherwise the depth is 0 and the text
// colour is left at its default.
NeuSoftButton::Params chipParams(const QString &label, const QString &icon, std::function<void()> onPressed,
                                 bool on = false)
{
    NeuSoftButton::Params p;
    p.label = label;
    p.icon = icon;
    p.labelSize = 13;
    p.padding = QMargins(10, 6, 10, 6);
    p.depth = on ? -2 : 0;
    p.onPressed = std::move(onPressed);
    if (on)
        p.fg = QColor(0x2E, 0x7D, 0xF6);
    return p;
}

NeuSoftButton *chip(const QString &label, const QString &icon, std::function<void()> onPressed, bool on = false)
{
    return new NeuSoftButton(chipParams(label, icon, std::move(onPressed), on));
}

// The initials of the Croatian weekdays, Monday to Sunday. P and S occur twice, so a day is known
// by its index and not its letter: 0 is Monday, 4 is Friday. The index is what dayOn() and
// toggleDay() receive.
const char *const kDays[] = {"P", "U", "S", "Č", "P", "S", "N"};

// Why a user whose role may not change the schedule finds it read-only.
const char *const kScheduleRightsReason = "Raspored automatskog slanja izvještaja mijenjaju samo administrator i menadžer.";

} // namespace

DailySalesScheduleScreen::DailySalesScheduleScreen(SalesApi &api, QWidget *parent)
    : QWidget(parent), m_vm(new ScheduleEditorVM(api, this))
{
    m_dirtyPill = new DsText(QStringLiteral("● Nespremljeno"), 12, 700, accentColor());
    NeuSoftButton::Params sp;
    sp.label = QStringLiteral("Spremi");
    sp.icon = QStringLiteral("save");
    sp.padding = QMargins(10, 6, 10, 6);
    sp.onPressed = [this] { tesmor::fireAndForget(save(), "schedule save"); };
    m_save = new NeuSoftButton(sp);
    QVBoxLayout *col = settingsPageShell(this, QStringLiteral("Auto slanje izvještaja"), QStringLiteral("schedule"),
                                         {m_dirtyPill, m_save});

    // The order in which pages are added matters, because refresh() selects them by number: 0 is
    // loading, 1 is the text for a missing schedule, 2 is the form.
    m_body = new QStackedWidget;
    auto *loading = new QWidget;
    auto *lv = new QVBoxLayout(loading);
    lv->addStretch(1);
    lv->addWidget(new NeuProgressIndeterminate, 0, Qt::AlignHCenter);
    lv->addStretch(1);
    m_body->addWidget(loading);
    auto *empty = new DsText(QStringLiteral("Nema schedule-a u bazi. Dodaj 1 red u daily_sales_schedules."), 14, 500,
                             onSurface(200, 190));
    empty->setMaxLines(3);
    empty->setAlignment(Qt::AlignCenter);
    m_body->addWidget(empty);

    m_formHost = new QWidget;
    auto *fv = new QVBoxLayout(m_formHost);
    fv->setContentsMargins(0, 0, 0, 0);
    NeuFieldParams np;
    np.label = QStringLiteral("Naziv");
    np.icon = QStringLiteral("label");
    np.limit = &tesmor::limits::schedule::name;
    np.onChanged = [this](const QString &t) { m_vm->setName(t); };
    m_name = new NeuField(np);
    m_active = new NeuSwitch(false, [this](bool on) { m_vm->setActive(on); });
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(14);
    nameRow->addWidget(m_name, 1);
    nameRow->addWidget(settingsSwitchRow(QStringLiteral("Aktivno"), m_active), 0, Qt::AlignBottom);
    fv->addLayout(nameRow);
    // The form has two parts that are rebuilt, this one and m_formEnd, with the grace block
    // between them. Clearing these two layouts therefore leaves the slider and the name row alone.
    m_form = new QVBoxLayout;
    m_form->setSpacing(10);
    fv->addLayout(m_form);
    // Every change of the slider is the grace, however it moved: a drag, a
    // click on the track, the arrow keys or the wheel.
    m_graceBlock = new QWidget;
    auto *graceCol = new QVBoxLayout(m_graceBlock);
    graceCol->setContentsMargins(0, 4, 0, 4);
    graceCol->setSpacing(10);
    graceCol->addWidget(heading(QStringLiteral("Grace (minute)")));
    m_grace = new NeuSlider;
    // Set before the signal is connected: a slider starts at 0, so the new range moves it to 1,
    // and that move would otherwise reach the view model as an edit.
    m_grace->setRange(1, 15);
    connect(m_grace, &QSlider::valueChanged, this, [this](int minutes) { m_vm->setGrace(minutes); });
    graceCol->addWidget(m_grace);
    m_graceNow = new DsText(QString(), 12.5, 500, onSurface(190, 180));
    graceCol->addWidget(m_graceNow);
    m_graceBlock->hide();
    fv->addWidget(m_graceBlock);
    m_formEnd = new QVBoxLayout;
    m_formEnd->setSpacing(10);
    fv->addLayout(m_formEnd);
    NeuFieldParams ep;
    ep.label = QStringLiteral("Dodaj email");
    ep.icon = QStringLiteral("alternate_email");
    ep.limit = &tesmor::limits::schedule::recipient;
    ep.keyboard = TesmorKeyboard::email;
    // Enter in the field does the same as the "Dodaj" button.
    ep.onSubmitted = [this](const QString &) { addRecipient(); };
    ep.onChanged = [this](const QString &t) {
        // The button is created in rebuildForm(), later than this field, hence the test. Typing
        // switches the existing button on or off without rebuilding the form.
        if (m_addRecipient)
            m_addRecipient->setEnabled(m_vm->controlsEnabled() && tesmor::email::isValid(t));
    };
    // Not placed in a layout yet; rebuildForm() inserts it once there is a schedule to edit.
    m_email = new NeuField(ep);
    m_body->addWidget(dsCard(m_formHost));
    m_rightsNote = new DsText(QString::fromUtf8(kScheduleRightsReason), 12.5, 600, onSurface(200, 190));
    m_rightsNote->setMaxLines(3);
    m_rightsNote->setObjectName(QStringLiteral("scheduleRightsNote"));
    m_rightsNote->hide();
    col->addWidget(m_rightsNote);
    col->addWidget(m_body);
    col->addStretch(1);

    QPointer<DailySalesScheduleScreen> self(this);
    // Leaving with unsaved edits asks; "Spremi" closes the page only once
    // the edits are stored (a failed save keeps it, saying why).
    leave_guard::guardPage(
        this, {.hasUnsavedWork = [self] { return self && self->m_vm->dirty(); },
               .message = [] { return QStringLiteral("Raspored slanja ima promjene koje nisu spremljene."); },
               .save = [self]() -> QCoro::Task<bool> {
                   // With the page already gone there is nothing left to store, so leaving isn't
                   // held up.
                   if (!self)
                       co_return true;
                   // Tests the page on its own, since it can be called after the wait below has
                   // begun and the page may have closed meanwhile.
                   std::function<void(const QString &)> failed = [self](const QString &text) {
                       if (self)
                           showNeuSnackBar(self, text, NeuSnackType::error, 4000);
                   };
                   const bool stored = co_await self->m_vm->saveBeforeLeaving(std::move(failed));
                   co_return stored;
               }});
    connect(m_vm, &SafeChangeNotifier::changed, this, &DailySalesScheduleScreen::refresh);
    refresh();
    // The pointer is a parameter: it lives in the task, not in the lambda.
    auto load = [](QPointer<DailySalesScheduleScreen> self) -> QCoro::Task<void> {
        // A QCoro task runs straight away until its first wait, so the page surely exists on this
        // line. After the wait that no longer holds, and the pointer has to be tested before
        // anything else.
        const std::optional<QString> failure = co_await self->m_vm->load();
        if (!self)
            co_return;
        // The name is written here and after a save, not in refresh(). That one runs on changes
        // from the view model, which include those caused by typing, and setting the text then
        // would interfere with the field.
        if (self->m_vm->edited())
            self->m_name->setText(self->m_vm->name());
        if (failure)
            showNeuSnackBar(self, *failure, NeuSnackType::error, 4000);
        self->refresh();
    };
    tesmor::fireAndForget(load(self), "schedule load");
}

DailySalesScheduleScreen::~DailySalesScheduleScreen()
{
    // The email field lives outside the layout while the form is rebuilt.
    if (m_email && !m_email->parent())
        delete m_email;
    // Done before the base class deletes the view model, which is a child of this page.
    m_vm->dispose();
}

// Does nothing without unsaved edits. A failure is shown and the edits stay in the view model, so
// the user can try again; success puts the stored name back into the field.
QCoro::Task<void> DailySalesScheduleScreen::save()
{
    QPointer<DailySalesScheduleScreen> self(this);
    if (!m_vm->dirty())
        co_return;
    const std::optional<QString> failure = co_await m_vm->save();
    // Must come first after the wait: if the page was closed meanwhile, neither this nor m_vm may
    // be used.
    if (!self)
        co_return;
    if (failure) {
        showNeuSnackBar(this, *failure, NeuSnackType::error, 4000);
        co_return;
    }
    m_name->setText(m_vm->name());
    showNeuSnackBar(this, QStringLiteral("Spremljeno"), NeuSnackType::success);
}

// The picker starts at 19:00. When it is cancelled there is no value, and the schedule stays as it
// was.
QCoro::Task<void> DailySalesScheduleScreen::addTime()
{
    QPointer<DailySalesScheduleScreen> self(this);
    const auto t = co_await settings_dialogs::pickTime(this, QTime(19, 0));
    if (self && t)
        m_vm->addTime(*t);
}

// The slot is taken by value, so the coroutine owns a copy. A rebuild during the dialog removes
// the chip whose handler held the text, and a reference to it would then dangle. The old text also
// tells the view model which entry to replace.
QCoro::Task<void> DailySalesScheduleScreen::editTime(QString slot)
{
    QPointer<DailySalesScheduleScreen> self(this);
    const auto t = co_await settings_dialogs::pickTime(this, schedule_edits::pickerStart(slot));
    if (self && t)
        m_vm->editTime(slot, *t);
}

QCoro::Task<void> DailySalesScheduleScreen::removeTime(QString slot)
{
    QPointer<DailySalesScheduleScreen> self(this);
    const auto ok = co_await showNeuConfirmDialog(this, QStringLiteral("Ukloniti vrijeme?"),
                                                  QStringLiteral("Ukloniti slot ") + slot + QStringLiteral("?"),
                                                  QStringLiteral("Ukloni"), NeuDialogType::destructive);
    // A dialog closed without an answer gives no value, which counts as no.
    if (self && ok.value_or(false))
        m_vm->removeTime(slot);
}

// Works like removeTime(): the address is copied into the coroutine, and only a clear yes from a
// page that still exists removes it.
QCoro::Task<void> DailySalesScheduleScreen::removeRecipient(QString address)
{
    QPointer<DailySalesScheduleScreen> self(this);
    const auto ok = co_await showNeuConfirmDialog(this, QStringLiteral("Ukloniti primatelja?"),
                                                  QStringLiteral("Ukloniti ") + address + QStringLiteral("?"),
                                                  QStringLiteral("Ukloni"), NeuDialogType::destructive);
    if (self && ok.value_or(false))
        m_vm->removeRecipient(address);
}

void DailySalesScheduleScreen::addRecipient()
{
    // Needed although the button is disabled in this state, because Enter in the email field
    // arrives here as well.
    if (!m_vm->controlsEnabled())
        return;
    // An address past its limit is named when it is added, not on saving.
    if (const std::optional<QString> refusal = NeuField::refusalOf({m_email})) {
        showNeuSnackBar(this, *refusal, NeuSnackType::error);
        return;
    }
    // A refused address stays in the field so it can be corrected; the text is cleared only after
    // it was accepted.
    if (!m_vm->addRecipient(m_email->text())) {
        showNeuSnackBar(this, QStringLiteral("Neispravan email"), NeuSnackType::warning);
        return;
    }
    m_email->setText(QString());
    // Rebuilt after the field was emptied, so the new "Dodaj" button is judged by the empty text
    // and not by the address just added.
    rebuildForm();
}

void DailySalesScheduleScreen::refresh()
{
    m_dirtyPill->setVisible(m_vm->dirty());
    const bool may = m_vm->mayEdit();
    m_rightsNote->setVisible(!may);
    // Saving needs both the right to edit and an unsaved change. The tooltip below gives a reason
    // only when the right is missing.
    m_save->setEnabled(may && m_vm->dirty());
    m_save->setToolTip(may ? QString() : QString::fromUtf8(kScheduleRightsReason));
    // Loading wins over the rest. Once it is over, an existing schedule selects the form (2) and a
    // missing one the explanatory text (1).
    m_body->setCurrentIndex(m_vm->loading() ? 0 : (m_vm->edited() ? 2 : 1));
    m_save->setLabel(m_vm->saving() ? QStringLiteral("Spremam...") : QStringLiteral("Spremi"));
    m_name->setEnabled(may && !m_vm->saving());
    // The schedule may be missing, so its presence is tested before isActive is read; without one
    // the switch shows off and is disabled.
    m_active->setOn(m_vm->edited() && m_vm->edited()->isActive);
    m_active->setEnabled(may && m_vm->edited() && !m_vm->saving());
    rebuildForm();
}

void DailySalesScheduleScreen::rebuildForm()
{
    // The email field is kept (it holds what is being typed).
    if (m_email->parentWidget())
        m_formEnd->removeWidget(m_email);
    // Without a parent or a place in the layout, the field is out of reach of the clearing below.
    // If there is no schedule the method returns with the field still parentless, which is the
    // case the destructor deletes by hand.
    m_email->setParent(nullptr);
    clearLayout(m_form);
    clearLayout(m_formEnd);
    m_graceBlock->setVisible(bool(m_vm->edited()));
    if (!m_vm->edited())
        return;
    const DailySalesSchedule &s = *m_vm->edited();
    const bool saving = m_vm->saving();
    const bool enabled = m_vm->controlsEnabled();
    // The handlers keep a guarded pointer to the view model, not the reference s, which is meant
    // for this build alone.
    QPointer<ScheduleEditorVM> vm(m_vm);

    m_form->addWidget(heading(QStringLiteral("Brze postavke")));
    auto *presets = new DsWrap(8, 8);
    const QList<QPair<QString, schedule_edits::Preset>> ps = {
        {QStringLiteral("Svaki dan · 19:00"), schedule_edits::Preset::daily19},
        {QStringLiteral("Pon–Pet · 19:00"), schedule_edits::Preset::monFri19},
        {QStringLiteral("2× dnevno · 07:10 + 19:05"), schedule_edits::Preset::twiceDaily}};
    for (const auto &[label, preset] : ps) {
        // The preset is copied under a new name because a structured binding can't be captured
        // directly before C++20.
        auto *b = chip(label, QStringLiteral("bolt"), [vm, p = preset] {
            if (vm)
                vm->applyPreset(p);
        });
        // The presets depend on the right and on a running save, not on controlsEnabled() as the
        // day and time chips do. The two conditions have to be kept apart when either one changes.
        b->setEnabled(m_vm->mayEdit() && !saving);
        b->setObjectName(QStringLiteral("preset"));
        presets->addWidget(b);
    }
    m_form->addWidget(presets);

    m_form->addWidget(heading(s.isActive ? QStringLiteral("Osnovno") : QStringLiteral("Osnovno · Pauzirano")));
    auto *sendRow = new QHBoxLayout;
    auto *sendFor = new NeuDropdown(QStringLiteral("event"));
    QList<std::pair<QString, QString>> entries;
    for (const auto &e : m_vm->sendForEntries())
        entries.append({e.first, e.second});
    sendFor->setEntries(entries, s.sendFor, QStringLiteral("event"));
    // Without the right, or during a save, no handler is installed, so a choice in the list can't
    // reach the view model.
    if (!saving && m_vm->mayEdit())
        sendFor->setHandler([vm](const QString &v) {
            if (vm)
                vm->setSendFor(v);
        });
    sendRow->addWidget(sendFor, 1);
    sendRow->addWidget(new DsText(QStringLiteral("Timezone: ") + s.timezone, 13, 500, onSurface(200, 190)));
    m_form->addLayout(sendRow);

    m_form->addWidget(heading(QStringLiteral("Dani u tjednu")));
    m_form->addWidget(new DsText(settings_texts::selectedDaysLabel(s.daysMask), 12.5, 400, onSurface(180, 170)));
    auto *days = new DsWrap(6, 6);
    for (int i = 0; i < 7; ++i) {
        // The state decides both the icon and the pressed look of the chip; a tap only asks the
        // view model to toggle.
        const bool on = schedule_edits::dayOn(s, i);
        auto *b = chip(QString::fromUtf8(kDays[i]), on ? QStringLiteral("check_circle") : QStringLiteral("radio_button_unchecked"),
                       [vm, i] {
                           if (vm)
                               vm->toggleDay(i);
                       },
                       on);
        b->setEnabled(enabled);
        days->addWidget(b);
    }
    m_form->addWidget(days);

    auto *timesHead = new QHBoxLayout;
    timesHead->addWidget(heading(QStringLiteral("Vrijeme slanja")), 1);
    auto *addT = chip(QStringLiteral("Dodaj"), QStringLiteral("add"), [this] { tesmor::fireAndForget(addTime(), "schedule add time"); });
    addT->setEnabled(enabled);
    timesHead->addWidget(addT);
    m_form->addLayout(timesHead);
    auto *times = new DsWrap(8, 8);
    // A time is identified by its text, which the handlers copy. The held press and the small
    // close button lead to the same removeTime(), so both ask for confirmation.
    for (const QString &t : s.times) {
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(2);
        // A tap edits the time, a held press (or Delete) removes it.
        auto *edit = new LongPressChip(
            chipParams(t, QStringLiteral("schedule"), [this, t] { tesmor::fireAndForget(editTime(t), "schedule edit time"); }),
            [this, t] { tesmor::fireAndForget(removeTime(t), "schedule remove time"); });
        edit->setEnabled(enabled);
        auto *remove = chip(QString(), QStringLiteral("close"), [this, t] { tesmor::fireAndForget(removeTime(t), "schedule remove time"); });
        remove->setEnabled(enabled);
        h->addWidget(edit);
        h->addWidget(remove);
        times->addWidget(row);
    }
    m_form->addWidget(times);

    // The grace block stays between the rebuilt parts: a rebuild on each of
    // its changes would take the slider away from the drag or the keys.
    m_graceBlock->show();
    // Written only when the position differs. The blocker keeps setValue() from calling
    // setGrace(), which would turn the mere display of a schedule into an edit and start another
    // refresh while this one is still building.
    if (m_grace->value() != schedule_edits::graceSliderPosition(s.graceMinutes)) {
        const QSignalBlocker quiet(m_grace); // shown, not edited
        m_grace->setValue(schedule_edits::graceSliderPosition(s.graceMinutes));
    }
    m_grace->setEnabled(enabled);
    // Shows the minutes held in the schedule, not the slider position, since the slider covers
    // only 1 to 15.
    m_graceNow->setText(QStringLiteral("Trenutno: %1 min").arg(s.graceMinutes));

    // An empty list gets its own wording. Otherwise the noun follows the number: 1 takes
    // "primatelj", while 2 and 5 both take "primatelja", which is why the last two forms passed
    // are equal.
    m_formEnd->addWidget(heading(s.recipients.isEmpty() ? QStringLiteral("Primatelji · Nema primatelja")
                                                      : QStringLiteral("Primatelji · ") + tesmor::formatIntHr(s.recipients.size())
                                                            + QLatin1Char(' ')
                                                            + tesmor::countWordsHr(s.recipients.size(), QStringLiteral("primatelj"),
                                                                                   QStringLiteral("primatelja"),
                                                                                   QStringLiteral("primatelja"))));
    auto *emailRow = new QHBoxLayout;
    m_email->setEnabled(enabled);
    // Adding the field to the layout gives it a parent again, which ends the detached state from
    // the start of this method. Its text has been kept throughout.
    emailRow->addWidget(m_email, 1);
    auto *addR = chip(QStringLiteral("Dodaj"), QStringLiteral("add"), [this] { addRecipient(); });
    // The same condition as in the field's change handler. It is repeated because the button is
    // new after a rebuild, while the field may already hold a valid address.
    addR->setEnabled(enabled && tesmor::email::isValid(m_email->text()));
    // Renewed on each rebuild, since the previous button was cleared away with its layout and the
    // field's change handler uses this pointer.
    m_addRecipient = addR;
    emailRow->addWidget(addR);
    m_formEnd->addLayout(emailRow);
    auto *recips = new DsWrap(8, 8);
    for (const QString &r : s.recipients) {
        // Removed by a held press (or Delete); a tap alone does nothing.
        NeuSoftButton::Params p = chipParams(r, QStringLiteral("delete"), [] {});
        p.tooltip = QStringLiteral("Drži pritisnuto za uklanjanje (ili tipka Delete)");
        // The address is copied into the handler, and removeRecipient() still asks before anything
        // is removed.
        auto *b = new LongPressChip(p, [this, r] {
            tesmor::fireAndForget(removeRecipient(r), "schedule remove recipient");
        });
        b->setObjectName(QStringLiteral("recipientChip"));
        b->setEnabled(enabled);
        recips->addWidget(b);
    }
    m_formEnd->addWidget(recips);
    m_formEnd->addWidget(new DsText(QStringLiteral("Tip: long-press na primatelja za uklanjanje."), 12, 400, onSurface(160, 150)));

    m_formEnd->addWidget(heading(QStringLiteral("Status")));
    m_formEnd->addWidget(new DsText(QStringLiteral("Sljedeće slanje: ") + m_vm->nextRunText(), 13, 500, onSurface(220, 210)));
    // The UTC line appears only when the view model has a text for it.
    if (const auto utc = m_vm->nextRunUtcText())
        m_formEnd->addWidget(new DsText(QStringLiteral("UTC: ") + *utc, 13, 500, onSurface(200, 190)));
}
