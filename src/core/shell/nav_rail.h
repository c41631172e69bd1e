#pragma once
#include <QHash>
#include <QList>
#include <QString>

// The navigation rail's rows and the rules that pick and group them. Nothing
// here paints: the rail widget and the main screen build on it.

// One row of the rail: a group header or a screen entry.
struct RailEntry
{
    QString key;          // screen key, or a group key starting with "h_"
    bool isHeader = false;
    QString title;        // headers only
    QString label;        // entries only; what the search matches
    QString icon;         // icon glyph name (entries)
    QString selectedIcon; // glyph while selected
    bool enabled = false; // entries can be chosen, headers cannot
    bool visible = true;

    bool operator==(const RailEntry &) const = default;
};

// A header and the entries that follow it up to the next header.
struct RailGroup
{
    QString key;
    QString title;
    QList<RailEntry> items;
};

namespace rail {

// The fixed table of 33 rows; `privileged` (admin or manager) makes the orders
// entry and the administration group visible, "Verzije" only for `admin`.
// One entry is never visible.
QList<RailEntry> table(bool privileged);

// The rows the rail shows: visible rows only, entries whose label contains the
// trimmed, lower-case search term, and headers only when one of their entries
// is left. Header texts and keys are never searched.
QList<RailEntry> entries(bool admin, bool manager, const QString &search);

// Headers open groups; an entry before any header opens "h_misc".
QList<RailGroup> buildGroups(const QList<RailEntry> &rows);

// Same rows by key, kind, title, label, enabled and visible (icons ignored).
bool sameEntries(const QList<RailEntry> &a, const QList<RailEntry> &b);

// Badge text: nothing for 0 or less, the number up to 99, "99+" above.
QString badgeText(int count);

// The label of the first shown entry with `selectedKey`, else "Tesmor".
QString titleForSelected(const QList<RailEntry> &shownRows, const QString &selectedKey);

// The keys of the administration group and the orders entry, which only
// administrators and managers may open.
bool isPrivilegedKey(const QString &key);

// The screen a key really opens: privileged keys for other roles, the hidden
// document-reader key and any key that is not a screen (a stale "last_screen")
// all give "daily".
QString resolveScreenKey(const QString &key, bool admin, bool manager);

// Identity of the shown screen: the key and both role flags, e.g. "daily|false|false".
QString currentScreenKey(const QString &selectedKey, bool admin, bool manager);

// The screen keys of the table in order (the hidden one included).
QStringList screenKeys();

} // namespace rail

// Which groups of the accordion are open: at most one at a time.
class RailAccordion
{
public:
    bool isExpanded(const QString &groupKey) const { return m_expanded.value(groupKey, false); }
    const QHash<QString, bool> &expanded() const { return m_expanded; }

    // Opens only the group holding `selectedKey`; all closed when none does.
    void initExpandedForSelected(const QList<RailEntry> &rows, const QString &selectedKey);
    // The rail received new rows or a new selection: keeps the state when both
    // are unchanged; otherwise, while a search is typed, opens every group that
    // holds a hit (the rows hold no other), else reopens the selected entry's.
    void update(const QList<RailEntry> &oldRows, const QString &oldSelected, const QList<RailEntry> &newRows,
                const QString &newSelected, bool searching = false);
    // Flips the group and closes every other one.
    void toggle(const QString &groupKey);
    // Opens the group and closes every other one.
    void openOnly(const QString &groupKey);

private:
    QHash<QString, bool> m_expanded;
};
