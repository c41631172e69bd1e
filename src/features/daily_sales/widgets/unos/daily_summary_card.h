#pragma once
#include <QWidget>

class DailySalesVM;
class DsText;
class NeuPill;

// What is saved for the selected day: the day's total and its retail and
// wholesale parts (not the amounts being typed).
class DailySummaryCard : public QWidget
{
    Q_OBJECT
public:
    explicit DailySummaryCard(DailySalesVM *vm, QWidget *parent = nullptr);
    void sync();
    QString totalText() const;
    QString mpText() const;
    QString vpText() const;

private:
    DailySalesVM *m_vm;
    DsText *m_total;
    NeuPill *m_mp;
    NeuPill *m_vp;
};
