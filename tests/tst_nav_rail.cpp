/*
 * Checks the navigation rail at three levels: the pure functions that filter, group and title the
 * rows, the accordion that decides which group is open, and the widgets that draw the result. Most
 * tests start from the rows rail::entries gives for an admin flag, a manager flag and a search
 * term, and compare keys, so a row that changes group, role or position shows up in several tests
 * at once. The tests share no fixture: each builds its own rows, accordion or rail, so they do not
 * depend on running order. Widget tests feed the rail through setState, then read back its headers
 * and buttons, polling where a press or an animation needs the event loop.
 */
#include "core/shell/nav_rail.h"
#include "nav_rail_widget.h"
#include "app/theme/tesmor_material_theme.h"

#include <QtTest>

namespace {
// Reduces rows to their keys in rail order, headers included, so a comparison with the result
// checks order and grouping as well as membership.
QStringList keysOf(const QList<RailEntry> &rows)
{
    QStringList k;
    for (const RailEntry &r : rows)
        k << r.key;
    return k;
}
} // namespace

class TstNavRail : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs each private slot as a test, except that a slot ending in _data fills the table
    // for the slot of the same name, which then runs once per row.
    void tableShape();
    void countsPerRole_data();
    void countsPerRole();
    void search_data();
    void search();
    void versionsAreOfferedToAdministratorsAndManagers();
    void resolveScreenKey_data();
    void resolveScreenKey();
    void currentScreenKeyIgnoresSearch();
    void titleForSelected_data();
    void titleForSelected();
    void badgeText_data();
    void badgeText();
    void groups();
    void accordionFollowsSelection();
    void accordionToggleAndOpenOnly();
    void accordionKeepsStateForSameRows();
    void railWidgetStates();
    void railWidgetTaps();
    void itemHover();
    void selectionChangesOver160ms();
};

void TstNavRail::tableShape()
{
    const QList<RailEntry> rows = rail::table(true);
    // The 33 rows are 7 headers and 26 entries, one of them hidden. That leaves 25 entries to
    // show, the number countsPerRole expects for an administrator or manager, so a new row means
    // changing the totals in both tests.
    QCOMPARE(rows.size(), 33);
    int headers = 0, hidden = 0;
    QSet<QString> keys;
    for (const RailEntry &r : rows) {
        // A bool adds 0 or 1, so these two lines count the headers and the rows that are not
        // visible.
        headers += r.isHeader;
        hidden += !r.visible;
        // Enabled is the exact opposite of header. The hidden row therefore counts as enabled too,
        // and only its visible flag keeps it out of the rail.
        QCOMPARE(r.enabled, !r.isHeader);
        // Holds in both directions: every header key starts with "h_" and no entry key does, so
        // the two kinds cannot be confused when only a key is at hand.
        QCOMPARE(r.key.startsWith(QLatin1String("h_")), r.isHeader);
        // Selection, group state and badges are all looked up by key, so a duplicate would make
        // two rows answer as one. The message names the repeated key.
        QVERIFY2(!keys.contains(r.key), qPrintable(r.key));
        keys << r.key;
    }
    QCOMPARE(headers, 7);
    QCOMPARE(hidden, 1);
    // These checks pin positions, so a row added or moved ahead of them shifts the indexes 7 and
    // 18 and must be matched here.
    QVERIFY(!rows[18].visible);
    QCOMPARE(rows[18].key, QStringLiteral("ponude_parser"));
    // "Narudžbe" sits in the sales group.
    QCOMPARE(rows[7].key, QStringLiteral("admin_orders"));
    QCOMPARE(rows[7].label, QStringLiteral("Narudžbe"));
}

void TstNavRail::countsPerRole_data()
{
    QTest::addColumn<bool>("admin");
    QTest::addColumn<bool>("manager");
    QTest::addColumn<int>("headers");
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("seesOrders");

    // A plain user sees one header and five entries fewer than the other roles. One of the five is
    // admin_orders, which is why the first group has six entries for a user and seven for an
    // administrator.
    QTest::newRow("user") << false << false << 6 << 20 << false;
    QTest::newRow("admin") << true << false << 7 << 25 << true;
    QTest::newRow("manager") << false << true << 7 << 25 << true;
}

