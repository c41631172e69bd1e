#pragma once
// One saved offer with its items, opened over the offer list. Read-only until
// unlocked (an admin or a manager at once, anyone else with the editing
// code); unlocked, the validity, the note and every item's numbers and note
// are edited in place or in the item dialog and saved in one request.
#include "app/widgets/guarded_page.h"
#include "core/offers/ponuda.h"
#include "ponude/vm/pregled_stavki_logic.h"
#include "ponude/vm/pregled_stavki_vm.h"
#include "ponude/vm/stavka_dialog_logic.h"
#include "ponude/widgets/ponuda_pdf_ui.h"
#include "ponude/widgets/pregled_stavki_row.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class CompanyProfileStore;
class NeuField;
class NeuIconAction;
class NeuModalOverlay;
class NeuPrimaryButton;
class PonudaApi;
class Preferences;
class QScrollArea;
class QVBoxLayout;
class StavkaEditorDialog;

class PregledStavkiScreen : public QWidget
{
    Q_OBJECT
public:
    // `offer` carries its items; `creatorName` is the author as the list
    // knows it, used for the PDF only when the offer has none. `prefs` give
    // the signed-in role, the calculator's inputs and the PDF folder.
    PregledStavkiScreen(PonudaApi &api, Preferences &prefs, CompanyProfileStore &profile, Ponuda offer,
                        std::optional<QString> creatorName, QWidget *parent = nullptr);
    ~PregledStavkiScreen() override;

    void setPdfHooks(ponude::PdfUiHooks hooks) { m_pdfHooks = std::move(hooks); }
    // The code the unlock dialog accepts; read from the deployment's .env by default.
    void setEditCode(std::optional<QString> code) { m_editCode = std::move(code); }
    // Called after a successful save, before the screen closes.
    std::function<void()> onSaved;

    // ---- State, for tests.
    const Ponuda &offer() const { return m_offer; }
    bool unlocked() const { return m_unlocked; }
    // Whether leaving would lose edits: the unlocked items, validity or note
    // differ from the offer as it was opened.
    bool hasUnsavedWork() const;
    bool saving() const { return m_vm->saving(); }
    double minimalnaMarza() const { return m_vm->minimum(); }
    const ponude::MarginCalcTexts &calcTexts() const { return m_calc; }
    ponude::PonudaTotals totals() const { return ponude::totalsOf(m_offer.stavke); }
    NeuIconAction *lockButton() const { return m_lock; }
    NeuPrimaryButton *saveButton() const { return m_save; }
    NeuPrimaryButton *pdfButton() const { return m_pdf; }
    NeuField *daysField() const { return m_days; }
    NeuField *noteField() const { return m_note; }
    QList<PregledStavkiRow *> rows() const;
    // The pill values as shown: "Bez PDV-a", "S PDV-om", "RUC".
    QStringList totalTexts() const;
    bool hasAuthorPill() const { return m_hasAuthorPill; }
    // The open unlock or item dialog's layer.
    NeuModalOverlay *openDialog() const;
    StavkaEditorDialog *itemDialog() const;

    // ---- Operations.
    QCoro::Task<void> _loadMinimalnaMarza();
    QCoro::Task<void> _otkljucajUredjivanje();
    QCoro::Task<void> _spremiPromjene();
    QCoro::Task<void> _openPdf();
    QCoro::Task<void> _otvoriEditorStavke(int index);
    // One cell edit: the typed text to the column's handler.
    void cellEdited(int row, int column, const QString &text);

private:
    void build();
    void rebuildTable();
    // The naming columns follow the table's sideways scroll; a focused cell
    // is scrolled out from under them.
    void placeLeads();
    void showBesideLeads(QWidget *cell);
    // Everything that follows the items: computed cells, row tints, pills,
    // buttons. Cells being typed into keep their text.
    void refresh();
    void showSnack(const QString &message, bool isError = false);
    void unlock(const QString &message);

    PonudaApi &m_api;
    Preferences &m_prefs;
    CompanyProfileStore &m_profile;
    Ponuda m_offer;
    Ponuda m_savedOffer; // as opened, or as last saved
    std::optional<QString> m_creatorName;
    std::optional<QString> m_editCode;
    // What the user typed to unlock, sent with the save; none after a role unlocked.
    std::optional<QString> m_typedCode;
    ponude::EditRole m_role = ponude::EditRole::none;
    ponude::PdfUiHooks m_pdfHooks;
    ponude::MarginCalcTexts m_calc;
    PregledStavkiVM *m_vm;
    bool m_unlocked = false;
    std::optional<leave_guard::GuardedPage> m_form; // the page registered; its rows take it
    bool m_hasAuthorPill = false;

    NeuIconAction *m_lock = nullptr;
    QWidget *m_totalsSlot = nullptr;
    QStringList m_totalTexts;
    QWidget *m_daysRow = nullptr;
    NeuField *m_days = nullptr;
    QWidget *m_noteCard = nullptr;
    NeuField *m_note = nullptr;
    QWidget *m_noteText = nullptr;
    QVBoxLayout *m_tableRows = nullptr;
    QWidget *m_table = nullptr;
    QWidget *m_header = nullptr;
    QScrollArea *m_tableScroll = nullptr;
    QList<PregledStavkiRow *> m_rows;
    QWidget *m_buttonsSlot = nullptr;
    NeuPrimaryButton *m_save = nullptr;
    NeuPrimaryButton *m_pdf = nullptr;
    QPointer<NeuModalOverlay> m_dialog;
    QPointer<StavkaEditorDialog> m_itemDialog;
};
