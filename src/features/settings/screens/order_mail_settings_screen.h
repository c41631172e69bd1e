#pragma once
// "Postavke mailova": the defaults of supplier inquiries (Reply-To
// addresses, subject, message, standard request text, three switches),
// stored in the preferences.
#include "utils/one_shot_timer.h"

#include <QList>
#include <QWidget>
#include <memory>

class NeuField;
class NeuSwitch;
class OrderMailSettingsVM;
class Preferences;
class QVBoxLayout;

class OrderMailSettingsScreen : public QWidget
{
    Q_OBJECT
public:
    explicit OrderMailSettingsScreen(Preferences &prefs, std::unique_ptr<OneShotTimer> timer = {},
                                     QWidget *parent = nullptr);
    ~OrderMailSettingsScreen() override;
    OrderMailSettingsVM &vm() { return *m_vm; }
    NeuField *subjectField() const { return m_subject; }
    NeuField *replyInput() const { return m_replyInput; }
    // The three switches: signature, standard request, automatic note.
    QList<NeuSwitch *> switches() const { return {m_signature, m_includeStdReq, m_autoNote}; }

private:
    void rebuildList();
    void addReplyTo();

    OrderMailSettingsVM *m_vm;
    QVBoxLayout *m_list = nullptr;
    NeuField *m_replyInput = nullptr;
    NeuField *m_subject = nullptr;
    NeuField *m_message = nullptr;
    NeuField *m_stdReq = nullptr;
    NeuSwitch *m_signature = nullptr;
    NeuSwitch *m_includeStdReq = nullptr;
    NeuSwitch *m_autoNote = nullptr;
};
