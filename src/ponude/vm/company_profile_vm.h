#pragma once
#include "core/api/state/safe_change_notifier.h"
#include "core/api/state/vm_operations.h"
#include "core/company/company_profile.h"
#include "ponude/utils/catalogue_rules.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

class CompanyProfileApi;
class CompanyProfileStore;
class PonudaApi;
class Preferences;

// The company profile screen's state: the fourteen company fields, the header
// style, the logo, the six offer and payment settings, and the role that may
// change them. Messages go out through `message` for the screen's snack bar.
class CompanyProfileVM : public SafeChangeNotifier
{
    Q_OBJECT
public:
    CompanyProfileVM(CompanyProfileApi &profileApi, CompanyProfileStore &store, PonudaApi &ponudaApi,
                     Preferences &prefs, QObject *parent = nullptr);

    // The three start-up loads together; loading ends when all have ended.
    QCoro::Task<void> boot();
    QCoro::Task<void> saveCompanyProfile();
    QCoro::Task<void> saveExtraSettings();
    // The app bar's save: the settings, then the profile; nothing while a
    // profile save runs.
    QCoro::Task<void> saveAll();
    QCoro::Task<void> refreshLogo();
    // Reads the chosen file (scaled down and converted as documents need),
    // shows it at once, uploads it and reloads; a refusal gives the stored
    // logo back and stays in logoRefusal().
    QCoro::Task<void> uploadLogo(QString path);

    void setForm(const ponude::catalogue::CompanyForm &f);
    void setStyle(const ponude::catalogue::HeaderStyle &s);
    void setSettingsFields(const QStringList &fields) { m_settings = fields; }

    // Loading from the start, before the screen asks for the first load.
    bool loading() const { return m_loads.busy() || !m_booted; }
    bool isAdmin() const { return m_admin; }
    bool isManager() const { return m_manager; }
    bool canEdit() const { return m_admin || m_manager; }
    bool saving() const { return m_saves.busy(); }
    bool logoBusy() const { return m_logoOps.busy(); }
    const ponude::catalogue::CompanyForm &form() const { return m_form; }
    const ponude::catalogue::HeaderStyle &style() const { return m_style; }
    const QStringList &settingsFields() const { return m_settings; }
    const std::optional<CompanyProfile> &profile() const { return m_profile; }
    const std::optional<QByteArray> &logo() const { return m_logo; }
    // Whether leaving the screen would lose typed changes: the company
    // fields, the header style or the offer settings differ from what was
    // loaded or last saved (a logo is stored when chosen). Never for a role
    // that may not change them.
    bool hasUnsavedWork() const;
    // Why the last logo upload was refused, shown beside the logo until the
    // next upload; nothing after a stored one.
    const std::optional<QString> &logoRefusal() const { return m_logoRefusal; }
    // Why the start-up load left the profile or the offer settings unread,
    // until the next boot() starts: no field stands as if it were loaded.
    const std::optional<QString> &loadFailure() const { return m_loadFailure; }

signals:
    void message(const QString &text, bool error);
    // The fields were filled from a load (the screen copies them into its editors).
    void fieldsLoaded();

private:
    QCoro::Task<void> loadUser();
    QCoro::Task<void> loadExtraSettings();
    QCoro::Task<void> loadCompanyProfile();
    // The logo of `url`, once more with a forced download when nothing came.
    QCoro::Task<std::optional<QByteArray>> logoFor(std::optional<QString> url);

    CompanyProfileApi &m_profileApi;
    CompanyProfileStore &m_store;
    PonudaApi &m_ponudaApi;
    Preferences &m_prefs;
    // The start-up loads, the saves and the logo's operations: each its own
    // busy state; their failures go out as messages.
    VmOperations m_loads{*this};
    VmOperations m_saves{*this};
    VmOperations m_logoOps{*this};
    bool m_booted = false;
    bool m_admin = false;
    bool m_manager = false;
    // A failed load must not let a save overwrite the server with empty texts.
    bool m_settingsLoaded = false;
    bool m_profileUnreachable = false;
    ponude::catalogue::CompanyForm m_form;
    ponude::catalogue::HeaderStyle m_style;
    QStringList m_settings{QString(), QString(), QString(), QString(), QString(), QString()};
    std::optional<CompanyProfile> m_profile;
    std::optional<QByteArray> m_logo;
    // As loaded or last saved.
    ponude::catalogue::CompanyForm m_savedForm;
    ponude::catalogue::HeaderStyle m_savedStyle;
    QStringList m_savedSettings{QString(), QString(), QString(), QString(), QString(), QString()};
    std::optional<QString> m_logoRefusal;
    std::optional<QString> m_loadFailure;
};
