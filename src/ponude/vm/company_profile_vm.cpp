/*
 * Loads, edits and saves the company profile, its document header style, the offer settings and
 * the logo. boot() starts the loads; each fills the edited fields together with a saved copy, and
 * hasUnsavedWork() compares the two. The saves are refused until the matching load has succeeded
 * or, for the profile, unless the server could not be reached. Since the object may be destroyed
 * during a wait, the coroutines check a QPointer before touching members again, and take
 * references to the API and store beforehand.
 */
#include "ponude/vm/company_profile_vm.h"

#include "core/api/api_exception.h"
#include "core/company/company_profile_api.h"
#include "core/company/company_profile_store.h"
#include "core/files/atomic_write.h"
#include "core/pdf/company_header.h"
#include "core/preferences.h"
#include "core/offers/ponuda_api.h"
#include "utils/hr_format.h"
#include "utils/text_utils.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <memory>

using namespace ponude::catalogue;

CompanyProfileVM::CompanyProfileVM(CompanyProfileApi &profileApi, CompanyProfileStore &store, PonudaApi &ponudaApi,
                                   Preferences &prefs, QObject *parent)
    : SafeChangeNotifier(parent), m_profileApi(profileApi), m_store(store), m_ponudaApi(ponudaApi), m_prefs(prefs)
{
}

void CompanyProfileVM::setForm(const CompanyForm &f)
{
    m_form = f;
    safeNotify();
}

void CompanyProfileVM::setStyle(const HeaderStyle &s)
{
    m_style = s;
    safeNotify();
}

// The saved copies change only after a load or an accepted save, so typing a value and then typing
// the old one back leaves nothing unsaved. Without the right to edit the answer is false.
bool CompanyProfileVM::hasUnsavedWork() const
{
    return canEdit() && (m_form != m_savedForm || m_style != m_savedStyle || m_settings != m_savedSettings);
}

QCoro::Task<void> CompanyProfileVM::boot()
{
    m_loadFailure.reset();
    auto loads = [this]() -> QCoro::Task<void> {
        // All three are started before the first is awaited, so the settings and profile requests
        // overlap. loadUser has no wait inside, so the role is known at once. The other two handle
        // their own failures, so one that fails does not stop the other.
        QCoro::Task<void> user = loadUser();
        QCoro::Task<void> settings = loadExtraSettings();
        QCoro::Task<void> profile = loadCompanyProfile();
        co_await std::move(user);
        co_await std::move(settings);
        co_await std::move(profile);
    };
    QCoro::Task<void> op = m_loads.run(QString(), loads, {.atEnd = [this] { m_booted = true; }});
    co_await op;
}

QCoro::Task<void> CompanyProfileVM::loadUser()
{
    // A missing role gives neither right. The comparison is exact: "Admin" would not match.
    const QString role = m_prefs.getString(QStringLiteral("role")).value_or(QString());
    m_admin = role == u"admin";
    m_manager = role == u"manager";
    co_return;
}

QCoro::Task<void> CompanyProfileVM::loadExtraSettings()
{
    QPointer<CompanyProfileVM> self(this);
    PonudaApi &api = m_ponudaApi;
    auto load = [this, self, &api]() -> QCoro::Task<void> {
        const SettingsMap fetched = co_await api.fetchSafeSettings();
        if (!self || self->isDisposed())
            co_return;
        // Fields and saved copy are set together, so a fresh load does not count as unsaved work.
        // m_settingsLoaded then allows saveExtraSettings to write.
        m_settings = ponude::catalogue::settingsFields(fetched);
        m_savedSettings = m_settings;
        m_settingsLoaded = true;
        safeNotify();
        emit fieldsLoaded();
    };
    // Part of the start-up load, whose busy state it shares.
    QCoro::Task<std::optional<QString>> op =
        m_loads.attempt(QString::fromUtf8("Greška pri dohvaćanju postavki: "), load, {}, VmOperations::Busy::hidden);
    const std::optional<QString> failure = co_await op;
    // The view model may have gone during the wait, so `self` is tested before the failure is
    // stored or shown.
    if (failure && self && !self->isDisposed()) {
        m_loadFailure = failure;
        emit message(*failure, true);
    }
}

