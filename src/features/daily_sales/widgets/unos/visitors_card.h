#pragma once
#include <QWidget>

class DailySalesVM;
class DsNeuButton;
class DsText;
class NeuPill;

// The visitors counter of the selected day: morning and afternoon counts with
// minus and plus, their sum, the active/locked pill and "Resetiraj".
class VisitorsCard : public QWidget
{
    Q_OBJECT
public:
    explicit VisitorsCard(DailySalesVM *vm, QWidget *parent = nullptr);
    void sync();

    DsNeuButton *minusButton(int part) const { return m_minus[part]; }
    DsNeuButton *plusButton(int part) const { return m_plus[part]; }
    DsNeuButton *resetButton() const { return m_reset; }
    QString totalText() const;
    QString countText(int part) const;
    NeuPill *statusPill() const { return m_pill; }

private:
    DailySalesVM *m_vm;
    NeuPill *m_pill;
    DsText *m_total;
    DsText *m_count[2];
    DsNeuButton *m_minus[2];
    DsNeuButton *m_plus[2];
    DsNeuButton *m_reset;
};
