#pragma once
#include "utils/work_group.h"

#include <memory>
#include "app/widgets/guarded_page.h"
#include "app/widgets/neu_number_field.h"
#include "ponude/vm/nova_ponuda_state.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class DsText;
class NeuDateRow;
class NeuField;
class NeuPonudaAnimatedTable;
class NeuPrimaryButton;
class QBoxLayout;
class QScrollArea;
class QVBoxLayout;
class TypeAheadField;

namespace nova_ponuda {
class FigurePill;
class ResponsiveBox;
} // namespace nova_ponuda

// "Nova ponuda": the offer editor. The state lives in NovaPonudaScreenState;
// this screen builds its cards once, mirrors the state into them after every
// change (texts, flags, totals, table rows) and reports the user's edits back.
class NovaPonudaScreen : public QWidget, private NovaPonudaUi
{
    Q_OBJECT
public:
    // An empty folder chooser or opener in `services` is the platform's
    // folder dialog or viewer.
    explicit NovaPonudaScreen(NovaPonudaServices services, QWidget *parent = nullptr);
    ~NovaPonudaScreen() override;

    NovaPonudaScreenState *state() const { return m_state; }

    // ---- What tests press and read.
    TypeAheadField *kupacField() const { return m_kupac; }
    TypeAheadField *dobavljacField() const { return m_dobavljac; }
    NeuField *vezaField() const { return m_veza; }
    NeuField *valjanostField() const { return m_valjanost; }
    NeuField *napomenaField() const { return m_napomena; }
    NeuField *opisField() const { return m_opis; }
    TypeAheadField *sifraField() const { return m_sifra; }
    TypeAheadField *nazivField() const { return m_naziv; }
    NeuNumberField *itemField(PonudaItemField f) const { return m_item[int(f)]; }
    NeuNumberField *calcField(PonudaCalcField f) const { return m_calc[int(f)]; }
    NeuPrimaryButton *addButton() const { return m_addButton; }
    NeuPrimaryButton *saveButton() const { return m_saveButton; }
    QWidget *applyCalculatorButton() const { return m_applyCalc; }
    QWidget *addRecipientButton() const { return m_addRecipient; }
    NeuPonudaAnimatedTable *table() const { return m_table; }
    QWidget *tableCard() const { return m_tableCard; }
    // The four totals as shown ("307,80 €", ...), in the card's order.
    QStringList totalTexts() const;
    // The item pill's values by label, and the calculator's two rows.
    QString itemFigure(const QString &label) const;
    QString calcFigure(const QString &label) const;
    bool twoColumns() const { return m_twoColumns; }
    QScrollArea *scrollArea() const { return m_scroll; }

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    // NovaPonudaUi
    void showSnack(const QString &message, PonudaSnackKind kind, int durationMs, std::function<void()> closed) override;
    void pointAt(const QString &field) override;
    void itemInserted(int index) override;
    void itemRemoving(int index, std::shared_ptr<const PonudaStavka> item) override;

    void build();
    QWidget *podaciOPonudiSection();
    QWidget *dobavljacIDokumentSection();
    QWidget *editorStavkeSection();
    QWidget *_buildMarginCalculatorPanel();
    QWidget *ukupniPregledSection();
    QWidget *sectionCard(const QString &title, const QString &help, QWidget *body);
    void arrangeColumns();
    void sync();
    void syncButtons();
    void retire(QWidget *old, QWidget *successor);
    void later(std::function<void()> f);
    void moveFocus(QWidget *to);
    QCoro::Task<void> _showAddPrimateljDialog();
    QCoro::Task<void> pickDate();

    NovaPonudaScreenState *m_state;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QBoxLayout *m_columns = nullptr;
    QVBoxLayout *m_left = nullptr;
    QVBoxLayout *m_right = nullptr;
    QWidget *m_rightHost = nullptr;
    bool m_twoColumns = false;
    bool m_arranged = false;
    QList<QWidget *> m_cards; // podaci, dobavljac, editor, table, ukupno

    TypeAheadField *m_kupac = nullptr;
    TypeAheadField *m_dobavljac = nullptr;
    NeuField *m_veza = nullptr;
    NeuField *m_valjanost = nullptr;
    NeuField *m_napomena = nullptr;
    NeuField *m_opis = nullptr;
    TypeAheadField *m_sifra = nullptr;
    TypeAheadField *m_naziv = nullptr;
    NeuNumberField *m_item[8] = {};
    NeuNumberField *m_calc[4] = {};
    NeuDateRow *m_date = nullptr;
    DsText *m_korisnik = nullptr;
    QWidget *m_addRecipient = nullptr;
    nova_ponuda::FigurePill *m_netoPill = nullptr;
    nova_ponuda::FigurePill *m_itemPill = nullptr;
    nova_ponuda::FigurePill *m_calcPill = nullptr;
    QWidget *m_applyCalc = nullptr;
    QWidget *m_addHost = nullptr;
    NeuPrimaryButton *m_addButton = nullptr;
    QString m_addKey;
    QWidget *m_saveHost = nullptr;
    NeuPrimaryButton *m_saveButton = nullptr;
    QString m_saveKey;
    // The save button's work: a button rebuilt for another caption joins it,
    // so it stays inert while the save the old one started runs.
    std::shared_ptr<tesmor::WorkGroup> m_saveWork = std::make_shared<tesmor::WorkGroup>();
    QList<DsText *> m_totals;
    QWidget *m_tableCard = nullptr;
    QVBoxLayout *m_tableCardBody = nullptr;
    NeuPonudaAnimatedTable *m_table = nullptr;
    std::optional<leave_guard::GuardedPage> m_form; // the page registered; its table takes it
    QList<nova_ponuda::ResponsiveBox *> m_responsive;
    NeuNumberFieldParams m_itemParams[8];
    NeuNumberFieldParams m_calcParams[4];
    bool m_syncing = false;
};