void TstNavRail::countsPerRole()
{
    QFETCH(bool, admin);
    QFETCH(bool, manager);
    QFETCH(int, headers);
    QFETCH(int, entries);
    QFETCH(bool, seesOrders);

    const QList<RailEntry> rows = rail::entries(admin, manager, QString());
    int h = 0, e = 0;
    // The conditional yields the chosen counter itself, not its value, so the increment lands in h
    // for a header and in e for an entry. The parentheses are needed, as ++ would otherwise bind
    // to e alone.
    for (const RailEntry &r : rows)
        (r.isHeader ? h : e)++;
    QCOMPARE(h, headers);
    QCOMPARE(e, entries);
    const QStringList keys = keysOf(rows);
    // The orders entry and the admin header appear for the same roles, so one column serves both
    // checks.
    QCOMPARE(keys.contains(QStringLiteral("admin_orders")), seesOrders);
    QCOMPARE(keys.contains(QStringLiteral("h_admin")), seesOrders);
    // Checked for each role, administrators included: visibility in the table outweighs any role.
    QVERIFY(!keys.contains(QStringLiteral("ponude_parser")));
}

void TstNavRail::search_data()
{
    QTest::addColumn<bool>("privileged");
    QTest::addColumn<QString>("term");
    QTest::addColumn<QStringList>("expected");

    // A header stays only when an entry below it matches, and it keeps its place before those
    // entries. Here three groups survive with four matching entries between them.
    const QStringList pregled{"h_returns", "ret_list", "h_offers", "ponude_main", "ponude_list", "h_servis",
                              "pregled_servisa"};
    QTest::newRow("pregled") << false << "pregled" << pregled;
    // The term is trimmed of spaces and tabs and compared without regard to case, so it must give
    // the very list of the row above.
    QTest::newRow("any case, padded") << false << "  PreGLED \t" << pregled;
    // The first group's header reads "Prodaja i skladište" and contains the term, yet its other
    // entries do not come along: only an entry's own match counts, and the header follows it.
    QTest::newRow("entry, not header text") << false << "prodaja" << QStringList{"h_core", "daily"};
    QTest::newRow("hidden row is never found") << true << "čitanje" << QStringList{};
    QTest::newRow("no match") << false << "xyz" << QStringList{};
    // The term is part of the key ret_list, so a search that looked into keys would find that row.
    QTest::newRow("keys are not searched") << false << "ret_" << QStringList{};
    QTest::newRow("orders for privileged") << true << "narud" << QStringList{"h_core", "admin_orders"};
    // The role filter applies to searches too: the term that finds the orders for a privileged
    // user finds nothing here, not even a header.
    QTest::newRow("orders hidden for user") << false << "narud" << QStringList{};
    // Case folding must reach beyond ASCII, since the term holds a capital Č.
    QTest::newRow("croatian letters") << false << "DOBAVLJAČI" << QStringList{"h_offers", "ponude_suppliers"};
    QTest::newRow("admin group header shows with a match") << true << "verz"
                                                           << QStringList{"h_admin", "admin_versions"};
}

void TstNavRail::versionsAreOfferedToAdministratorsAndManagers()
{
    // The first flag is administrator, the second manager. Each is passed alone, so neither role
    // can lean on the other's rights.
    const QStringList manager = keysOf(rail::entries(false, true, QString()));
    QVERIFY(manager.contains(QStringLiteral("admin_users")));
    QVERIFY(manager.contains(QStringLiteral("admin_versions")));
    QVERIFY(keysOf(rail::entries(true, false, QString())).contains(QStringLiteral("admin_versions")));
    // The extra parentheses keep the braced list together; without them the preprocessor would
    // split QCOMPARE's arguments at the comma inside the braces.
    QCOMPARE(keysOf(rail::entries(false, true, QStringLiteral("verz"))), (QStringList{"h_admin", "admin_versions"}));
    QVERIFY(!keysOf(rail::entries(false, false, QString())).contains(QStringLiteral("admin_versions")));
}

