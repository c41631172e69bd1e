#pragma once
#include "app/widgets/tesmor_pressable.h"
#include "core/shell/nav_rail.h"

#include <QHash>
#include <QScrollArea>
#include <optional>
#include <QWidget>
#include <functional>

class QVBoxLayout;
class QVariantAnimation;

// One rail entry: icon box, label, badge and, while selected, a chevron and a
// bar at the left; sunk while selected, raised otherwise. A click, Enter,
// Return or Space opens the entry.
class NavItemButton : public TesmorPressable
{
    Q_OBJECT
public:
    // `wasSelected`: how the entry looked before this build; the left bar
    // grows or shrinks from there over 160 ms.
    NavItemButton(const RailEntry &entry, bool selected, int badge, std::function<void()> onTap,
                  QWidget *parent = nullptr, std::optional<bool> wasSelected = std::nullopt);
    const RailEntry &entry() const { return m_entry; }
    bool isSelected() const { return m_selected; }
    int badge() const { return m_badge; }
    bool isHovered() const { return m_hovered; }
    double barWidth() const { return m_bar; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void onViewState() override;

private:
    void tap();
    RailEntry m_entry;
    bool m_selected;
    int m_badge;
    double targetDepth() const;
    void setHovered(bool hovered);

    std::function<void()> m_onTap;
    bool m_hovered = false;
    double m_depth = 6;
    QVariantAnimation *m_depthAnim = nullptr;
    double m_bar = 0;
};

// A group header: upper-case title, a dot and a chevron; its look says
// whether the group is open and whether it holds the shown screen. A click,
// Enter, Return or Space opens or closes the group.
class RailGroupHeader : public TesmorPressable
{
    Q_OBJECT
public:
    enum class Look { collapsed, expanded, active };
    // `was`: the look before this build; the dot and the left bar change
    // from there over 160 ms.
    RailGroupHeader(const QString &title, bool expanded, bool active, std::function<void()> onTap,
                    QWidget *parent = nullptr, std::optional<Look> was = std::nullopt);
    QString title() const { return m_title; }
    bool isExpanded() const { return m_expanded; }
    bool isActive() const { return m_active; }
    Look look() const;
    // 0 while the change from the old look starts, 1 once it is over.
    double changeProgress() const { return m_progress; }
    double barWidth() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void tap();
    QString m_title;
    bool m_expanded, m_active;
    std::function<void()> m_onTap;
    Look m_was;
    double m_progress = 1.0;
};

// The accordion of groups: one group open at a time, normally the one of
// the shown screen. "Nema rezultata" when nothing is left to show.
class GroupedRail : public QScrollArea
{
    Q_OBJECT
public:
    using BadgeFor = std::function<int(const QString &key)>;
    using OnSelect = std::function<void(const QString &key)>;

    explicit GroupedRail(QWidget *parent = nullptr);

    // New rows or a new selection; the accordion reopens the selected
    // entry's group unless both are unchanged.
    // `searching`: the rows are a search's hits (RailAccordion::update).
    void setState(const QList<RailEntry> &rows, const QString &selectedKey, BadgeFor badgeFor, OnSelect onSelect,
                  bool searching = false);
    const RailAccordion &accordion() const { return m_accordion; }

    // The widgets currently shown (tests).
    QList<NavItemButton *> itemButtons() const;
    QList<RailGroupHeader *> headers() const;
    bool showsNoResults() const { return m_noResults; }
    void tapHeader(const QString &groupKey);
    enum class SearchHit { None, Opened, Focused };
    // Opens the one enabled entry a search left, as a click on it does;
    // with several, the keyboard goes to the first of them.
    SearchHit openSingleHit();

protected:
    void changeEvent(QEvent *e) override;

private:
    void rebuild();

    QList<RailEntry> m_rows;
    QString m_selected;
    // What the last build showed, so that the next one animates from it.
    QString m_shownSelected;
    QHash<QString, RailGroupHeader::Look> m_shownLooks;
    bool m_shownOnce = false;
    BadgeFor m_badgeFor;
    OnSelect m_onSelect;
    RailAccordion m_accordion;
    bool m_initialised = false;
    bool m_searching = false;
    bool m_noResults = false;
    QWidget *m_content = nullptr;
};
