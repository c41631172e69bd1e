#pragma once
#include "povrat_robe/vm/pregled_povrata_vm.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

class FadeStack;
class ListLoadFailure;
class NeuField;
class NeuIconAction;
class NeuInfoPill;
class QGridLayout;
class QVBoxLayout;

// "Pregled povrata robe": the stored goods returns, filtered by a search
// text and a period, each printable again and deletable. From 980 px the
// filters stand in one row.
class PregledPovrataScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kOneRowFrom = 980;

    // An empty folder chooser or opener in `services` is the platform's
    // folder dialog or viewer.
    explicit PregledPovrataScreen(PovratServices services, QWidget *parent = nullptr);
    ~PregledPovrataScreen() override;

    PregledPovrataVM *vm() const { return m_vm; }

    // ---- What tests press and read.
    NeuField *searchField() const { return m_search; }
    QWidget *rangeButton() const;
    QWidget *clearButton() const;
    QString periodPillText() const;
    // "placeholder", "empty", "failed" or "list".
    QString shows() const;
    QList<QWidget *> cards() const;
    // The menu button of the card at `i`.
    QWidget *cardMenuButton(int i) const;
    bool oneRow() const { return m_oneRow; }

protected:
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    void mirror();
    void placeFilters();
    void rebuildCards();
    void showCardMenu(QWidget *button, const PovratRow &row);
    QCoro::Task<void> pickPeriod();
    QCoro::Task<bool> confirm(QString title, QString message);

    PregledPovrataVM *m_vm = nullptr;
    // Deleting a return is a manager's: others are not offered it.
    bool m_mayDelete = false;
    NeuField *m_search = nullptr;
    QWidget *m_clearSearch = nullptr;
    NeuInfoPill *m_pill = nullptr;
    QWidget *m_pillSlot = nullptr;
    NeuIconAction *m_range = nullptr;
    NeuIconAction *m_clear = nullptr;
    QWidget *m_filterHost = nullptr;
    QGridLayout *m_filterGrid = nullptr;
    bool m_oneRow = true;
    bool m_placed = false;
    bool m_loggedOpening = false;
    QString m_shownPeriod;
    FadeStack *m_stack = nullptr;
    QWidget *m_placeholder = nullptr;
    QWidget *m_empty = nullptr;
    ListLoadFailure *m_failure = nullptr;
    QWidget *m_listPage = nullptr;
    QVBoxLayout *m_list = nullptr;
    QList<QPointer<QWidget>> m_cards;
    QList<QPointer<QWidget>> m_menuButtons;
    QStringList m_cardKeys;
};
