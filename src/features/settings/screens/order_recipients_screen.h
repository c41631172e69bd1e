#pragma once
#include "db/user_rights.h"
// "Primatelji narudžbi": the server's list of addresses that receive
// purchase orders, with adding and removing.
#include <QWidget>

class DsText;
class NeuField;
class OrderRecipientsPageVM;
class QVBoxLayout;
class StockApi;

class OrderRecipientsScreen : public QWidget
{
    Q_OBJECT
public:
    // The shared recipients are a manager's to change: for anyone else the
    // page only lists them.
    OrderRecipientsScreen(StockApi &api, UserRights rights, QWidget *parent = nullptr);
    ~OrderRecipientsScreen() override;
    OrderRecipientsPageVM &vm() { return *m_vm; }
    NeuField *input() const { return m_input; }
    QWidget *addButton() const { return m_add; }
    QString listText() const;

private:
    void rebuild();
    void add();

    OrderRecipientsPageVM *m_vm;
    QVBoxLayout *m_list = nullptr;
    NeuField *m_input = nullptr;
    QWidget *m_add = nullptr;
    bool m_mayEdit = false;
    QWidget *m_refresh = nullptr;
    QStringList m_shown;
};
