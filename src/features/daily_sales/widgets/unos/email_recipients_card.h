#pragma once
#include <QColor>
#include <QWidget>
#include <functional>

class DailySalesVM;
class DsNeuButton;
class DsText;
class NeuPill;
class QLineEdit;
class QVBoxLayout;

// The address field of the recipients card: a single-line input in a soft
// frame, sunk and tinted while focused, raised (higher on hover) otherwise,
// flat and read-only while disabled. Enter calls the submit callback.
class NeuEmailField : public QWidget
{
    Q_OBJECT
public:
    NeuEmailField(QColor accent, const QString &hint, std::function<void()> onSubmit, QWidget *parent = nullptr);
    QLineEdit *lineEdit() const { return m_edit; }
    void setFieldEnabled(bool enabled);
    bool isFieldEnabled() const { return m_enabled; }
    double depth() const;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;

private:
    QColor m_accent;
    QLineEdit *m_edit;
    std::function<void()> m_onSubmit;
    bool m_enabled = true;
    bool m_hovered = false;
};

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

private:
    DailySalesVM *m_vm;
    NeuPill *m_pill;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
    QStringList m_shown;
    bool m_shownBusy = false;
    NeuEmailField *m_field;
    DsNeuButton *m_add;
};
