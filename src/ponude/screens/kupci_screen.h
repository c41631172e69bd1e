/*
 * Holds the widgets and the open form of the customer page, and leaves the data to a view model.
 * The constructor builds the widgets once, after which rebuild() updates them from the view model.
 * The save and delete coroutines act on the view model, write to the logger and ask for a reload.
 */
#pragma once
#include "db/user_rights.h"
#include "core/offers/kupac.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <memory>
#include <optional>

class ListLoadFailure;
class CatalogueCardList;
class DsSpinner;
class KupciVM;
class NeuField;
class NeuIconAction;
class NeuInfoPill;
class PonudaApi;
class FadeStack;
class UserActivityLogger;
struct CatalogueFormDialog;

// "Kupci": the customers to whom offers go, searched on the server, sorted
// here, with add, edit and delete.
class KupciScreen : public QWidget
{
    Q_OBJECT
public:
    // The logger is stored as a reference and has to outlive the screen.
    KupciScreen(PonudaApi &api, UserActivityLogger &logger, UserRights rights, QWidget *parent = nullptr);
    ~KupciScreen() override;

    void _showSortMenu();
    // Without an argument the form adds a customer; with one it edits that customer.
    void _showKupacDialog(std::optional<Kupac> kupac = std::nullopt);
    // Takes a copy, since the coroutine goes on after its caller has returned.
    QCoro::Task<void> _showDeleteDialog(Kupac kupac);

    // For tests.
    KupciVM *vm() const { return m_vm; }
    NeuField *searchField() const { return m_search; }
    QWidget *clearButton() const;
    NeuIconAction *sortButton() const { return m_sort; }
    NeuIconAction *addButton() const { return m_add; }
    NeuIconAction *refreshButton() const { return m_refresh; }
    CatalogueCardList *list() const { return m_list; }
    QString countText() const;
    bool showsSpinner() const;
    bool showsEmpty() const;
    std::shared_ptr<CatalogueFormDialog> openDialog() const { return m_dialog; }
    // The dialog's fields while it is open: naziv, adresa, oib.
    QList<NeuField *> dialogFields() const { return m_dialogFields; }

private:
    // Must run once before rebuild(), because it creates the widgets that are null until then.
    void build();
    void rebuild();
    void showSnack(const QString &message, bool danger = false);
    QCoro::Task<void> saveDialog(std::optional<Kupac> kupac);

    UserActivityLogger &m_logger;
    // Deleting from the catalogue is a manager's: others are not offered it.
    UserRights m_rights;
    KupciVM *m_vm;
    NeuField *m_search = nullptr;
    NeuIconAction *m_clear = nullptr;
    NeuIconAction *m_sort = nullptr;
    NeuIconAction *m_add = nullptr;
    NeuIconAction *m_refresh = nullptr;
    // Unlike the other widgets, this one is replaced on each rebuild().
    NeuInfoPill *m_pill = nullptr;
    QWidget *m_pillHost = nullptr;
    CatalogueCardList *m_list = nullptr;
    QWidget *m_spinnerHost = nullptr;
    QWidget *m_empty = nullptr;
    ListLoadFailure *m_failure = nullptr;
    FadeStack *m_switcher = nullptr;
    // Shared, so a save that is waiting can keep hold of the dialog it began with.
    std::shared_ptr<CatalogueFormDialog> m_dialog;
    QList<NeuField *> m_dialogFields;
};
