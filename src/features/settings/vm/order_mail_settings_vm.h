#pragma once
// The defaults of supplier inquiries as the mail settings page edits them:
// the Reply-To list, the three texts (stored 450 ms after the last change)
// and three switches (stored at once).
#include "core/api/state/safe_change_notifier.h"
#include "core/stock/order_inquiry_prefs.h"
#include "utils/one_shot_timer.h"

#include <functional>
#include <memory>

class Preferences;

class OrderMailSettingsVM : public SafeChangeNotifier
{
    Q_OBJECT
public:
    static constexpr int kAutoSaveDelayMs = 450;

    explicit OrderMailSettingsVM(Preferences &prefs, std::unique_ptr<OneShotTimer> timer = {},
                                 QObject *parent = nullptr);
    ~OrderMailSettingsVM() override;
    // Writes a save still waiting, then stops notifying.
    void dispose() override;

    // Reads the keys; the list comes back normalised and is stored again by
    // the save that follows.
    void load();
    const order_inquiry::Defaults &values() const { return m_values; }

    void setSubject(const QString &t);
    void setMessage(const QString &t);
    void setStdReqText(const QString &t);
    void setIncludeSignature(bool on);
    void setIncludeStdReq(bool on);
    void setIncludeAutoNote(bool on);
    // False for an input without "@" (nothing changes).
    bool addReplyTo(const QString &text);
    void removeReplyTo(const QString &address);

    // Writes the seven keys; false when the write failed.
    bool save();
    bool autoSavePending() const { return m_timer->isActive(); }

private:
    void queueAutoSave();

    Preferences &m_prefs;
    std::unique_ptr<OneShotTimer> m_timer;
    order_inquiry::Defaults m_values;
};
