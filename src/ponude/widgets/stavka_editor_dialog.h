#pragma once
// The item dialog of the offer details: a copy of one item with its code,
// name, quantity, prices, margins, customer's discount, VAT and note, the
// derived prices as they change, and the MPC calculator. "Spremi stavku"
// answers true; the caller then puts the copy in the item's place.
#include "core/offers/ponuda_stavka.h"
#include "ponude/vm/stavka_dialog_logic.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class NeuField;
class NeuInfoPill;
class NeuNumberField;
class NeuPrimaryButton;
class QBoxLayout;

class StavkaEditorDialog : public QWidget
{
    Q_OBJECT
public:
    StavkaEditorDialog(PonudaStavka copy, double minimum, ponude::MarginCalcTexts calc, QWidget *parent = nullptr);

    const PonudaStavka &item() const { return m_item; }
    const ponude::MarginCalcTexts &calcTexts() const { return m_calc; }
    ponude::StavkaDialogCheck check() const { return ponude::checkStavka(m_item, m_minimum); }

    // Closed with true by "Spremi stavku", with false by "Odustani" or the
    // close button.
    std::function<void(bool saved)> onClose;
    // Any of the four calculator inputs changed (to be stored).
    std::function<void(const ponude::MarginCalcTexts &)> onCalcChanged;

    // ---- Parts, for tests.
    NeuField *codeField() const { return m_code; }
    NeuField *nameField() const { return m_name; }
    NeuField *noteField() const { return m_note; }
    // An item field by its label ("Količina", "Marža (%)", "PDV (%)", ...).
    NeuNumberField *numberField(const QString &label) const;
    // The calculator's fields: customer's discount, kickback, target margin, VAT.
    NeuNumberField *calcField(int i) const;
    NeuPrimaryButton *saveButton() const { return m_save; }
    NeuPrimaryButton *applyButton() const { return m_apply; }
    QWidget *cancelButton() const { return m_cancel; }
    QString multiplierShown() const { return m_multiplierText; }
    QString proposedShown() const { return m_proposedText; }
    // The seven summary values as shown, in order.
    QStringList summaryTexts() const { return m_summary; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    struct Bound
    {
        QString label;
        NeuNumberField *field = nullptr;
        std::function<tesmor::TypedAmount &(PonudaStavka &)> controller;
        std::function<void(PonudaStavka &, double)> handler;
        std::function<bool(const PonudaStavka &)> error;
        std::function<bool(const PonudaStavka &, double minimum)> warning;
    };
    NeuNumberField *addNumber(QWidget *host, Bound b, int width);
    void numberEdited(int index, const QString &text);
    void calcEdited(int index, const QString &text);
    void applyMpc();
    // Recomputes every derived value, flag and button; `typed` keeps its text.
    void redraw(NeuNumberField *typed = nullptr);

    PonudaStavka m_item;
    double m_minimum;
    ponude::MarginCalcTexts m_calc;
    QList<Bound> m_bound;
    QList<NeuNumberField *> m_calcFields;
    NeuField *m_code = nullptr;
    NeuField *m_name = nullptr;
    NeuField *m_note = nullptr;
    QBoxLayout *m_namesRow = nullptr;
    QWidget *m_netoSlot = nullptr;
    QWidget *m_calcPillSlot = nullptr;
    QWidget *m_summarySlot = nullptr;
    QWidget *m_applySlot = nullptr;
    QWidget *m_buttonsSlot = nullptr;
    NeuPrimaryButton *m_save = nullptr;
    NeuPrimaryButton *m_apply = nullptr;
    QWidget *m_cancel = nullptr;
    QString m_multiplierText;
    QString m_proposedText;
    QStringList m_summary;
};