// Asks with `false` first and repeats with `true`, as refreshLogo does, only if nothing came back
// although the address is not blank. It uses the store reference and its own copy of the address,
// no member after a wait, so it needs no QPointer; its callers check theirs.
QCoro::Task<std::optional<QByteArray>> CompanyProfileVM::logoFor(std::optional<QString> url)
{
    CompanyProfileStore &store = m_store;
    std::optional<QByteArray> bytes = co_await store.getLogoBytes(url, false);
    if (!bytes && url && !tesmor::trim(*url).isEmpty())
        bytes = co_await store.getLogoBytes(url, true);
    co_return bytes;
}

QCoro::Task<void> CompanyProfileVM::loadCompanyProfile()
{
    QPointer<CompanyProfileVM> self(this);
    CompanyProfileStore &store = m_store;
    try {
        const CompanyProfile p = co_await store.getOrFetchProfile(true);
        if (!self || self->isDisposed())
            co_return;
        std::optional<QByteArray> logo = co_await logoFor(p.logoUrl);
        if (!self || self->isDisposed())
            co_return;
        // Everything is assigned after both waits, so the screen never shows the new profile
        // beside the previous logo. If fetching the logo throws, the form keeps what it had.
        m_profile = p;
        m_profileUnreachable = false;
        m_logo = std::move(logo);
        m_form = CompanyForm::fromProfile(p);
        m_style = HeaderStyle::fromProfile(p);
        m_savedForm = m_form;
        m_savedStyle = m_style;
        safeNotify();
        emit fieldsLoaded();
    } catch (const std::exception &e) {
        if (!self || self->isDisposed())
            co_return;
        // The server could not be asked (and nothing was cached): a save now
        // would replace the stored profile with an empty form. A server that
        // answers without a profile still lets the first one be created.
        m_profileUnreachable = dynamic_cast<const ApiException *>(&e) != nullptr;
        const QString said = QStringLiteral("Ne mogu dohvatiti profil tvrtke: ") + exceptionText(e);
        // Only an unreachable server counts as a load failure; any other exception is shown as a
        // message and leaves saving open.
        if (m_profileUnreachable)
            m_loadFailure = said;
        emit message(said, true);
    }
}

QCoro::Task<void> CompanyProfileVM::saveCompanyProfile()
{
    if (!canEdit())
        co_return;
    if (m_profileUnreachable) {
        emit message(QString::fromUtf8("Greška pri spremanju profila: profil nije učitan."), true);
        co_return;
    }
    QPointer<CompanyProfileVM> self(this);
    CompanyProfileApi &api = m_profileApi;
    CompanyProfileStore &store = m_store;
    auto save = [this, self, &api, &store]() -> QCoro::Task<void> {
        const Json body = profileSaveBody(m_form, m_style, m_profile);
        // The form can be edited while the request runs, so what was sent is remembered. If "A" is
        // sent and "B" typed meanwhile, the saved copy becomes "A" and "B" still counts as
        // unsaved.
        const CompanyForm sentForm = m_form;
        const HeaderStyle sentStyle = m_style;
        co_await api.saveProfile(body);
        if (!self || self->isDisposed())
            co_return;
        // Set as soon as the server has accepted, before the profile is read back: should that
        // reading fail, the form is still rightly counted as saved.
        m_savedForm = sentForm;
        m_savedStyle = sentStyle;
        const CompanyProfile fresh = co_await store.fetchAndCache();
        if (!self || self->isDisposed())
            co_return;
        std::optional<QByteArray> logo = co_await logoFor(fresh.logoUrl);
        if (!self || self->isDisposed())
            co_return;
        // The form is not refilled from the fresh profile, which would wipe out text typed during
        // the save.
        m_profile = fresh;
        m_logo = std::move(logo);
        emit message(QStringLiteral("Profil tvrtke spremljen."), false);
    };
    QCoro::Task<std::optional<QString>> op = m_saves.attempt(QString::fromUtf8("Greška pri spremanju profila: "), save);
    const std::optional<QString> failure = co_await op;
    if (failure && self && !self->isDisposed())
        emit message(*failure, true);
}

