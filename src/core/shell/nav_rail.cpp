/*
 * Builds the rows of the navigation rail from one fixed table, filters them by role and search
 * text, groups them under their headers and tracks which groups are open. Rows flow from `table`
 * through `entries`, which drops hidden rows and misses, to `buildGroups`, which the accordion
 * uses to find the group of the selected entry. Screen keys take a separate path:
 * `resolveScreenKey` checks them against the full table and the privileged list, whatever the
 * search shows. The accordion holds the only state that changes; the functions in `rail` work from
 * their arguments and constant tables.
 */
#include "core/shell/nav_rail.h"

#include "utils/text_utils.h"

namespace {

RailEntry header(const char *key, const QString &title, bool visible = true)
{
    RailEntry e;
    e.key = QString::fromLatin1(key);
    e.isHeader = true;
    e.title = title;
    e.enabled = false;
    e.visible = visible;
    return e;
}

RailEntry entry(const char *key, const QString &label, const char *icon, const char *selectedIcon,
                bool visible = true)
{
    RailEntry e;
    e.key = QString::fromLatin1(key);
    e.label = label;
    e.icon = QString::fromLatin1(icon);
    e.selectedIcon = QString::fromLatin1(selectedIcon);
    e.enabled = true;
    e.visible = visible;
    return e;
}

// These keys must match the entries that `table` shows only when `privileged` is set. The table
// hides the row, while this list makes `resolveScreenKey` refuse the key, so a new restricted
// screen has to be added in both places.
const QStringList &privilegedKeys()
{
    static const QStringList keys{QStringLiteral("admin_orders"), QStringLiteral("admin_dash"),
                                  QStringLiteral("admin_users"), QStringLiteral("admin_logs"),
                                  QStringLiteral("admin_versions")};
    return keys;
}

} // namespace

namespace rail {

// The order of rows carries the grouping: an entry belongs to the nearest header above it, so
// moving a row can move it to another group. Keys must stay unique among the entries, since
// lookups stop at the first match.
QList<RailEntry> table(bool privileged)
{
    return {
        header("h_core", QStringLiteral("Prodaja i skladište")),
        entry("dashboard", QStringLiteral("Nadzorna ploča"), "dashboard", "dashboard"),
        entry("daily", QStringLiteral("Dnevna prodaja"), "point_of_sale", "point_of_sale"),
        entry("analysis", QStringLiteral("Analiza MP"), "analytics", "analytics"),
        entry("wholesale_analysis", QStringLiteral("Analiza VP"), "local_shipping", "local_shipping"),
        entry("primke", QStringLiteral("Primke"), "inventory_2", "inventory_2"),
        entry("stock", QStringLiteral("Zalihe"), "warehouse", "warehouse"),
        entry("admin_orders", QStringLiteral("Narudžbe"), "receipt_long", "receipt_long", privileged),
        header("h_returns", QStringLiteral("Povrat robe")),
        entry("ret_new", QStringLiteral("Povrat robe"), "assignment_return", "assignment_return"),
        entry("ret_list", QStringLiteral("Pregled povrata"), "receipt_long", "receipt_long"),
        header("h_offers", QStringLiteral("Ponude")),
        entry("ponude_main", QStringLiteral("Ponude pregled"), "note_add", "note_add"),
        entry("ponude_new", QStringLiteral("Nova ponuda"), "note_add", "note_add"),
        entry("ponude_list", QStringLiteral("Pregled ponuda"), "receipt_long", "receipt_long"),
        entry("ponude_items", QStringLiteral("Artikli"), "category", "category"),
        entry("ponude_customers", QStringLiteral("Kupci"), "groups", "groups"),
        entry("ponude_suppliers", QStringLiteral("Dobavljači"), "local_shipping", "local_shipping"),
        entry("ponude_parser", QStringLiteral("Čitanje dokumenata"), "read_more", "read_more", false),
        header("h_labels", QStringLiteral("Naljepnice")),
        entry("labels", QStringLiteral("Izrada naljepnica"), "label_outline", "label"),
        entry("deklaracije", QStringLiteral("Izrada deklaracija"), "label_outline", "label"),
        header("h_servis", QStringLiteral("Servis")),
        entry("servisni_obrazac", QStringLiteral("Servisni obrazac"), "settings", "settings"),
        entry("pregled_servisa", QStringLiteral("Pregled servisa"), "settings", "settings"),
        header("h_sys", QStringLiteral("Sustav")),
        entry("settings", QStringLiteral("Postavke"), "settings", "settings"),
        entry("settings_ponude", QStringLiteral("Profil tvrtke"), "factory", "settings"),
        header("h_admin", QStringLiteral("Admin"), privileged),
        entry("admin_dash", QStringLiteral("Dashboard"), "dashboard", "dashboard", privileged),
        entry("admin_users", QStringLiteral("Korisnici"), "people", "people", privileged),
        entry("admin_logs", QStringLiteral("Logovi"), "history", "history", privileged),
        // A manager sees the versions under the screen's own restriction
        // overlay: only an administrator changes them.
        entry("admin_versions", QStringLiteral("Verzije"), "android", "android", privileged),
    };
}

// Walks the table once, holding back each header until an entry below it has passed the filters.
// For a plain user searching "PRIMKE" the term becomes "primke", only the entry "Primke" is held,
// and the result is two rows: the header "h_core" and that entry.
QList<RailEntry> entries(bool admin, bool manager, const QString &search)
{
    const bool privileged = admin || manager;
    const QString term = tesmor::trim(search).toLower();

    QList<RailEntry> out;
    std::optional<RailEntry> currentHeader;
    QList<RailEntry> pending;
    // Closes the group being collected. A header with no entries left is dropped, and so are
    // entries with no header before them; the table starts with a header, so that second case does
    // not arise there.
    auto flush = [&] {
        if (currentHeader && !pending.isEmpty()) {
            out << *currentHeader;
            out << pending;
        }
        pending.clear();
        currentHeader.reset();
    };
    for (const RailEntry &row : table(privileged)) {
        // A hidden header is skipped before it can close the previous group, so any visible entry
        // after it would join that group. The administration header and its entries share one
        // flag, which keeps them from being split.
        if (!row.visible)
            continue;
        if (row.isHeader) {
            flush();
            currentHeader = row;
            continue;
        }
        if (!term.isEmpty() && !row.label.toLower().contains(term))
            continue;
        pending << row;
    }
    // No header follows the last group, so it has to be written out here.
    flush();
    return out;
}

QList<RailGroup> buildGroups(const QList<RailEntry> &rows)
{
    QList<RailGroup> groups;
    for (const RailEntry &row : rows) {
        if (row.isHeader) {
            groups << RailGroup{row.key, row.title, {}};
            continue;
        }
        // Without this, `groups.last()` would be called on an empty list when the rows start with
        // an entry.
        if (groups.isEmpty())
            groups << RailGroup{QStringLiteral("h_misc"), QString(), {}};
        groups.last().items << row;
    }
    return groups;
}

// Compares position by position, so the same rows in another order count as different. The
// defaulted `operator==` of RailEntry is not used because it would also compare the icons.
bool sameEntries(const QList<RailEntry> &a, const QList<RailEntry> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const RailEntry &x = a[i];
        const RailEntry &y = b[i];
        if (x.key != y.key || x.isHeader != y.isHeader || x.title != y.title || x.label != y.label ||
            x.enabled != y.enabled || x.visible != y.visible)
            return false;
    }
    return true;
}