void TstNavRail::search()
{
    QFETCH(bool, privileged);
    QFETCH(QString, term);
    QFETCH(QStringList, expected);
    // The privileged column is passed as the administrator flag, with manager left false. The
    // whole list is compared, so an extra, missing or misplaced row fails.
    QCOMPARE(keysOf(rail::entries(privileged, false, term)), expected);
}

void TstNavRail::resolveScreenKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("admin");
    QTest::addColumn<bool>("manager");
    QTest::addColumn<QString>("expected");

    // A key that names an entry offered to the role comes back unchanged; anything else falls back
    // to "daily", so the result always names a screen to open in the rows below.
    QTest::newRow("plain screen") << "stock" << false << false << "stock";
    QTest::newRow("orders for user") << "admin_orders" << false << false << "daily";
    QTest::newRow("orders for admin") << "admin_orders" << true << false << "admin_orders";
    QTest::newRow("users for manager") << "admin_users" << false << true << "admin_users";
    QTest::newRow("versions for user") << "admin_versions" << false << false << "daily";
    // A manager sees them under the screen's restriction overlay.
    QTest::newRow("versions for manager") << "admin_versions" << false << true << "admin_versions";
    QTest::newRow("versions for admin") << "admin_versions" << true << false << "admin_versions";
    QTest::newRow("logs for user") << "admin_logs" << false << false << "daily";
    // Even an administrator cannot reach the hidden row by its key, so a stored or passed key does
    // not get round the visible flag.
    QTest::newRow("hidden reader") << "ponude_parser" << true << false << "daily";
    QTest::newRow("stale key") << "stari_ekran" << true << true << "daily";
    // A header key exists in the table but names no screen, so being found there is not enough.
    QTest::newRow("header key") << "h_core" << false << false << "daily";
    QTest::newRow("empty") << "" << false << false << "daily";
    QTest::newRow("case matters") << "Stock" << false << false << "daily";
}

void TstNavRail::resolveScreenKey()
{
    QFETCH(QString, key);
    QFETCH(bool, admin);
    QFETCH(bool, manager);
    QFETCH(QString, expected);
    QCOMPARE(rail::resolveScreenKey(key, admin, manager), expected);
}

void TstNavRail::currentScreenKeyIgnoresSearch()
{
    // The result joins the key and both role flags with bars, so a change of role alone gives
    // another value even when the screen stays the same. The call takes no search term, so typing
    // in the search cannot change it.
    QCOMPARE(rail::currentScreenKey(QStringLiteral("daily"), false, false), QStringLiteral("daily|false|false"));
    QCOMPARE(rail::currentScreenKey(QStringLiteral("stock"), true, false), QStringLiteral("stock|true|false"));
    QCOMPARE(rail::currentScreenKey(QStringLiteral("stock"), false, true), QStringLiteral("stock|false|true"));
}

void TstNavRail::titleForSelected_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("expected");
    QTest::newRow("shown") << "" << "stock" << "Zalihe";
    // The title is looked up in the filtered rows, not the full table: "stock" does not match this
    // search, so it gets the same fallback title as an unknown key.
    QTest::newRow("filtered out") << "pregled" << "stock" << "Tesmor";
    QTest::newRow("header key") << "" << "h_core" << "Tesmor";
    QTest::newRow("unknown") << "" << "nepoznato" << "Tesmor";
}

void TstNavRail::titleForSelected()
{
    QFETCH(QString, search);
    QFETCH(QString, selected);
    QFETCH(QString, expected);
    QCOMPARE(rail::titleForSelected(rail::entries(false, false, search), selected), expected);
}

void TstNavRail::badgeText_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("negative") << -3 << "";
    QTest::newRow("zero") << 0 << "";
    QTest::newRow("one") << 1 << "1";
    QTest::newRow("seven") << 7 << "7";
    // 99 is the last count shown as a number; from 100 on the text stays "99+". Zero and negative
    // counts give an empty text.
    QTest::newRow("99") << 99 << "99";
    QTest::newRow("100") << 100 << "99+";
    QTest::newRow("150") << 150 << "99+";
}

void TstNavRail::badgeText()
{
    QFETCH(int, count);
    QFETCH(QString, text);
    QCOMPARE(rail::badgeText(count), text);
}

