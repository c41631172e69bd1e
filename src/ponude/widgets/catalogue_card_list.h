#pragma once
#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QListView>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace tesmor {
class WorkGroup;
}

// One card of the catalogue lists, already in the words it shows.
struct CatalogueCard
{
    enum class Kind { kupac, dobavljac, primkeDobavljac, predlozak, rollup };
    struct Item
    {
        QString icon;
        QString text;
        enum class Role { muted, secondary, accent, plain } role = Role::muted;
        bool breakBefore = false; // starts a new line
    };
    Kind kind = Kind::kupac;
    QString icon; // the icon box's icon
    QString title;
    QList<Item> items;  // lines under the title (address, OIB, contacts …)
    QStringList chips;  // metric chips (roll-up cards)
    bool stacked = false; // each item on a line of its own (else they flow and wrap)
    bool menu = true;   // the "Opcije" button at the right
    bool tappable = false;
};

class CatalogueCardModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setCards(QList<CatalogueCard> cards);
    const QList<CatalogueCard> &cards() const { return m_cards; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<CatalogueCard> m_cards;
};

// The scrolling list of painted cards: one delegate paints each kind (an
// icon box, the title, the wrapping detail items or the metric chips, the
// menu dots); under the mouse a card looks pressed in. Only the rows in view
// are painted, so a list of 500 scrolls smoothly.
//
// By the keyboard the list is a row of stops as if each card were a button
// followed by its menu button: Tab and Shift+Tab go through a card that
// opens and its "⋮", then on to the next card, and leave the list after the
// last; Up and Down (Home, End, Page Up, Page Down) move between cards, Left
// and Right between a card and its "⋮". Enter or Space opens the card or, on
// the "⋮", its menu; the menu key and Shift+F10 open the menu from either.
// The stop with the focus carries a ring.
class CatalogueCardList : public QListView
{
    Q_OBJECT
public:
    explicit CatalogueCardList(QWidget *parent = nullptr);
    void setCards(QList<CatalogueCard> cards);
    const QList<CatalogueCard> &cards() const { return m_model->cards(); }
    CatalogueCardModel *cardModel() const { return m_model; }

    // In viewport coordinates, for tests and for the menus' anchors.
    QRect cardRect(int row) const;
    QRect menuButtonRect(int row) const;
    int hoveredRow() const { return m_hover; }
    // The keyboard's card, and whether its "⋮" rather than the card holds the
    // focus (-1: none).
    int currentRow() const { return m_current; }
    bool menuHasFocus() const { return m_onMenu; }
    // Height of one card of `kind` at the viewport's width.
    int cardHeight(CatalogueCard::Kind kind) const;

signals:
    // The menu dots of a row were pressed; `globalPos` is under the button.
    void menuRequested(int row, QPoint globalPos);
    void tapped(int row);

protected:
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    friend class CatalogueCardDelegate;
    // The keyboard's stops in order: (row, on its "⋮").
    QList<std::pair<int, bool>> stops() const;
    void setStop(int row, bool onMenu);
    void openCurrentMenu();
    void refreshFocusPolicy();
    int m_current = -1;
    bool m_onMenu = false;
    CatalogueCardModel *m_model;
    int m_hover = -1;
    int m_pressRow = -1;
    bool m_pressOnMenu = false;
    // Asks for a card's menu (by a click or the keys) as a press of its "⋮":
    // what the menu starts (a deletion) is that press's work, and no card's
    // menu opens again until it has ended.
    void requestMenu(int row);
    std::shared_ptr<tesmor::WorkGroup> m_menuWork;
};
