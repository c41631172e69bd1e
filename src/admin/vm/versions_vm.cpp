/*
 * Manages the published application versions for a screen: listing, adding, editing, deleting and
 * uploading an installer. start() reads the role that the changing operations test, then fetches.
 * A change calls the service, then writes an audit entry if there is a logger; adding, editing and
 * deleting also fetch the list again, while an upload only fills a form that still has to be
 * saved. Saving and uploading share m_busy and so exclude each other, whereas edits and deletions
 * run through m_edits and leave busy() alone. After a suspension the changes test a QPointer
 * before using members, since the object may be gone.
 */
#include "admin/vm/versions_vm.h"

#include "admin/utils/admin_rules.h"
#include "admin/vm/admin_ui.h"
#include "core/api/api_exception.h"
#include "core/preferences.h"
#include "core/update/version_text.h"
#include "db/app_info_service.h"
#include "db/user_activity_logger.h"
#include "utils/coro_utils.h"
#include "utils/text_utils.h"

#include <QDebug>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>

namespace {

const QString kVersionsModule = QStringLiteral("Verzije");
const QString kVersionDocType = QStringLiteral("app_version");

// Only the version is trimmed; the other texts go out as they stand in the form. Callers normalise
// the two links beforehand.
AppVersionFields fieldsOf(const VersionForm &f)
{
    return AppVersionFields{.version = tesmor::trim(f.version),
                            .releaseNotes = f.releaseNotes,
                            .instructions = f.instructions,
                            .link = f.link,
                            .apkLink = f.apkLink,
                            .winSha256 = f.winSha,
                            .apkSha256 = f.apkSha};
}

} // namespace

// Absent optional values become empty texts. The list is positional and must follow the order of
// the fields in VersionForm: they are all QString, so a wrong order would compile and fill the
// wrong fields.
VersionForm VersionForm::of(const AppVersion &v)
{
    return {v.version,
            v.releaseNotes.value_or(QString()),
            v.instructions.value_or(QString()),
            v.link.value_or(QString()),
            v.apkLink.value_or(QString()),
            v.winSha256.value_or(QString()),
            v.apkSha256.value_or(QString())};
}

VersionsVM::VersionsVM(AppInfoService &service, Preferences &prefs, UserActivityLogger *logger, FileShareRules rules,
                       AdminUi *ui, QObject *parent)
    : SafeChangeNotifier(parent), m_service(service), m_prefs(prefs), m_logger(logger), m_rules(std::move(rules)),
      m_ui(ui), m_running(runningAppVersion())
{
}

void VersionsVM::snack(const QString &message, bool error)
{
    if (m_ui && !isDisposed())
        m_ui->showSnack(message, error);
}

QCoro::Task<void> VersionsVM::start()
{
    // Rights require exactly "admin". A missing role falls back to "user", so m_isAdmin stays
    // false and the changing operations return without doing anything.
    m_isAdmin = m_prefs.getString(QStringLiteral("role")).value_or(QStringLiteral("user")) == QLatin1String("admin");
    m_roleLoaded = true;
    safeNotify();
    if (m_logger)
        tesmor::fireAndForget(m_logger->access(QStringLiteral("Verzije aplikacije"),
                                               QStringLiteral("Otvoren ekran Verzije aplikacije")),
                              "VersionsVM access");
    co_await fetch();
}

// Empties the shared form object instead of replacing it, so whoever holds the pointer from form()
// keeps working on the same form.
void VersionsVM::clearForm()
{
    *m_form = VersionForm{};
    safeNotify();
}

QCoro::Task<void> VersionsVM::fetch()
{
    if (isDisposed())
        co_return;
    auto load = [this](VmOperations::Current current) -> QCoro::Task<void> {
        QList<AppVersion> versions = co_await m_service.fetchAllVersions();
        // An outdated result is neither stored nor checked, so it cannot raise the message about a
        // bad id for a list that is not shown.
        if (!current())
            co_return;
        m_versions = std::move(versions);
        // Said once per fetch, not on every repaint of the list.
        if (std::any_of(m_versions.cbegin(), m_versions.cend(), [](const AppVersion &v) { return !validId(v); }))
            snack(QStringLiteral("Neispravan ID verzije."), true);
    };
    QCoro::Task<void> op = m_loads.runLoad(0, QStringLiteral("Greška pri dohvaćanju verzija: "), load,
                                           {.onFailure =
                                                [this] {
                                                    qWarning().noquote() << "Versions fetch failed";
                                                    snack(m_loads.error().value_or(QString()), true);
                                                },
                                            .atEnd = [this] { m_settled = true; }});
    co_await op;
}

