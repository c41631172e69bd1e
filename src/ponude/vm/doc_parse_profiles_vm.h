#pragma once
#include "core/api/state/safe_change_notifier.h"
#include "core/api/state/vm_operations.h"
#include "ponude/models/vendor_profile.h"
#include "ponude/utils/doc_parse_rules.h"
#include "ponude/vm/profile_test_runner.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

class DocParseApi;
class Preferences;

// The stored vendor profiles and their saves.
class DocParseProfilesVM : public SafeChangeNotifier
{
    Q_OBJECT
public:
    DocParseProfilesVM(DocParseApi &api, Preferences &prefs, QObject *parent = nullptr);

    // Reads the user id and the list; answers the failure's text
    // ("Greška pri dohvaćanju profila: ..."), the list kept as it was.
    QCoro::Task<std::optional<QString>> load();
    // One editor's save: an empty vendor_key is refused before sending;
    // answers the failure's text, nothing once saved (the list reloads).
    QCoro::Task<std::optional<QString>> save(VendorProfile profile, QString testText);

    bool loading() const { return m_ops.busy(); }
    qint64 userId() const { return m_userId; }
    const QList<VendorProfile> &profiles() const { return m_profiles; }

private:
    DocParseApi &m_api;
    Preferences &m_prefs;
    VmOperations m_ops{*this};
    VmOperations m_saves{*this};
    qint64 m_userId = 0;
    QList<VendorProfile> m_profiles;
};

// One editor dialog's test: its results, or the error shown in their place.
class ProfileEditorVM : public SafeChangeNotifier
{
    Q_OBJECT
public:
    explicit ProfileEditorVM(QObject *parent = nullptr) : SafeChangeNotifier(parent) {}
    // Runs on a worker; a newer test cancels this one.
    QCoro::Task<void> runTest(ponude::docparse::ProfileTestInput in);
    void dispose() override;

    const ponude::docparse::ProfileTestResult &result() const { return m_result; }

private:
    ProfileTestRunner m_runner;
    ponude::docparse::ProfileTestResult m_result;
};
