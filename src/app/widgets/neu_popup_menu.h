#pragma once
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QKeyEvent;
#include <functional>
#include <memory>
#include <optional>

namespace tesmor {
class WorkGroup;
}

// A card's menu from the keyboard: the menu key or Shift+F10, while the focus
// is on `card` or on a control inside it, calls `open` (which opens the same
// menu as the card's "⋮"). Every card with a menu installs it once.
void openMenuOnKeys(QWidget *card, std::function<void()> open);
// Whether `e` asks for a context menu from the keyboard (the menu key,
// Shift+F10).
bool isMenuKey(const QKeyEvent *e);

// A soft pop-up menu (base colour, corner 14, hairline border) of 48 px
// entries, each an icon and a text, with optional dividers. A chosen entry
// reports its value after the menu has closed; closing it otherwise reports
// nothing.
class NeuPopupMenu : public QWidget
{
    Q_OBJECT
public:
    struct Item
    {
        QString value; // empty: a divider
        QString label;
        QString icon;
        std::optional<QColor> color; // text and icon; default on-surface / accent icon
    };
    static Item divider() { return {}; }

    // Opens the menu with its top-left corner at `globalPos`, wholly inside
    // the anchor's window (see placeInside); `onChosen` runs behind the
    // current event.
    static NeuPopupMenu *open(QWidget *anchor, QPoint globalPos, QList<Item> items,
                              std::function<void(const QString &)> onChosen);
    // Opens it under the right edge of `button`.
    static NeuPopupMenu *openBelow(QWidget *button, QList<Item> items, std::function<void(const QString &)> onChosen);
    // The menu shown now (tests), or nullptr.
    static NeuPopupMenu *current();

    // Where a menu of `size` asked to open with its top-left corner at `at`
    // opens so that it lies wholly inside `area`: to the left of the point
    // where it would cross the right edge, above it where it would cross the
    // bottom, and then held inside.
    static QPoint placeInside(QPoint at, QSize size, const QRect &area);
    // The area a menu of `anchor` opens in, in global coordinates: the
    // anchor's window on its screen (the screen's free area when the window
    // lies off it).
    static QRect openingArea(const QWidget *anchor);

    const QList<Item> &items() const { return m_items; }
    QStringList labels() const;
    // The face of the entry with this value, in this widget's coordinates.
    QRect itemRect(const QString &value) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void leaveEvent(QEvent *) override;

private:
    NeuPopupMenu(QWidget *anchor, QList<Item> items, std::function<void(const QString &)> onChosen);
    int itemAt(QPoint p) const;
    void choose(int index);

    QPointer<QWidget> m_anchor;
    QList<Item> m_items;
    std::function<void(const QString &)> m_onChosen;
    // The work of the press that opened the menu (none outside a press).
    std::shared_ptr<tesmor::WorkGroup> m_work;
    int m_hover = -1;
};