QString badgeText(int count)
{
    if (count <= 0)
        return {};
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

// The fallback also covers a selected entry that the search has filtered out of the shown rows,
// and one with an empty label.
QString titleForSelected(const QList<RailEntry> &shownRows, const QString &selectedKey)
{
    for (const RailEntry &row : shownRows)
        if (!row.isHeader && row.key == selectedKey)
            return row.label.isEmpty() ? QStringLiteral("Tesmor") : row.label;
    return QStringLiteral("Tesmor");
}

bool isPrivilegedKey(const QString &key) { return privilegedKeys().contains(key); }

// Asks for the privileged table, but visibility is not looked at, so the keys are the same for
// every role. Role checks are left to the caller.
QStringList screenKeys()
{
    QStringList keys;
    for (const RailEntry &row : table(true))
        if (!row.isHeader)
            keys << row.key;
    return keys;
}

// With both role flags false "admin_users" gives "daily"; for a manager it comes back unchanged. A
// group key such as "h_core" gives "daily" for everyone, because headers are not screens.
QString resolveScreenKey(const QString &key, bool admin, bool manager)
{
    const QString daily = QStringLiteral("daily");
    if (!admin && !manager && isPrivilegedKey(key))
        return daily;
    // The hidden entry is part of `screenKeys`, so the lookup below would accept it without this
    // check.
    if (key == QLatin1String("ponude_parser"))
        return daily;
    return screenKeys().contains(key) ? key : daily;
}

// The role flags are part of the text so that a change of role alone gives a different identity
// for the same key.
QString currentScreenKey(const QString &selectedKey, bool admin, bool manager)
{
    auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    return selectedKey + QLatin1Char('|') + flag(admin) + QLatin1Char('|') + flag(manager);
}

} // namespace rail

// Every group gets an entry in the map, open or closed. With "labels" selected, "h_labels" is set
// to true and the other groups to false.
void RailAccordion::initExpandedForSelected(const QList<RailEntry> &rows, const QString &selectedKey)
{
    const QList<RailGroup> groups = rail::buildGroups(rows);
    QString open;
    for (const RailGroup &g : groups) {
        for (const RailEntry &e : g.items)
            if (e.key == selectedKey) {
                open = g.key;
                break;
            }
        // The inner break leaves only the loop over one group's entries; this one ends the search
        // over the groups.
        if (!open.isEmpty())
            break;
    }
    m_expanded.clear();
    for (const RailGroup &g : groups)
        m_expanded.insert(g.key, !open.isEmpty() && g.key == open);
}

// A group the user opened or closed by hand survives only the early return; any real change of
// rows or selection rebuilds the whole map. Clearing it first also removes groups that the new
// rows no longer contain.
void RailAccordion::update(const QList<RailEntry> &oldRows, const QString &oldSelected,
                           const QList<RailEntry> &newRows, const QString &newSelected, bool searching)
{
    if (oldSelected == newSelected && rail::sameEntries(oldRows, newRows))
        return;
    if (!searching) {
        initExpandedForSelected(newRows, newSelected);
        return;
    }
    // A hit under a closed header is a hit nobody sees.
    m_expanded.clear();
    for (const RailGroup &g : rail::buildGroups(newRows))
        m_expanded.insert(g.key, !g.items.isEmpty());
}

// The new state has to be read before the loop closes everything; read afterwards, it would come
// out as open each time and an open group could not be closed. A key not yet in the map counts as
// closed, so it is added as open.
void RailAccordion::toggle(const QString &groupKey)
{
    const bool next = !isExpanded(groupKey);
    for (auto it = m_expanded.begin(); it != m_expanded.end(); ++it)
        it.value() = false;
    m_expanded.insert(groupKey, next);
}

// Unlike `toggle`, a repeated call with the same key leaves the group open.
void RailAccordion::openOnly(const QString &groupKey)
{
    for (auto it = m_expanded.begin(); it != m_expanded.end(); ++it)
        it.value() = false;
    m_expanded.insert(groupKey, true);
}
