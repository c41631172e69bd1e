#pragma once
#include "db/user_rights.h"
#include "core/offers/dobavljac.h"
#include "core/offers/dobavljac_prijedlog.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class ListLoadFailure;
class CatalogueCardList;
class DobavljaciVM;
class NeuField;
class NeuIconAction;
class PonudaApi;
class TesmorSegmentedPill;
class FadeStack;
class UserActivityLogger;
struct CatalogueFormDialog;

// "Dobavljači": the suppliers known from goods receipts (with their purchase
// e-mail addresses) and the offers' own draft suppliers (added, edited and
// deleted here).
class DobavljaciScreen : public QWidget
{
    Q_OBJECT
public:
    DobavljaciScreen(PonudaApi &api, UserActivityLogger &logger, UserRights rights, QWidget *parent = nullptr);
    ~DobavljaciScreen() override;

    void _showSortMenu();
    void _showDobavljacDialog(std::optional<Dobavljac> dob = std::nullopt);
    QCoro::Task<void> _showDeleteDialog(Dobavljac dob);
    QCoro::Task<void> _showPrimkeSupplierEmailsDialog(DobavljacPrijedlog row);
    // "Dodaj dobavljača": to the draft list first, then the add dialog.
    void addSupplier();

    // For tests.
    DobavljaciVM *vm() const { return m_vm; }
    NeuField *searchField() const { return m_search; }
    QWidget *clearButton() const;
    NeuIconAction *sortButton() const { return m_sort; }
    NeuIconAction *addButton() const { return m_add; }
    TesmorSegmentedPill *sourcePill() const { return m_source; }
    CatalogueCardList *list() const { return m_list; }
    QStringList summaryTexts() const;
    bool showsSkeleton() const;
    bool showsEmpty() const;
    std::shared_ptr<CatalogueFormDialog> openDialog() const { return m_dialog; }
    QList<NeuField *> dialogFields() const { return m_dialogFields; }
    // The purchase e-mails dialog while it is open.
    QWidget *emailsDialog() const { return m_emails; }

private:
    void build();
    void rebuild();
    void showSnack(const QString &message, bool danger = false);
    QCoro::Task<void> saveDialog(std::optional<Dobavljac> dob);

    PonudaApi &m_api;
    UserActivityLogger &m_logger;
    // Deleting from the catalogue is a manager's: others are not offered it.
    UserRights m_rights;
    DobavljaciVM *m_vm;
    NeuField *m_search = nullptr;
    NeuIconAction *m_clear = nullptr;
    NeuIconAction *m_sort = nullptr;
    NeuIconAction *m_add = nullptr;
    TesmorSegmentedPill *m_source = nullptr;
    QWidget *m_pillHost = nullptr;
    QWidget *m_pill = nullptr;
    CatalogueCardList *m_list = nullptr;
    QWidget *m_skeleton = nullptr;
    QWidget *m_empty = nullptr;
    ListLoadFailure *m_failure = nullptr;
    QString m_emptyTitle;
    FadeStack *m_switcher = nullptr;
    std::shared_ptr<CatalogueFormDialog> m_dialog;
    QList<NeuField *> m_dialogFields;
    QPointer<QWidget> m_emails;
};
