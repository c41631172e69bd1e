#include "servisni_obrazac/vm/servis_form_state.h"

#include "core/api/api_exception.h"
#include "core/files/atomic_write.h"
#include "core/files/writable_path.h"
#include "core/preferences.h"
#include "db/user_activity_logger.h"
#include "servisni_obrazac/data/servis_api.h"
#include "servisni_obrazac/models/servis_values.h"
#include "servisni_obrazac/utils/servis_pdf.h"
#include "servisni_obrazac/utils/servis_pdf_names.h"
#include "utils/coro_utils.h"
#include "utils/log_utils.h"
#include "utils/text_utils.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

using namespace servis;

ServisFormState::ServisFormState(ServisFormServices services, ServisFormUi *ui, QObject *parent)
    : SafeChangeNotifier(parent), m_services(std::move(services)), m_ui(ui),
      m_values(initialValues(QDateTime::currentDateTime()))
{
}

QCoro::Task<void> ServisFormState::start()
{
    m_values[keys::prodajnoMjesto] = m_services.prefs.getString(keys::prodajnoMjesto).value_or(QString());
    safeNotify();
    if (m_services.logger)
        co_await m_services.logger->access(kModule, QStringLiteral("Otvoren ekran ServisFormScreen"));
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
    if (busy())
        co_return;
    auto body = [this]() { return saveSteps(); };
    // A failure no step names (the PDF that cannot be built) is told, not
    // only logged: the form may already stand on the server without its PDF.
    QCoro::Task<void> op = m_ops.run(QStringLiteral("Ne mogu izraditi PDF: "), body,
                                     {.onFailure = [this] { snack(m_ops.error().value_or(QString()), ServisSnack::error); }, .atEnd = {}});
    co_await op;
}

QCoro::Task<void> ServisFormState::saveSteps()
{
    QPointer<ServisFormState> self(this);
    Preferences &prefs = m_services.prefs;
    const qint64 userId = prefs.getInt(QStringLiteral("user_id")).value_or(0);
    if (userId < 1) {
        snack(QStringLiteral("Nema user_id (nije prijavljen korisnik)."), ServisSnack::error);
        co_return;
    }
    const QVariantMap values = m_values;
    const ServisForm form = formFromValues(values);

    // A form created by a press whose sequence stopped, with the values
    // unchanged since, is that form: pressing again must not store it twice.
    qint64 formId = 0;
    if (m_keptId) {
        formId = *m_keptId;
    } else {
        QString failure;
        try {
            const Json body = form.toCreateBody(userId);
            formId = co_await m_services.api.createServisForm(body);
        } catch (const std::exception &e) {
            failure = exceptionText(e);
        }
        if (!self || isDisposed())
            co_return;
        if (!failure.isEmpty() || formId <= 0) {
            snack(QStringLiteral("Greška pri spremanju u bazu: ") + failure, ServisSnack::error);
            co_return;
        }
        m_keptId = formId;
    }

    const QByteArray bytes = co_await generatePdf(values, m_services.faces);
    if (!self || isDisposed())
        co_return;

    QString folder = tesmor::trim(prefs.getString(kFolderKey).value_or(QString()));
    if (folder.isEmpty()) {
        bool choose = false;
        if (m_ui)
            choose = co_await m_ui->askForFolder();
        if (!self || isDisposed() || !choose)
            co_return;
        std::optional<QString> chosen;
        if (m_services.chooser)
            chosen = co_await m_services.chooser(QStringLiteral("Odaberi folder za spremanje PDF-a"));
        if (!self || isDisposed())
            co_return;
        folder = chosen ? tesmor::trim(*chosen) : QString();
        if (folder.isEmpty())
            co_return;
        prefs.setString(kFolderKey, folder);
    }

    // Two forms never share one file: a name already taken gets "-2", "-3", ….
    const QString path = firstFreeFilePath(QDir(folder).filePath(fileName(NameSettings::read(prefs), form)));
    const QString name = QFileInfo(path).fileName();
    bool written = true;
    try {
        writeFileAtomically(path, bytes);
    } catch (...) {
        tesmor::logCaught("ServisFormState write");
        written = false;
    }
    if (!written) {
        snack(QStringLiteral("Ne mogu prepisati datoteku jer je otvorena u drugom programu. Zatvori je i pokušaj "
                             "ponovno."),
              ServisSnack::warning);
        co_return;
    }
    if (m_services.logger) {
        const QString details = QStringLiteral("Korisnik: ") + form.ime + u' ' + form.prezime +
                                QStringLiteral(", Uređaj: ") + form.proizvodjac + u' ' + form.model +
                                QStringLiteral(" (") + form.serijskiBroj + QStringLiteral("), Naziv datoteke: ") + name;
        co_await m_services.logger->create(kModule, QStringLiteral("Generiran PDF servisnog obrasca"), details,
                                           QStringLiteral("servis_pdf"));
        if (!self || isDisposed())
            co_return;
    }
    try {
        const QDateTime generatedAt = QDateTime::currentDateTime();
        co_await m_services.api.updateServisPdfMeta(formId, name, generatedAt, path, userId);
    } catch (...) {
        // The file is written and logged; the server only lacks its name.
        tesmor::logCaught("ServisFormState updateServisPdfMeta");
    }
    if (!self || isDisposed())
        co_return;
    // Done: the next press stores another form.
    m_keptId.reset();

    bool opened = false;
    bool raised = false;
    try {
        opened = m_services.opener && m_services.opener(path);
    } catch (...) {
        tesmor::logCaught("ServisFormState open");
        raised = true;
    }
    if (raised)
        snack(QStringLiteral("Ne mogu otvoriti datoteku. Zatvori je i pokušaj ponovno."), ServisSnack::warning);
    else if (!opened)
        snack(QStringLiteral("Greška prilikom otvaranja: Nema programa koji otvara PDF datoteke."), ServisSnack::error);
}
