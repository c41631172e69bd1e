#pragma once
// "Auto slanje izvještaja": edits the server's schedule of the daily report
// e-mail; unsaved edits are kept or stored when leaving, as the user says.
#include "features/settings/vm/schedule_editor_vm.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class DsText;
class NeuField;
class NeuSlider;
class NeuSoftButton;
class NeuSwitch;
class QStackedWidget;
class QVBoxLayout;
class SalesApi;

class DailySalesScheduleScreen : public QWidget
{
    Q_OBJECT
public:
    explicit DailySalesScheduleScreen(SalesApi &api, QWidget *parent = nullptr);
    ~DailySalesScheduleScreen() override;
    ScheduleEditorVM &vm() { return *m_vm; }
    NeuField *nameField() const { return m_name; }
    NeuSoftButton *saveButton() const { return m_save; }
    NeuSwitch *activeSwitch() const { return m_active; }
    NeuSlider *graceSlider() const { return m_grace; }


private:
    void refresh();
    void rebuildForm();
    QCoro::Task<void> save();
    QCoro::Task<void> editTime(QString slot);
    QCoro::Task<void> addTime();
    QCoro::Task<void> removeTime(QString slot);
    QCoro::Task<void> removeRecipient(QString address);
    void addRecipient();

    ScheduleEditorVM *m_vm;
    QStackedWidget *m_body = nullptr;
    QVBoxLayout *m_form = nullptr;    // the parts above the grace
    QVBoxLayout *m_formEnd = nullptr; // the recipients and the status
    QWidget *m_graceBlock = nullptr;
    NeuSlider *m_grace = nullptr;
    DsText *m_graceNow = nullptr;
    NeuField *m_name = nullptr;
    NeuField *m_email = nullptr;
    NeuSoftButton *m_save = nullptr;
    NeuSwitch *m_active = nullptr;
    DsText *m_dirtyPill = nullptr;
    DsText *m_rightsNote = nullptr;
    QWidget *m_formHost = nullptr;
    QPointer<NeuSoftButton> m_addRecipient;
};