QCoro::Task<void> CompanyProfileVM::saveExtraSettings()
{
    if (!canEdit())
        co_return;
    if (!m_settingsLoaded) {
        // Empty fields of a failed load would overwrite what the server holds.
        emit message(QString::fromUtf8("Greška pri spremanju: postavke nisu učitane."), true);
        co_return;
    }
    QPointer<CompanyProfileVM> self(this);
    PonudaApi &api = m_ponudaApi;
    // Both the map to send and the list to remember are taken before the wait, so they describe
    // the same state of the fields.
    const SettingsMap map = settingsSaveMap(m_settings);
    const QStringList sent = m_settings;
    auto save = [self, &api, map, sent]() -> QCoro::Task<void> {
        co_await api.saveMultipleSettings(map);
        if (self && !self->isDisposed()) {
            self->m_savedSettings = sent;
            emit self->message(QStringLiteral("Postavke spremljene."), false);
        }
    };
    QCoro::Task<std::optional<QString>> op =
        m_saves.attempt(QString::fromUtf8("Greška pri spremanju: "), save, {}, VmOperations::Busy::hidden);
    const std::optional<QString> failure = co_await op;
    if (failure && self && !self->isDisposed())
        emit message(*failure, true);
}

// One after the other. saveExtraSettings reports its own failure and does not throw it, so the
// profile is still saved when the settings were refused.
QCoro::Task<void> CompanyProfileVM::saveAll()
{
    QPointer<CompanyProfileVM> self(this);
    co_await saveExtraSettings();
    if (!self || self->isDisposed())
        co_return;
    co_await saveCompanyProfile();
}

QCoro::Task<void> CompanyProfileVM::refreshLogo()
{
    if (!m_profile)
        co_return;
    QPointer<CompanyProfileVM> self(this);
    CompanyProfileStore &store = m_store;
    // Copied because m_profile may be replaced by a save or an upload while the request runs.
    const std::optional<QString> url = m_profile->logoUrl;
    auto refresh = [this, self, &store, url]() -> QCoro::Task<void> {
        std::optional<QByteArray> bytes = co_await store.getLogoBytes(url, true);
        if (!self || self->isDisposed())
            co_return;
        m_logo = std::move(bytes);
        emit message(QStringLiteral("Logo osvježen."), false);
    };
    QCoro::Task<std::optional<QString>> op = m_logoOps.attempt(QStringLiteral("Ne mogu osvježiti logo: "), refresh);
    const std::optional<QString> failure = co_await op;
    if (failure && self && !self->isDisposed())
        emit message(*failure, true);
}