QCoro::Task<void> VersionsVM::save()
{
    // busy() covers a running upload too. Saving during one could send the form before the upload
    // has written its link and checksum.
    if (!m_isAdmin || busy())
        co_return;
    if (tesmor::isBlank(m_form->version)) {
        snack(QStringLiteral("Verzija je obavezna."), true);
        co_return;
    }
    m_form->link = admin::_normalizeDropboxLink(m_form->link, m_rules);
    m_form->apkLink = admin::_normalizeDropboxLink(m_form->apkLink, m_rules);
    // A snapshot, so the request and the audit entry carry the same texts even if the fields are
    // edited while the request is under way.
    const VersionForm f = *m_form;
    QPointer<VersionsVM> self(this);
    auto body = [this, self, f]() -> QCoro::Task<void> {
        co_await m_service.insertVersion(fieldsOf(f));
        if (!self)
            co_return;
        if (m_logger) {
            const QString details = QStringLiteral("Verzija: ") + tesmor::trim(f.version) + QStringLiteral(", Link: ")
                + tesmor::trim(f.link) + QStringLiteral(", APK: ") + tesmor::trim(f.apkLink)
                + QStringLiteral(", SHA(win): ") + tesmor::trim(f.winSha) + QStringLiteral(", SHA(apk): ")
                + tesmor::trim(f.apkSha);
            co_await m_logger->create(kVersionsModule, QStringLiteral("Dodana nova verzija"), details, kVersionDocType);
            if (!self)
                co_return;
        }
        snack(QStringLiteral("Nova verzija spremljena."), false);
        co_await fetch();
        // Reached only when the insert has not thrown; a failed insert leaves body earlier and the
        // form keeps its texts for another try.
        if (self)
            clearForm();
    };
    const std::optional<QString> failure = co_await m_busy.attempt(QStringLiteral("Greška: "), body);
    if (self && failure)
        snack(*failure, true);
}

QCoro::Task<bool> VersionsVM::saveEdit(qint64 id, std::shared_ptr<VersionForm> form)
{
    if (!m_isAdmin || !form)
        co_return false;
    // 0 is the value validId() treats as no id, so a version listed without a usable id is refused
    // here before its links are touched or anything is sent.
    if (id == 0) {
        snack(QStringLiteral("Neispravan ID verzije."), true);
        co_return false;
    }
    form->link = admin::_normalizeDropboxLink(form->link, m_rules);
    form->apkLink = admin::_normalizeDropboxLink(form->apkLink, m_rules);
    // The service gets this copy, while the normalised links above were written into the caller's
    // form, so the dialog can show them if the update fails.
    const VersionForm f = *form;
    QPointer<VersionsVM> self(this);
    auto body = [this, self, id, f]() -> QCoro::Task<void> {
        co_await m_service.updateVersion(id, fieldsOf(f));
        if (!self)
            co_return;
        if (m_logger) {
            const QString details = QStringLiteral("ID: ") + QString::number(id) + QStringLiteral(", Verzija: ")
                + tesmor::trim(f.version);
            co_await m_logger->update(kVersionsModule, QStringLiteral("Ažurirana verzija"), details, kVersionDocType);
            if (!self)
                co_return;
        }
        co_await fetch();
        if (self)
            snack(QStringLiteral("Verzija ") + QString::number(id) + QStringLiteral(" ažurirana."), false);
    };
    // The edit shows no busy state of the screen.
    const std::optional<QString> failure =
        co_await m_edits.attempt(QStringLiteral("Greška: "), body, {}, VmOperations::Busy::hidden);
    // Once the view model is gone the answer is false even if the update was stored, so false does
    // not prove that nothing changed.
    if (!self)
        co_return false;
    if (failure)
        snack(*failure, true);
    co_return !failure;
}

