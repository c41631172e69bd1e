#include "servisni_obrazac/vm/servis_form_state.h"

#include "core/files/file_shown.h"
#include "core/preferences.h"
#include "core/text/field_limit_check.h"
#include "db/user_activity_logger.h"
#include "servisni_obrazac/models/servis_values.h"

#include <QPointer>

using namespace servis;

ServisFormState::ServisFormState(ServisFormServices services, ServisFormUi *ui, QObject *parent)
    : SafeChangeNotifier(parent), m_services(std::move(services)), m_ui(ui),
      m_values(initialValues(QDateTime::currentDateTime())), m_savedValues(m_values)
{
}

QCoro::Task<void> ServisFormState::start()
{
    m_values[keys::prodajnoMjesto] = m_services.prefs.getString(keys::prodajnoMjesto).value_or(QString());
    safeNotify();
    if (m_services.logger)
        co_await m_services.logger->access(kModule, QStringLiteral("Otvoren ekran ServisFormScreen"));
}

namespace {
// The values as a leave compares them: without the point of sale (a
// preference, stored as it is typed), the ticked sets in one order.
QVariantMap comparable(QVariantMap values)
{
    values.remove(keys::prodajnoMjesto);
    for (auto it = values.begin(); it != values.end(); ++it)
        if (it.value().typeId() == QMetaType::QStringList) {
            QStringList set = it.value().toStringList();
            set.sort();
            it.value() = set;
        }
    return values;
}
} // namespace

bool ServisFormState::hasUnsavedWork() const
{
    const QVariantMap now = comparable(m_values);
    if (m_savingValues && now == comparable(*m_savingValues))
        return false;
    return now != comparable(m_savedValues);
}

QDateTime ServisFormState::datumPredaje() const { return m_values.value(keys::datumPredaje).toDateTime(); }

std::optional<QDateTime> ServisFormState::datumKupnje() const
{
    const QVariant v = m_values.value(keys::datumKupnje);
    if (v.typeId() == QMetaType::QDateTime && v.toDateTime().isValid())
        return v.toDateTime();
    return std::nullopt;
}

bool ServisFormState::jamstvo() const { return m_values.value(keys::jamstvo).toBool(); }
QStringList ServisFormState::ostecenja() const { return m_values.value(keys::ostecenja).toStringList(); }
QStringList ServisFormState::oprema() const { return m_values.value(keys::oprema).toStringList(); }

QString ServisFormState::dateFieldText(const QDateTime &d) { return d.toString(QStringLiteral("dd.MM.yyyy.")); }

void ServisFormState::edited()
{
    m_keptId.reset();
    safeNotify();
}

void ServisFormState::setText(const QString &key, const QString &text)
{
    if (m_values.value(key).toString() == text && m_values.contains(key))
        return;
    m_values[key] = text;
    if (key == keys::prodajnoMjesto)
        m_services.prefs.setString(keys::prodajnoMjesto, text);
    edited();
}

void ServisFormState::setDatumPredaje(const QDateTime &d)
{
    if (busy() || !d.isValid())
        return;
    m_values[keys::datumPredaje] = d;
    edited();
}

void ServisFormState::setDatumKupnje(const QDateTime &d)
{
    if (busy() || !d.isValid())
        return;
    m_values[keys::datumKupnje] = d;
    edited();
}

void ServisFormState::setJamstvo(bool on)
{
    if (busy() || on == jamstvo())
        return;
    m_values[keys::jamstvo] = on;
    if (!on)
        m_values[keys::datumKupnje] = QVariant();
    edited();
}

void ServisFormState::toggle(const QString &key, const QString &label)
{
    QStringList set = m_values.value(key).toStringList();
    if (set.contains(label))
        set.removeAll(label);
    else
        set << label;
    m_values[key] = set;
    edited();
}

void ServisFormState::toggleDamage(const QString &label) { toggle(keys::ostecenja, label); }
void ServisFormState::toggleAccessory(const QString &label) { toggle(keys::oprema, label); }

void ServisFormState::snack(const QString &message, ServisSnack kind)
{
    if (m_ui && !isDisposed())
        m_ui->showSnack(message, kind);
}