void TstNavRail::groups()
{
    // Each header opens a group and the entries after it fall into that group, so the six headers
    // of a plain user give six groups.
    const QList<RailGroup> g = rail::buildGroups(rail::entries(false, false, QString()));
    QCOMPARE(g.size(), 6);
    QCOMPARE(g[0].key, QStringLiteral("h_core"));
    QCOMPARE(g[0].title, QStringLiteral("Prodaja i skladište"));
    QCOMPARE(g[0].items.size(), 6);
    QCOMPARE(g[2].items.size(), 6); // offers without the hidden reader

    // An entry with no header before it is not dropped but put in a group of its own, h_misc, with
    // an empty title.
    RailEntry stray;
    stray.key = QStringLiteral("x");
    stray.enabled = true;
    const QList<RailGroup> misc = rail::buildGroups({stray});
    QCOMPARE(misc.size(), 1);
    QCOMPARE(misc[0].key, QStringLiteral("h_misc"));
    QCOMPARE(misc[0].title, QString());
}

void TstNavRail::accordionFollowsSelection()
{
    // The accordion remembers which group is open. It opens the group that holds the selected key,
    // so its answer depends on the rows as well as on the selection.
    RailAccordion acc;
    const auto all = rail::entries(false, false, QString());
    acc.initExpandedForSelected(all, QStringLiteral("daily"));
    QVERIFY(acc.isExpanded(QStringLiteral("h_core")));
    QVERIFY(!acc.isExpanded(QStringLiteral("h_offers")));

    // A search that hides the selected entry closes every group.
    const auto found = rail::entries(false, false, QStringLiteral("pregled"));
    // The arguments are the previous rows and selection, then the new ones. The selection is the
    // same here and only the rows differ, which is enough to work out the open group anew; "daily"
    // is not among the found rows, so none is open.
    acc.update(all, QStringLiteral("daily"), found, QStringLiteral("daily"));
    // Iterators give both key and value, so a failure can name the group left open.
    for (auto it = acc.expanded().cbegin(); it != acc.expanded().cend(); ++it)
        QVERIFY2(!it.value(), qPrintable(it.key()));

    // A new selection reopens only its group.
    acc.update(found, QStringLiteral("daily"), found, QStringLiteral("ponude_list"));
    QVERIFY(acc.isExpanded(QStringLiteral("h_offers")));
    QVERIFY(!acc.isExpanded(QStringLiteral("h_returns")));
    QVERIFY(!acc.isExpanded(QStringLiteral("h_servis")));

    // A selected key that is hidden for the role: everything closed.
    acc.initExpandedForSelected(all, QStringLiteral("admin_orders"));
    QVERIFY(!acc.isExpanded(QStringLiteral("h_core")));
}

void TstNavRail::accordionToggleAndOpenOnly()
{
    RailAccordion acc;
    const auto all = rail::entries(true, false, QString());
    acc.initExpandedForSelected(all, QStringLiteral("daily"));

    // At most one group is open at a time: toggling a closed group opens it and closes the other,
    // while toggling the open one leaves none.
    acc.toggle(QStringLiteral("h_core")); // the open one closes: all closed
    for (auto it = acc.expanded().cbegin(); it != acc.expanded().cend(); ++it)
        QVERIFY(!it.value());
    acc.toggle(QStringLiteral("h_admin"));
    QVERIFY(acc.isExpanded(QStringLiteral("h_admin")));
    acc.toggle(QStringLiteral("h_labels")); // another opens, the first closes
    QVERIFY(acc.isExpanded(QStringLiteral("h_labels")));
    QVERIFY(!acc.isExpanded(QStringLiteral("h_admin")));

    // Called twice on purpose: openOnly sets a state rather than flipping it, so the second call
    // must leave the group open where a second toggle would close it.
    acc.openOnly(QStringLiteral("h_sys"));
    acc.openOnly(QStringLiteral("h_sys"));
    QVERIFY(acc.isExpanded(QStringLiteral("h_sys")));
    int open = 0;
    for (auto it = acc.expanded().cbegin(); it != acc.expanded().cend(); ++it)
        open += it.value();
    QCOMPARE(open, 1);
    // Asking about a key the accordion does not know answers false.
    QVERIFY(!acc.isExpanded(QStringLiteral("h_unknown")));
}