QCoro::Task<void> VersionsVM::deleteVersion(qint64 id)
{
    if (!m_isAdmin)
        co_return;
    QPointer<VersionsVM> self(this);
    // The order matters: the audit entry is written only after the service call has returned
    // without throwing, and the success message waits until the list has been fetched again.
    auto body = [this, self, id]() -> QCoro::Task<void> {
        co_await m_service.deleteVersion(id);
        if (!self)
            co_return;
        if (m_logger) {
            co_await m_logger->delete_(kVersionsModule, QStringLiteral("Obrisana verzija"),
                                       QStringLiteral("ID: ") + QString::number(id), kVersionDocType);
            if (!self)
                co_return;
        }
        co_await fetch();
        if (self)
            snack(QStringLiteral("Verzija obrisana."), false);
    };
    const std::optional<QString> failure =
        co_await m_edits.attempt(QStringLiteral("Greška: "), body, {}, VmOperations::Busy::hidden);
    if (self && failure)
        snack(*failure, true);
}

// Being a shared pointer, target keeps an edit dialog's form alive until the upload ends, even if
// the dialog closes meanwhile. A blank path, a missing right or a running save or upload ends the
// call silently.
QCoro::Task<void> VersionsVM::upload(QString platform, QString path, std::shared_ptr<VersionForm> target)
{
    if (!canUpload() || tesmor::isBlank(path))
        co_return;
    if (!target)
        target = m_form;
    const QString version = tesmor::trim(target->version);
    QPointer<VersionsVM> self(this);
    std::optional<QString> failureText;
    // Having a value here is what marks an upload as running; the atEnd hook below takes it away
    // again.
    m_uploadPercent = 0;
    // Told as it changes by a whole percent, not for every block sent.
    auto progress = [self](qint64 sent, qint64 total) {
        // An unknown or zero total would make the division below meaningless or impossible, so
        // such a report is ignored.
        if (!self || total <= 0)
            return;
        // Multiplying before dividing keeps the integer result useful: 512 of 2048 bytes gives
        // 51200 / 2048 = 25, while 512 / 2048 alone would be 0. The clamp holds the value at 100
        // if more is reported sent than the total.
        const int percent = int(std::clamp<qint64>(sent * 100 / total, 0, 100));
        if (self->m_uploadPercent == percent)
            return;
        self->m_uploadPercent = percent;
        self->safeNotify();
    };
    // failureText is captured by reference, which holds because this coroutine's frame owns it and
    // awaits the body. Errors are caught inside, where the path and platform needed for their
    // wording are at hand.
    auto body = [this, self, platform, path, version, target, progress, &failureText]() -> QCoro::Task<void> {
        try {
            const Json data = co_await m_service.uploadInstaller(path, platform, version, progress);
            if (!self)
                co_return;
            const QString url = tesmor::json::text(tesmor::json::at(data, "download_url"));
            const QString sha = tesmor::json::text(tesmor::json::at(data, "sha256"));
            // Checked before the form is written, so a reply lacking either value leaves the old
            // link and checksum together instead of mixing old with new.
            if (tesmor::isBlank(url) || tesmor::isBlank(sha))
                throw TesmorException(QStringLiteral("Upload završen bez URL/SHA podataka."));
            const QString link = admin::_normalizeDropboxLink(url, m_rules);
            // Only the exact text "apk" selects the APK pair; any other platform fills link and
            // winSha.
            if (platform == QLatin1String("apk")) {
                target->apkLink = link;
                target->apkSha = sha;
            } else {
                target->link = link;
                target->winSha = sha;
            }
            // Announces the filled fields before the audit entry is awaited, so listeners need not
            // wait for the logger.
            safeNotify();
            if (m_logger) {
                co_await m_logger->update(kVersionsModule, QStringLiteral("Upload instalera"),
                                          QStringLiteral("Platform: ") + platform + QStringLiteral(", URL: ") + link,
                                          kVersionDocType);
                if (!self)
                    co_return;
            }
            snack(QStringLiteral("Upload uspješan."), false);
        } catch (const std::exception &e) {
            // The size is read now: the text names what was sent.
            failureText = admin::_uploadInstallerErrorMessage(e, QFileInfo(path).size(), platform);
        }
    };
    // A named local: g++ 12 destroys a braced temporary of a co_await twice.
    VmOperations::Hooks hooks;
    // Captures the QPointer rather than this, because the hook may run after the view model has
    // been destroyed.
    hooks.atEnd = [self] {
        if (self)
            self->m_uploadPercent.reset();
    };
    co_await m_busy.attempt(QString(), body, hooks);
    if (self && failureText)
        snack(*failureText, true);
}
