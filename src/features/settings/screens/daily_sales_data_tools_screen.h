#pragma once
// "Daily Sales alati": the report of a picked day sent by e-mail, the
// workbook import and the wipe of the daily-sales data on the server.
#include "db/user_rights.h"
#include "features/settings/vm/daily_sales_tools_vm.h"

#include <QWidget>

class DailySalesApi;
class DsText;
class NeuPrimaryButton;
class QCheckBox;

class DailySalesDataToolsScreen : public QWidget
{
    Q_OBJECT
public:
    // `ui` replaces the dialogs where given (tests); the rest are the page's own.
    // The wipe is the administrator's: others see it inactive with the reason.
    DailySalesDataToolsScreen(DailySalesApi &api, DailyReportSessionFactory sessions, UserRights rights,
                              DailyToolsUi ui = {}, QWidget *parent = nullptr);
    ~DailySalesDataToolsScreen() override;
    DailySalesToolsVM &vm() { return *m_vm; }
    NeuPrimaryButton *reportButton() const { return m_report; }
    NeuPrimaryButton *importButton() const { return m_import; }
    NeuPrimaryButton *wipeButton() const { return m_wipe; }
    QCheckBox *qmrBox() const { return m_qmr; }
    DsText *wipeRightsNote() const { return m_wipeRightsNote; }

private:
    void refresh();

    DailySalesToolsVM *m_vm;
    DsText *m_picked = nullptr;
    DsText *m_importResult = nullptr;
    DsText *m_listLine = nullptr;
    DsText *m_clearResult = nullptr;
    NeuPrimaryButton *m_report = nullptr;
    NeuPrimaryButton *m_import = nullptr;
    NeuPrimaryButton *m_wipe = nullptr;
    QCheckBox *m_qmr = nullptr;
    DsText *m_wipeRightsNote = nullptr;
    bool m_mayWipe = false;
};
