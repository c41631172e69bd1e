#include "features/settings/vm/order_mail_settings_vm.h"

#include "core/preferences.h"
#include "core/text/field_limit_check.h"
#include "utils/email_check.h"
#include "utils/qt_one_shot_timer.h"
#include "utils/text_utils.h"

OrderMailSettingsVM::OrderMailSettingsVM(Preferences &prefs, std::unique_ptr<OneShotTimer> timer, QObject *parent)
    : SafeChangeNotifier(parent), m_prefs(prefs), m_timer(std::move(timer))
{
    if (!m_timer)
        m_timer = std::make_unique<QtOneShotTimer>();
    m_timer->onTimeout([this] { save(); });
}

OrderMailSettingsVM::~OrderMailSettingsVM()
{
    if (m_timer->isActive()) {
        m_timer->stop();
        save();
    }
}

void OrderMailSettingsVM::dispose()
{
    if (m_timer->isActive()) {
        m_timer->stop();
        save();
    }
    SafeChangeNotifier::dispose();
}

void OrderMailSettingsVM::load()
{
    m_values = order_inquiry::Defaults::read(m_prefs);
    safeNotify();
    // As the fields are filled, the values read are stored once more: a
    // Reply-To list that needed cleaning is stored clean.
    queueAutoSave();
}

void OrderMailSettingsVM::queueAutoSave() { m_timer->start(kAutoSaveDelayMs); }

void OrderMailSettingsVM::setSubject(const QString &t)
{
    m_values.subject = t;
    queueAutoSave();
}

void OrderMailSettingsVM::setMessage(const QString &t)
{
    m_values.message = t;
    queueAutoSave();
}

void OrderMailSettingsVM::setStdReqText(const QString &t)
{
    m_values.stdReqText = t;
    queueAutoSave();
}

void OrderMailSettingsVM::setIncludeSignature(bool on)
{
    m_values.includeSignature = on;
    safeNotify();
    save();
}

void OrderMailSettingsVM::setIncludeStdReq(bool on)
{
    m_values.includeStdReq = on;
    safeNotify();
    save();
}

void OrderMailSettingsVM::setIncludeAutoNote(bool on)
{
    m_values.includeAutoNote = on;
    safeNotify();
    save();
}

bool OrderMailSettingsVM::addReplyTo(const QString &text)
{
    // A Reply-To address goes out with every inquiry: the full address check
    // that every other address of the program passes ("neispravno@" is none).
    // It goes into the inquiry mail's head: no longer than the server takes.
    const QString t = tesmor::trim(text).toLower();
    if (!tesmor::email::isValid(t) || tesmor::limits::tooLong(tesmor::limits::inquiry::replyTo, t))
        return false;
    QStringList list = m_values.replyTo;
    list << t;
    m_values.replyTo = tesmor::email::uniqSortedLower(list);
    safeNotify();
    save();
    return true;
}

void OrderMailSettingsVM::removeReplyTo(const QString &address)
{
    m_values.replyTo.removeAll(address);
    safeNotify();
    save();
}

bool OrderMailSettingsVM::save()
{
    // A save writes everything, so one waiting is no longer needed.
    m_timer->stop();
    return m_values.write(m_prefs);
}