void TstNavRail::accordionKeepsStateForSameRows()
{
    RailAccordion acc;
    const auto all = rail::entries(false, false, QString());
    acc.initExpandedForSelected(all, QStringLiteral("daily"));
    // Moves the open group away from the selection's own. A rebuild that worked the state out
    // again would reopen h_core, and the checks below would notice.
    acc.toggle(QStringLiteral("h_labels"));
    // A rebuild with the same rows and selection (e.g. a badge tick) keeps what the user opened.
    acc.update(all, QStringLiteral("daily"), rail::entries(false, false, QStringLiteral("  ")),
               QStringLiteral("daily"));
    QVERIFY(acc.isExpanded(QStringLiteral("h_labels")));
    QVERIFY(!acc.isExpanded(QStringLiteral("h_core")));

    // Icons do not count as a change.
    auto changedIcons = all;
    // Row 1 is the first entry under the first header. Each changed list starts from a fresh copy
    // of the rows, so the icon and the label are tested apart.
    changedIcons[1].icon = QStringLiteral("star");
    QVERIFY(rail::sameEntries(all, changedIcons));
    auto changedLabel = all;
    changedLabel[1].label = QStringLiteral("Drugo");
    QVERIFY(!rail::sameEntries(all, changedLabel));
}

namespace {
// Matches without regard to the title's case, so callers must pass it in capitals. It gives
// nullptr when no header fits. No test keeps the pointer across a setState call; they look it up
// again.
RailGroupHeader *headerTitled(GroupedRail &rail, const QString &upperTitle)
{
    for (RailGroupHeader *h : rail.headers())
        if (h->title().toUpper() == upperTitle)
            return h;
    return nullptr;
}
// The rail has buttons only for the entries of an open group, so this gives nullptr for an entry
// in a closed one. Callers use the result directly and must open the group first.
NavItemButton *button(GroupedRail &rail, const QString &key)
{
    for (NavItemButton *b : rail.itemButtons())
        if (b->entry().key == key)
            return b;
    return nullptr;
}
} // namespace

void TstNavRail::railWidgetStates()
{
    TesmorMaterialTheme::ensureFonts();
    GroupedRail rail;
    rail.resize(275, 700);
    QStringList chosen;
    // The rail asks for a count per key. Buttons hand back the raw 150, not the "99+" that
    // badgeText would make of it.
    auto badge = [](const QString &key) { return key == QLatin1String("admin_orders") ? 150 : 0; };
    rail.setState(rail::entries(true, false, QString()), QStringLiteral("daily"), badge,
                  [&](const QString &key) { chosen << key; });
    rail.show();

    // The daily screen's group is open and active, the others closed.
    QCOMPARE(rail.headers().size(), 7);
    RailGroupHeader *core = headerTitled(rail, QStringLiteral("PRODAJA I SKLADIŠTE"));
    // QVERIFY leaves the test on failure, so a missing header is reported here before the pointer
    // is used.
    QVERIFY(core);
    QVERIFY(core->isActive());
    QVERIFY(core->isExpanded());
    for (RailGroupHeader *h : rail.headers())
        if (h != core)
            QVERIFY(!h->isActive() && !h->isExpanded());
    // Only the open group has buttons: the six entries a plain user sees there plus the orders.
    QCOMPARE(rail.itemButtons().size(), 7);
    QVERIFY(button(rail, QStringLiteral("daily"))->isSelected());
    QVERIFY(!button(rail, QStringLiteral("stock"))->isSelected());
    QCOMPARE(button(rail, QStringLiteral("admin_orders"))->badge(), 150);
    QCOMPARE(button(rail, QStringLiteral("stock"))->badge(), 0);
    QCOMPARE(button(rail, QStringLiteral("stock"))->cursor().shape(), Qt::PointingHandCursor);

    // A search whose matches lie elsewhere leaves every group closed, with no
    // header active; nothing left shows "Nema rezultata".
    rail.setState(rail::entries(true, false, QStringLiteral("pregled")), QStringLiteral("daily"), badge,
                  [&](const QString &key) { chosen << key; });
    // The same three groups as in the "pregled" search test. They have matching entries, yet no
    // buttons, because the selected "daily" is not among them and so no group opens.
    QCOMPARE(rail.headers().size(), 3);
    QVERIFY(rail.itemButtons().isEmpty());
    QVERIFY(!rail.showsNoResults());
    rail.setState(rail::entries(true, false, QStringLiteral("zzz")), QStringLiteral("daily"), badge,
                  [&](const QString &key) { chosen << key; });
    QVERIFY(rail.showsNoResults());
    QVERIFY(rail.headers().isEmpty());
    // Setting a state must not count as a choice: the callback is for presses only. Otherwise the
    // handler in railWidgetTaps, which calls setState itself, would call itself without end.
    QVERIFY(chosen.isEmpty());
}