QCoro::Task<void> ServisFormState::save()
{
    // A second press while this runs is kept off by the save button's work
    // group, not here.
    // A warranty repair is judged by the day of purchase: without it the
    // form and its PDF would claim a warranty nobody can check.
    if (jamstvo() && !datumKupnje()) {
        snack(QStringLiteral("Uređaj je u garanciji: upiši datum kupnje prije spremanja."), ServisSnack::error);
        if (m_ui)
            m_ui->pointAt(keys::datumKupnje);
        co_return;
    }
    const qint64 userId = m_services.prefs.getInt(QStringLiteral("user_id")).value_or(0);
    if (userId < 1) {
        snack(QStringLiteral("Nema user_id (nije prijavljen korisnik)."), ServisSnack::error);
        co_return;
    }
    // A text past its field's limit is named before anything is sent.
    for (const TypedText &t : typedTexts())
        if (const auto refusal = tesmor::limits::tooLong(*t.limit, m_values.value(t.key).toString())) {
            snack(*refusal, ServisSnack::error);
            if (m_ui)
                m_ui->pointAt(t.key);
            co_return;
        }
    QPointer<ServisFormState> self(this);
    // Copies only: the save goes on when the form closes meanwhile.
    const ServisFormServices services = m_services;
    const QVariantMap values = m_values;
    const std::optional<qint64> kept = m_keptId;
    m_savingValues = values;
    auto body = [self, services, values, userId, kept]() -> QCoro::Task<void> {
        std::function<QCoro::Task<bool>(QString)> ask = [self](QString missing) -> QCoro::Task<bool> {
            // Nobody left to ask: the chooser alone asks, as when the form is shown.
            if (!self || self->isDisposed() || !self->m_ui)
                co_return true;
            const bool yes = co_await self->m_ui->askForFolder(missing);
            co_return yes;
        };
        std::function<void(qint64)> onStored = [self](qint64 id) {
            if (self)
                self->m_keptId = id;
        };
        ServisSaveEnd end;
        std::optional<ServisSaveFailure> failure;
        try {
            QCoro::Task<ServisSaveEnd> saving = runServisSave(services, values, userId, kept, ask, onStored);
            end = co_await std::move(saving);
        } catch (const ServisSaveFailure &f) {
            failure = f;
        }
        if (!self || self->isDisposed())
            co_return;
        if (failure) {
            // Once the form is stored only its PDF is missing: saying the save
            // failed would send the user to store it again.
            if (failure->stored)
                self->snack(QStringLiteral("Obrazac je spremljen, ali PDF nije izrađen: ") + failure->text,
                            ServisSnack::error);
            else
                self->snack(QStringLiteral("Greška pri spremanju u bazu: ") + failure->text, ServisSnack::error);
            co_return;
        }
        if (end.kind == ServisSaveEnd::Kind::stopped) {
            // The form stands on the server all the same: the user hears it,
            // and that the next press (which stores nothing again) makes it.
            self->snack(kStoredWithoutPdfText, ServisSnack::info);
            co_return;
        }
        // Done: the next press stores another form.
        self->m_keptId.reset();
        self->m_savedValues = values;
        // The file is written whatever the viewer did: that is said as the
        // success it is; only an opener known to have failed is an error.
        const QString saved = QStringLiteral("Servisni obrazac je spremljen. ");
        if (end.kind == ServisSaveEnd::Kind::notShown)
            self->snack(saved + QStringLiteral("Greška prilikom otvaranja: ") + end.said, ServisSnack::error);
        else if (end.kind == ServisSaveEnd::Kind::openFailed)
            self->snack(saved + QStringLiteral("Ne mogu otvoriti datoteku. Zatvori je i pokušaj ponovno. ") + end.said,
                        ServisSnack::warning);
        else
            self->snack(saved + end.said, ServisSnack::success);
    };
    // What no step names still reaches the user.
    QCoro::Task<void> op = m_ops.run(QStringLiteral("Greška pri spremanju: "), body,
                                     {.onFailure = [self] {
                                          if (self)
                                              self->snack(self->m_ops.error().value_or(QString()), ServisSnack::error);
                                      },
                                      .atEnd = {}});
    co_await op;
    if (self)
        self->m_savingValues.reset();
}
