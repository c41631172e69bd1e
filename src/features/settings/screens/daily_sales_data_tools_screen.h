#pragma once
// "Daily Sales alati": the report of a picked day sent by e-mail, the
// workbook import and the wipe of the daily-sales data on the server.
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
    DailySalesDataToolsScreen(DailySalesApi &api, DailyReportSessionFactory sessions, DailyToolsUi ui = {},
                              QWidget *parent = nullptr);
    ~DailySalesDataToolsScreen() override;
    DailySalesToolsVM &vm() { return *m_vm; }
    NeuPrimaryButton *reportButton() const { return m_report; }
    NeuPrimaryButton *importButton() const { return m_import; }
    NeuPrimaryButton *wipeButton() const { return m_wipe; }
    QCheckBox *qmrBox() const { return m_qmr; }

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
};