void TstNavRail::railWidgetTaps()
{
    TesmorMaterialTheme::ensureFonts();
    GroupedRail rail;
    rail.resize(275, 900);
    QStringList chosen;
    // Declared before it is assigned so that the lambda can capture it by reference and pass
    // itself on to the next setState. It must live as long as the rail is pressed.
    std::function<void(const QString &)> onSelect;
    onSelect = [&](const QString &key) {
        chosen << key;
        // The main screen answers a choice with the new selection.
        rail.setState(rail::entries(false, false, QString()), key, {}, onSelect);
    };
    // No badge source is given here, as this test looks only at presses.
    rail.setState(rail::entries(false, false, QString()), QStringLiteral("daily"), {}, onSelect);
    rail.show();

    // A pointer press on another header opens it and closes the rest.
    QTest::mouseClick(headerTitled(rail, QStringLiteral("SERVIS")), Qt::LeftButton);
    // Polls because the effect of a press may come after mouseClick has returned. Later checks can
    // then be plain, since they belong to the same change.
    QTRY_VERIFY(headerTitled(rail, QStringLiteral("SERVIS"))->isExpanded());
    QVERIFY(!headerTitled(rail, QStringLiteral("PRODAJA I SKLADIŠTE"))->isExpanded());
    // The active group keeps its look while closed.
    QVERIFY(headerTitled(rail, QStringLiteral("PRODAJA I SKLADIŠTE"))->isActive());

    // Choosing an entry selects it and keeps only its group open.
    QTest::mouseClick(button(rail, QStringLiteral("pregled_servisa")), Qt::LeftButton);
    // Exactly one choice is expected, which also shows that the header press before it reported
    // none.
    QTRY_COMPARE(chosen, QStringList{QStringLiteral("pregled_servisa")});
    QVERIFY(button(rail, QStringLiteral("pregled_servisa"))->isSelected());
    QVERIFY(headerTitled(rail, QStringLiteral("SERVIS"))->isActive());
    QVERIFY(!headerTitled(rail, QStringLiteral("PRODAJA I SKLADIŠTE"))->isActive());

    // Pressing the open group's header closes it and leaves all closed.
    QTest::mouseClick(headerTitled(rail, QStringLiteral("SERVIS")), Qt::LeftButton);
    // No buttons are left once the last open group closes, though the selected entry belongs to
    // it: a press on the header outweighs the selection.
    QTRY_VERIFY(rail.itemButtons().isEmpty());
    for (RailGroupHeader *h : rail.headers())
        QVERIFY(!h->isExpanded());
}

void TstNavRail::itemHover()
{
    // Must be an entry and not a header, since a header is not enabled and would not hover.
    RailEntry entry = rail::table(false)[2];
    int taps = 0;
    NavItemButton on(entry, false, 0, [&] { ++taps; });
    // Hover is driven by events sent straight to the button, so neither a shown window nor the
    // real pointer is involved.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&on, &enter);
    QVERIFY(on.isHovered());
    QCoreApplication::sendEvent(&on, &leave);
    QVERIFY(!on.isHovered());

    // A row that cannot be chosen neither hovers nor answers a press.
    entry.enabled = false;
    int offTaps = 0;
    NavItemButton off(entry, false, 0, [&] { ++offTaps; });
    off.resize(220, 60);
    QCOMPARE(off.cursor().shape(), Qt::ArrowCursor);
    QCoreApplication::sendEvent(&off, &enter);
    QVERIFY(!off.isHovered());
    QTest::mouseClick(&off, Qt::LeftButton);
    // A row that can be chosen, pressed after it, answers; by then the other would have too.
    const int before = taps;
    on.resize(220, 60);
    QTest::mouseClick(&on, Qt::LeftButton);
    QTRY_COMPARE(taps, before + 1);
    QCOMPARE(offTaps, 0);
}

