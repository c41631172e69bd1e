#pragma once
#include "povrat_robe/vm/povrat_robe_state.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

class DsNeuButton;
class DsText;
class NeuField;
class NeuPrimaryButton;
class QScrollArea;
class QVBoxLayout;
class TypeAheadField;

namespace povrat_robe {
class StavkeList;
}

// "Povrat robe": the goods-return form. The state lives in PovratRobeState;
// this screen mirrors it into its fields and lists and reports the user's
// edits back. From 980 px of width the form stands in two columns.
class PovratRobeScreen : public QWidget, private PovratRobeUi
{
    Q_OBJECT
public:
    static constexpr int kWideFrom = 980;

    // An empty folder chooser or opener in `services` is the platform's
    // folder dialog or viewer.
    explicit PovratRobeScreen(PovratServices services, QWidget *parent = nullptr);
    ~PovratRobeScreen() override;

    PovratRobeState *state() const { return m_state; }

    // ---- What tests press and read.
    TypeAheadField *dobavljacField() const { return m_dobavljac; }
    TypeAheadField *sifraField() const { return m_sifra; }
    TypeAheadField *nazivField() const { return m_naziv; }
    NeuField *kolicinaField() const { return m_kolicina; }
    NeuField *napomenaField() const { return m_napomena; }
    NeuPrimaryButton *addButton() const { return m_addButton; }
    NeuPrimaryButton *saveButton() const { return m_saveButton; }
    DsNeuButton *floatingSave() const { return m_fab; }
    DsNeuButton *dateButton() const { return m_dateButton; }
    bool wide() const { return m_wide; }
    // The rows as shown: "name|Šifra: code|quantity".
    QStringList rowTexts() const;
    bool showsEmptyText() const;
    bool showsItemsCard() const;

protected:
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    // PovratRobeUi
    void showSnack(const QString &message, PovratSnack kind) override;
    void pointAt(const QString &field) override;
    void itemInserted(int index) override;
    void itemRemoving(int index, const PovratStavka &item) override;

    void buildWidgets();
    void arrange(bool wide);
    void mirror();
    void refreshButtons();
    QCoro::Task<void> pickDate();
    void focusLater(QWidget *w);
    void afterArticlePick(TypeAheadField *field);

    PovratRobeState *m_state;
    bool m_wide = true;
    bool m_arranged = false;
    bool m_loggedOpening = false;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_page = nullptr;
    QVBoxLayout *m_pageLayout = nullptr;
    QList<QPointer<QWidget>> m_frames; // cards and columns of the current arrangement

    QWidget *m_header = nullptr;
    DsText *m_izdao = nullptr;
    DsNeuButton *m_dateButton = nullptr;
    TypeAheadField *m_dobavljac = nullptr;
    NeuField *m_napomena = nullptr;
    TypeAheadField *m_sifra = nullptr;
    TypeAheadField *m_naziv = nullptr;
    NeuField *m_kolicina = nullptr;
    QWidget *m_addHost = nullptr;
    NeuPrimaryButton *m_addButton = nullptr;
    QWidget *m_saveHost = nullptr;
    NeuPrimaryButton *m_saveButton = nullptr;
    QString m_addKey;
    povrat_robe::StavkeList *m_list = nullptr;
    QWidget *m_emptyText = nullptr;
    QWidget *m_itemsCard = nullptr;
    QWidget *m_emptyCard = nullptr;
    DsNeuButton *m_fab = nullptr;
};
