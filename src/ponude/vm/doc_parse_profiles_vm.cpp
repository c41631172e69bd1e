/*
 * Lists the stored vendor profiles, saves an edited one and runs an editor's test of a profile.
 * load() sets the user id that save() sends along, so it has to run first, and a successful save
 * ends in another load(). Work that finishes after its object is gone writes nothing back into it.
 */
#include "ponude/vm/doc_parse_profiles_vm.h"

#include "core/api/api_exception.h"
#include "core/preferences.h"
#include "ponude/data/doc_parse_api.h"
#include "utils/log_categories.h"

#include <QPointer>

DocParseProfilesVM::DocParseProfilesVM(DocParseApi &api, Preferences &prefs, QObject *parent)
    : SafeChangeNotifier(parent), m_api(api), m_prefs(prefs)
{
}

QCoro::Task<std::optional<QString>> DocParseProfilesVM::load()
{
    QPointer<DocParseProfilesVM> self(this);
    // Without a stored id the user counts as 0.
    m_userId = m_prefs.getInt(QStringLiteral("user_id")).value_or(0);
    auto body = [this, self]() -> QCoro::Task<void> {
        QList<VendorProfile> list = co_await m_api.listVendorProfiles(m_userId);
        if (!self)
            co_return;
        // Reached only after the request succeeded, so a failed load leaves the earlier list in
        // place.
        m_profiles = list;
    };
    QCoro::Task<std::optional<QString>> op = m_ops.attempt(QString::fromUtf8("Greška pri dohvaćanju profila: "), body);
    auto failure = co_await std::move(op);
    co_return failure;
}

QCoro::Task<std::optional<QString>> DocParseProfilesVM::save(VendorProfile profile, QString testText)
{
    if (const std::optional<QString> problem = ponude::docparse::profileSaveProblem(profile))
        co_return problem;
    QPointer<DocParseProfilesVM> self(this);
    DocParseApi &api = m_api;
    const qint64 user = m_userId;
    const Json payload = ponude::docparse::editorPayload(profile, testText);
    if (std::optional<QString> refusal = ponude::docparse::payloadTooLong(payload, testText))
        co_return refusal;
    qCDebug(lcDocParse).noquote() << "[doc_parse] save profile payload:" << tesmor::json::dumpText(payload);
    auto body = [&api, payload, user]() -> QCoro::Task<void> { co_await api.upsertVendorProfile(payload, user); };
    // m_saves is separate from m_ops, so loading() does not report the save itself, only the
    // reload after it.
    QCoro::Task<std::optional<QString>> op = m_saves.attempt(QString::fromUtf8("Greška pri spremanju: "), body);
    std::optional<QString> failure = co_await std::move(op);
    // If the object is gone after a success, failure is empty and still tells the caller that the
    // profile was stored.
    if (failure || !self)
        co_return failure;
    auto reload = co_await load();
    Q_UNUSED(reload); // the saved profile stays saved; a failed reload keeps the list
    co_return std::nullopt;
}

QCoro::Task<void> ProfileEditorVM::runTest(ponude::docparse::ProfileTestInput in)
{
    QPointer<ProfileEditorVM> self(this);
    // Emptied and announced first, so an earlier test's results do not stand while this one runs.
    m_result = {};
    safeNotify();
    QCoro::Task<std::optional<ponude::docparse::ProfileTestResult>> run = m_runner.test(std::move(in));
    const auto r = co_await std::move(run);
    if (!self || !r || isDisposed())
        co_return;
    m_result = *r;
    safeNotify();
}

void ProfileEditorVM::dispose()
{
    m_runner.cancel();
    SafeChangeNotifier::dispose();
}