// Reads the file, turns it into a picture the documents can draw, shows it, uploads it, then reads
// profile and logo back. Refusals of the file itself all happen before m_logo changes, so they
// leave the present logo alone. A second upload during a running one does nothing.
QCoro::Task<void> CompanyProfileVM::uploadLogo(QString path)
{
    if (!canEdit() || logoBusy())
        co_return;
    // The refusal of an earlier upload stays shown until the next one.
    const auto refuse = [this](const QString &text) {
        m_logoRefusal = text;
        safeNotify();
        emit message(text, true);
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        refuse(QStringLiteral("Datoteka loga ne može se otvoriti."));
        co_return;
    }
    const QByteArray chosen = file.readAll();
    file.close();
    // Only what every document can draw is stored, at a size a header
    // needs: a photo is scaled down, a picture of another format goes up as
    // PNG or JPEG, and one this program cannot read is refused here rather
    // than failing every offer and return PDF later.
    pdf::PictureProblem problem = pdf::PictureProblem::none;
    // Answers the bytes to store, or nothing with the reason in `problem`, which picks the text
    // below.
    const std::optional<QByteArray> drawable = pdf::logoForDocuments(chosen, &problem);
    if (!drawable) {
        switch (problem) {
        case pdf::PictureProblem::cutShort:
            refuse(QStringLiteral("Odabrana slika je nepotpuna: datoteka završava prije kraja slike "
                                  "(prekinuto kopiranje ili preuzimanje). Odaberite cijelu datoteku loga."));
            break;
        case pdf::PictureProblem::tooLarge: {
            // Its sides, as its header gives them: the user sees which file it was.
            const std::optional<pdf::DeclaredSize> declared = pdf::declaredPictureSize(chosen);
            const QString sides = declared ? QStringLiteral(": %1 × %2 točaka")
                                                 .arg(tesmor::formatIntHr(declared->width),
                                                      tesmor::formatIntHr(declared->height))
                                           : QString();
            refuse(QStringLiteral("Odabrana slika je prevelika%1 (više od %2 milijuna točaka). "
                                  "Smanjite je ili odaberite manju sliku loga.")
                       .arg(sides)
                       .arg(pdf::kMostPicturePixels / 1'000'000));
            break;
        }
        case pdf::PictureProblem::tooSmall:
            // One arg() is enough for both sides: Qt replaces every occurrence of the
            // lowest-numbered marker.
            refuse(QStringLiteral("Odabrana slika je premala za logo (manja od %1 × %1 točaka). "
                                  "Odaberite logo u punoj veličini.")
                       .arg(tesmor::formatIntHr(pdf::kLeastLogoSidePx)));
            break;
        // Also catches any reason without a text of its own, so a refused picture always gives the
        // user an answer.
        default:
            refuse(QStringLiteral("Odabrana datoteka nije slika koju program može pročitati. "
                                  "Odaberite logo u obliku %1.")
                       .arg(QString::fromUtf8(pdf::kPictureFormatsText)));
            break;
        }
        co_return;
    }
    auto converted = std::make_shared<QTemporaryDir>();
    QString sent = path;
    // Unchanged bytes go up from the chosen file itself. Converted ones are written to the
    // temporary folder under the same base name, with the extension their content calls for:
    // "logo.v2.bmp" turned into PNG is sent as "logo.v2.png". JPEG is told by its first three
    // bytes.
    if (*drawable != chosen) {
        const bool jpeg = drawable->startsWith("\xFF\xD8\xFF");
        sent = converted->filePath(QFileInfo(path).completeBaseName() +
                                   (jpeg ? QStringLiteral(".jpg") : QStringLiteral(".png")));
        try {
            writeFileAtomically(sent, *drawable);
        } catch (const TesmorException &e) {
            refuse(QStringLiteral("Greška pri uploadu loga: ") + e.message());
            co_return;
        }
    }
    QPointer<CompanyProfileVM> self(this);
    CompanyProfileApi &api = m_profileApi;
    CompanyProfileStore &store = m_store;
    // Shown at once while it goes up; a refused one gives the stored logo
    // back, so that nothing shows a logo the server does not hold.
    const std::optional<QByteArray> previous = m_logo;
    m_logo = *drawable;
    m_logoRefusal.reset();
    // `converted` is not used in the body but must stay captured: QTemporaryDir deletes its folder
    // when destroyed, and the file in `sent` may lie there until the upload is done.
    auto upload = [this, self, &api, &store, sent, converted]() -> QCoro::Task<void> {
        const QString url = co_await api.uploadLogoFile(sent);
        if (!self || self->isDisposed())
            co_return;
        CompanyProfile p = co_await store.fetchAndCache();
        if (!self || self->isDisposed())
            co_return;
        // When the profile comes back without a logo address, the one the upload answered is put
        // in and cached, so later readers of the cached profile find the logo.
        if (!p.logoUrl || tesmor::trim(*p.logoUrl).isEmpty()) {
            p = p.copyWithLogoUrl(url);
            co_await store.setCachedProfile(p);
            if (!self || self->isDisposed())
                co_return;
        }
        std::optional<QByteArray> bytes = co_await store.getLogoBytes(p.logoUrl, true);
        if (!self || self->isDisposed())
            co_return;
        m_profile = p;
        // An empty answer keeps the picture already shown, which is the one just uploaded.
        if (bytes && !bytes->isEmpty())
            m_logo = std::move(bytes);
        emit message(QStringLiteral("Logo spremljen."), false);
    };
    QCoro::Task<std::optional<QString>> op = m_logoOps.attempt(QStringLiteral("Greška pri uploadu loga: "), upload);
    const std::optional<QString> failure = co_await op;
    if (!failure || !self || self->isDisposed())
        co_return;
    // Put back before refuse(), which notifies the views: they then redraw with the earlier logo
    // and the reason together.
    m_logo = previous;
    refuse(*failure);
}
