#pragma once
#include "app/widgets/guarded_page.h"
#include "features/daily_sales/models/daily_sales_form.h"
#include "core/daily_sales/daily_sales_record.h"

#include <QWidget>
#include <functional>
#include <map>

class DsNeuButton;
class DsText;
class MoneyCell;
class NeuPill;

// The day's takings per seller: retail and wholesale cells, row totals, the
// total row and the "Spremi" / "Pošalji" buttons. Holds no data of its own:
// setParams() shows the caller's form and wires the caller's callbacks.
class UnosProdajeCard : public QWidget
{
    Q_OBJECT
public:
    using CellCallback = std::function<void(Employee, SalesType, const tesmor::TypedAmount &)>;
    struct Params
    {
        DailySalesForm form = DailySalesForm::empty();
        ShiftTotals formTotals;
        bool extra = false;               // a further flag the layouts always pass as false
        std::function<void()> onSave;     // absent: "Spremi" is disabled
        std::function<void()> onSend;     // absent: "Pošalji" is disabled
        SaveState saveState = SaveState::idle;
        bool enabled = true;              // the amount cells take input
        CellCallback onDraft;
        CellCallback onCommit;
    };

    explicit UnosProdajeCard(const leave_guard::GuardedPage &form, QWidget *parent = nullptr);
    void setParams(const Params &p);

    MoneyCell *cell(Employee e, SalesType t) const;
    QString rowTotalText(Employee e) const;
    QString subtotalText(int column) const; // 0 retail, 1 wholesale, 2 total
    NeuPill *statusPill() const { return m_pill; }
    DsText *refusalText() const { return m_refusal; }
    DsNeuButton *saveButton() const { return m_save; }
    DsNeuButton *sendButton() const { return m_send; }

private:
    void pressSave();

    Params m_p;
    std::map<std::pair<Employee, SalesType>, MoneyCell *> m_cells;
    std::map<Employee, DsText *> m_rowTotals;
    DsText *m_sub[3] = {};
    DsText *m_refusal = nullptr; // the cell that is no amount, named
    NeuPill *m_pill;
    DsNeuButton *m_save;
    DsNeuButton *m_send;
};
