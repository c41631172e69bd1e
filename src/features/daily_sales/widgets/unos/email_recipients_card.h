#pragma once
#include <QWidget>

class DailySalesVM;
class DsNeuButton;
class DsText;
class NeuEmailField;
class NeuPill;
class QLineEdit;
class QVBoxLayout;

// The report recipients: the server's list with a delete button per address,
// and the field with "Dodaj" that adds one.
class EmailRecipientsCard : public QWidget
{
    Q_OBJECT
public:
    explicit EmailRecipientsCard(DailySalesVM *vm, QWidget *parent = nullptr);
    void sync();

    NeuEmailField *field() const { return m_field; }
    DsNeuButton *addButton() const { return m_add; }
    NeuPill *countPill() const { return m_pill; }
    // The addresses shown, in order (empty when "Nema email adresa" shows).
    QStringList shownAddresses() const;
    DsNeuButton *removeButton(int row) const;
    bool showsEmptyText() const;
    // Why nothing can be added or removed, shown to a user who may not.
    DsText *rightsNote() const { return m_rightsNote; }

private:
    DailySalesVM *m_vm;
    NeuPill *m_pill;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
    QStringList m_shown;
    bool m_shownBusy = false;
    bool m_shownMayEdit = false;
    DsText *m_rightsNote;
    NeuEmailField *m_field;
    DsNeuButton *m_add;
};