// Defines main, which needs only the class declared above, so a test can still be defined after
// it. The moc include has to follow the class as well and stands last.
QTEST_MAIN(TstNavRail)
// The left bars and the header dots move from the old look to the new one;
// nothing moves on the first build or when a build changes nothing.
void TstNavRail::selectionChangesOver160ms()
{
    TesmorMaterialTheme::ensureFonts();
    GroupedRail rail;
    rail.resize(275, 900);
    // Each call is a whole rebuild with an administrator's rows, as when the main screen answers a
    // choice; only the selected key differs.
    const auto select = [&](const QString &key) { rail.setState(rail::entries(true, false, QString()), key, {}, {}); };
    select(QStringLiteral("daily"));
    rail.show();
    const QString core = QStringLiteral("PRODAJA I SKLADIŠTE");
    const QString returns = QStringLiteral("POVRAT ROBE");
    // On the first build the selected bar has its full width of 4 at once and the header's
    // progress already stands at 1, its finished value.
    QCOMPARE(button(rail, QStringLiteral("daily"))->barWidth(), 4.0);
    QCOMPARE(headerTitled(rail, core)->changeProgress(), 1.0);
    select(QStringLiteral("daily"));
    QCOMPARE(button(rail, QStringLiteral("daily"))->barWidth(), 4.0);
    QCOMPARE(button(rail, QStringLiteral("stock"))->barWidth(), 0.0);
    QCOMPARE(headerTitled(rail, core)->changeProgress(), 1.0);

    // Another entry of the same group: its bar grows, the old one's shrinks.
    select(QStringLiteral("stock"));
    NavItemButton *stock = button(rail, QStringLiteral("stock"));
    NavItemButton *daily = button(rail, QStringLiteral("daily"));
    // Read straight after the rebuild, before the event loop runs, so the animation cannot have
    // finished. Waiting here first would make both checks fail. They allow any width on the way,
    // as the exact first step is not fixed.
    QVERIFY(stock->barWidth() < 4.0);
    QVERIFY(daily->barWidth() > 0.0);
    QCOMPARE(headerTitled(rail, core)->changeProgress(), 1.0); // still the active group
    // QTRY_COMPARE keeps the event loop running while it polls, which the animation needs to move
    // on to its end widths.
    QTRY_COMPARE(stock->barWidth(), 4.0);
    QTRY_COMPARE(daily->barWidth(), 0.0);

    // An entry of another group: that header turns active, the old one closes.
    select(QStringLiteral("ret_new"));
    RailGroupHeader *oldGroup = headerTitled(rail, core);
    RailGroupHeader *newGroup = headerTitled(rail, returns);
    QVERIFY(oldGroup && newGroup);
    // The look switches at once, while progress and bar width still lag behind. A header's look
    // therefore tells its new state, not what is painted at that moment.
    QCOMPARE(oldGroup->look(), RailGroupHeader::Look::collapsed);
    QCOMPARE(newGroup->look(), RailGroupHeader::Look::active);
    QVERIFY(oldGroup->changeProgress() < 1.0);
    QVERIFY(oldGroup->barWidth() > 0.0);
    QVERIFY(newGroup->barWidth() < 4.0);
    QTRY_COMPARE(newGroup->barWidth(), 4.0);
    QTRY_COMPARE(oldGroup->barWidth(), 0.0);
    // A plain comparison is enough: with the bar already down to 0 the header's change has run its
    // course.
    QCOMPARE(oldGroup->changeProgress(), 1.0);
}

#include "tst_nav_rail.moc"
