/*
 * Declares the catalogue page, its dialogs and the accessors to its parts. The two save coroutines
 * work on one shared m_dialog and m_dialogFields, so a single form is current at a time. The tab
 * bar and the pager buttons are replaced during redraws, which makes a pointer got from tabBar(),
 * previousButton() or nextButton() good only until the next one.
 */
#pragma once
#include "db/user_rights.h"
#include "core/offers/artikl_predlozak.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

class ListLoadFailure;
class ArtikliCijeneVM;
class CatalogueCardList;
class NeuField;
class NeuIconAction;
class PonudaApi;
class QStackedWidget;
class StockApi;
class TesmorNeuTabBar;
class FadeStack;
class DsText;
class UserActivityLogger;
// The incomplete type is enough here, because a shared_ptr fixes its deleter when it is created.
struct CatalogueFormDialog;

// "Artikli i cijene": the offer templates with their prices and one page at
// a time of the stock roll-up, less the articles that have a template; adds,
// edits and deletes templates and shows a template's price history.
class ArtikliCijeneScreen : public QWidget
{
    Q_OBJECT
public:
    ArtikliCijeneScreen(PonudaApi &api, StockApi &stockApi, UserActivityLogger &logger, UserRights rights,
                        QWidget *parent = nullptr);
    ~ArtikliCijeneScreen() override;

    void _showAddArtiklDialog();
    void _showEditDialog(ArtiklPredlozak row);
    QCoro::Task<void> _showDeleteDialog(ArtiklPredlozak row);
    QCoro::Task<void> _showPovijest(qint64 id, QString naziv);

    // For tests.
    ArtikliCijeneVM *vm() const { return m_vm; }
    NeuField *searchField() const { return m_search; }
    TesmorNeuTabBar *tabBar() const { return m_tabs; }
    CatalogueCardList *templateList() const { return m_templateList; }
    CatalogueCardList *rollupList() const { return m_rollupList; }
    NeuIconAction *previousButton() const { return m_prev; }
    NeuIconAction *nextButton() const { return m_next; }
    NeuIconAction *addButton() const { return m_add; }
    QString pagerText() const;
    QWidget *shownBody() const;
    QWidget *errorPanel() const;
    std::shared_ptr<CatalogueFormDialog> openDialog() const { return m_dialog; }
    QList<NeuField *> dialogFields() const { return m_dialogFields; }
    QWidget *historySheet() const { return m_history; }

private:
    void build();
    void rebuild();
    void showSnack(const QString &message, int type);
    QCoro::Task<void> saveAdd();
    QCoro::Task<void> saveEdit(qint64 id);

    UserActivityLogger &m_logger;
    // Deleting from the catalogue is a manager's: others are not offered it.
    UserRights m_rights;
    ArtikliCijeneVM *m_vm;
    NeuField *m_search = nullptr;
    NeuIconAction *m_clear = nullptr;
    NeuIconAction *m_add = nullptr;
    QWidget *m_pillHost = nullptr;
    // Replaced at each redraw; null before the first.
    QWidget *m_pill = nullptr;
    TesmorNeuTabBar *m_tabs = nullptr;
    FadeStack *m_switcher = nullptr;
    QWidget *m_skeleton = nullptr;
    ListLoadFailure *m_failure = nullptr;
    QWidget *m_emptyPanel = nullptr;
    QStackedWidget *m_tabPages = nullptr;
    QStackedWidget *m_templatePage = nullptr;
    QStackedWidget *m_rollupStack = nullptr;
    CatalogueCardList *m_templateList = nullptr;
    CatalogueCardList *m_rollupList = nullptr;
    NeuIconAction *m_prev = nullptr;
    NeuIconAction *m_next = nullptr;
    DsText *m_pager = nullptr;
    // The form opened last, kept after it has closed and null before the first. Its own isOpen()
    // tells the state.
    std::shared_ptr<CatalogueFormDialog> m_dialog;
    // The fields of that form in the order shown, nine for adding and two for editing. The list
    // does not own them.
    QList<NeuField *> m_dialogFields;
    // Becomes null by itself when the sheet is deleted.
    QPointer<QWidget> m_history;
    // The labels the present tab bar was made with; rebuild() compares against them to decide
    // whether a new bar is needed.
    QStringList m_tabLabels;
};
