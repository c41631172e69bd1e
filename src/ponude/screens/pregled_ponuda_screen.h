#pragma once
// "Pregled ponuda": the saved offers, filtered by customer and supplier text,
// period and acceptance, sorted on the server, one card per offer. A card
// opens the offer's details (over the list), its PDF, flips its acceptance or
// deletes it.
#include "ponude/vm/pregled_ponuda_vm.h"
#include "ponude/widgets/neu_ponuda_card.h"
#include "ponude/widgets/ponuda_pdf_ui.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

class ListLoadFailure;
class CompanyProfileStore;
class NeuField;
class NeuIconAction;
class PonudaApi;
class Preferences;
class QGridLayout;
class QMenu;
class QStackedLayout;
class QVBoxLayout;
class TesmorMetricChip;
class UserActivityLogger;

class PregledPonudaScreen : public QWidget, private PregledPonudaUi
{
    Q_OBJECT
public:
    // `prefs` and `profile` serve the PDFs and the details it opens.
    PregledPonudaScreen(PonudaApi &api, UserActivityLogger &logger, Preferences &prefs, CompanyProfileStore &profile,
                        QWidget *parent = nullptr);
    ~PregledPonudaScreen() override;

    PregledPonudaVM *vm() const { return m_vm; }
    void setPdfHooks(ponude::PdfUiHooks hooks) { m_pdfHooks = std::move(hooks); }

    // ---- Parts, for tests.
    NeuField *customerField() const { return m_customer; }
    NeuField *supplierField() const { return m_supplier; }
    TesmorMetricChip *acceptedChip() const { return m_chip; }
    NeuIconAction *sortButton() const { return m_sortButton; }
    NeuIconAction *refreshButton() const { return m_refreshButton; }
    NeuIconAction *rangeButton() const { return m_rangeButton; }
    NeuIconAction *clearButton() const { return m_clearButton; }
    QString periodPillText() const;
    QList<NeuPonudaCard *> cards() const;
    // 0 spinner, 1 empty state, 2 the list.
    int contentIndex() const;
    bool filterBarInOneRow() const { return m_oneRow; }
    // The open sort menu or card menu, while one is open.
    QMenu *openMenu() const;

    // ---- Operations.
    QCoro::Task<void> _pickRange();
    void _showSortMenu();
    void _clearFilters();
    QCoro::Task<void> _prikaziDetaljePonude(Ponuda offer);
    QCoro::Task<void> _otvoriPDF(Ponuda offer);
    void _showCardMenu(NeuPonudaCard *card, const QPoint &globalPos);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    QCoro::Task<std::optional<bool>> confirmDelete(QString title, QString message) override;
    void showError(const QString &message) override;
    void rebuild();
    void rebuildCards();
    void placeFilterBar();
    void refreshPeriodPill();

    PonudaApi &m_api;
    Preferences &m_prefs;
    CompanyProfileStore &m_profile;
    PregledPonudaVM *m_vm = nullptr;
    ponude::PdfUiHooks m_pdfHooks;
    NeuField *m_customer = nullptr;
    NeuField *m_supplier = nullptr;
    TesmorMetricChip *m_chip = nullptr;
    QWidget *m_pillSlot = nullptr;
    QWidget *m_pill = nullptr;
    NeuIconAction *m_sortButton = nullptr;
    NeuIconAction *m_refreshButton = nullptr;
    NeuIconAction *m_rangeButton = nullptr;
    NeuIconAction *m_clearButton = nullptr;
    QWidget *m_filterHost = nullptr;
    QGridLayout *m_filterGrid = nullptr;
    QWidget *m_buttonsRow = nullptr;
    bool m_oneRow = true;
    QStackedLayout *m_content = nullptr;
    ListLoadFailure *m_failure = nullptr;
    QWidget *m_listBox = nullptr;
    QVBoxLayout *m_list = nullptr;
    QList<QPointer<NeuPonudaCard>> m_cards;
    QPointer<QMenu> m_menu;
    QString m_shownPeriod;
};
