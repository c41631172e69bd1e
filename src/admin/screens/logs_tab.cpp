/*
 * Shows the activity log as a filtered, paged table while the view model holds the search text,
 * filters, page and rows. The constructor builds the header, the stacked area and the pager, hooks
 * rebuild() to the view model and then starts it. From there control runs in a circle: a field,
 * dropdown or button calls the view model, and rebuild() reads the state back into the widgets.
 * The loading, note and table pages are picked by their index in the stack, so the order in which
 * they are added matters. Column widths are fitted after a fill and whenever the table's viewport
 * is resized.
 */
#include "admin/screens/logs_tab.h"
#include "utils/hr_format.h"

#include "admin/utils/admin_rules.h"
#include "admin/vm/logs_vm.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/list_load_failure.h"
#include "core/api/state/list_shows.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/ds_wrap.h"
#include "app/widgets/help_action_button.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_filter_dropdown.h"
#include "app/widgets/neu_icon_box.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/tesmor_screen_shell.h"
#include "app/widgets/tesmor_small_panels.h"
#include "app/widgets/width_switch.h"
#include "utils/coro_utils.h"
#include "utils/qt_one_shot_timer.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStackedLayout>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The widest the details column grows; longer details are cut, whole in
// their tooltip.
constexpr int kDetailsWidth = 340;

// Turns the colour named by the log rules into one for the current theme, lighter in dark mode and
// deeper in light mode. Green, for example, is 69F0AE on dark and 00964B on light. The theme is
// read at the moment of the call, so a cell keeps its colour until the table is filled again.
QColor logColour(const QWidget *w, admin::LogColour c)
{
    const bool dark = TesmorTokens::isDark(w);
    switch (c) {
    case admin::LogColour::secondary:
        return TesmorMaterialTheme::scheme(dark).secondary;
    case admin::LogColour::green:
        return dark ? QColor(0x69, 0xF0, 0xAE) : QColor(0x00, 0x96, 0x4B);
    case admin::LogColour::orange:
        return dark ? QColor(0xFF, 0xAB, 0x40) : QColor(0xD1, 0x6A, 0x00);
    case admin::LogColour::red:
        return dark ? QColor(0xFF, 0x52, 0x52) : QColor(0xC6, 0x28, 0x28);
    case admin::LogColour::teal:
        return dark ? QColor(0x64, 0xFF, 0xDA) : QColor(0x00, 0x79, 0x6B);
    case admin::LogColour::purple:
        return dark ? QColor(0xE0, 0x40, 0xFB) : QColor(0x8E, 0x24, 0xAA);
    case admin::LogColour::amber:
        return dark ? QColor(0xFF, 0xD7, 0x40) : QColor(0xB2, 0x7B, 0x00);
    // Muted leaves the switch instead of returning, so it shares the code below with a value that
    // matches no case, and the function has a colour to return either way.
    case admin::LogColour::muted:
        break;
    }
    QColor m = TesmorMaterialTheme::scheme(dark).onSurface;
    // 170 of 255 is about two thirds opaque: the normal text colour, but fainter than the coloured
    // entries.
    m.setAlpha(170);
    return m;
}

// In each pair the first text is shown and the second is the value the dropdown's handler passes
// to the view model. The values here are themselves words of the interface, so changing one also
// changes what the filter receives.
const QList<std::pair<QString, QString>> kActions{{QStringLiteral("Sve akcije"), QStringLiteral("Sve")},
                                                  {QStringLiteral("Samo prijave"), QStringLiteral("Prijave")},
                                                  {QStringLiteral("Samo odjave"), QStringLiteral("Odjave")}};
// The type filter is optional in the view model, and rebuild() shows an unset one as "Sve". The
// first value here must therefore stay equal to that fallback, or no entry would match it.
const QList<std::pair<QString, QString>> kTypes{
    {QStringLiteral("Sve radnje"), QStringLiteral("Sve")},      {QStringLiteral("Pristup"), QStringLiteral("access")},
    {QStringLiteral("Kreiranje"), QStringLiteral("create")},    {QStringLiteral("Ažuriranje"), QStringLiteral("update")},
    {QStringLiteral("Brisanje"), QStringLiteral("delete")},     {QStringLiteral("Izvoz"), QStringLiteral("export")},
    {QStringLiteral("Zaključavanje"), QStringLiteral("lock")}, {QStringLiteral("Otključavanje"), QStringLiteral("unlock")}};

// Stacks a caption over a filter and gives each filter the same width of 210 px, so they line up
// when the row wraps. The host is returned without a parent: the caller has to place it in a
// layout.
QWidget *captioned(const QString &caption, QWidget *w)
{
    auto *host = new QWidget;
    auto *v = new QVBoxLayout(host);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    v->addWidget(new DsText(caption, 12.5, 600, [](const QWidget *x) { return TesmorTokens::textMuted(x); }));
    w->setFixedWidth(210);
    v->addWidget(w);
    return host;
}

} // namespace

// A given timer is moved into the view model; a null one is replaced by a QtOneShotTimer. The view
// model also gets the address of m_snacks, which the class declares before m_vm and which is
// therefore constructed by then.
LogsTab::LogsTab(UserService &service, std::unique_ptr<OneShotTimer> timer, QWidget *parent)
    : QWidget(parent),
      m_vm(new LogsVM(service, &m_snacks, timer ? std::move(timer) : std::make_unique<QtOneShotTimer>(), this))
{
    setObjectName(QStringLiteral("LogsTab"));
    // The handlers below hold this guarded pointer instead of a bare one. It becomes null when the
    // tab is destroyed, so a late call does nothing.
    QPointer<LogsTab> self(this);

    // The field also hands back its clear widget through m_clear, which rebuild() shows only while
    // there is a search text.
    m_search = admin_ui::searchField(QStringLiteral("Pretraži logove"), [self](const QString &t) {
        if (self)
            self->m_vm->setSearchText(t);
    }, &m_clear);
    m_search->setObjectName(QStringLiteral("logsSearch"));
    m_search->setObjectName(QStringLiteral("logsSearch"));
    // The two slots are empty hosts with a fixed place in the header. rebuild() swaps what is
    // inside them, so the header grid need not be touched when the figures or the reset button
    // change.
    m_pillSlot = new QWidget;
    new QVBoxLayout(m_pillSlot);
    m_pillSlot->layout()->setContentsMargins(0, 0, 0, 0);
    m_resetSlot = new QWidget;
    new QVBoxLayout(m_resetSlot);
    m_resetSlot->layout()->setContentsMargins(0, 0, 0, 0);
    auto *buttons = new QWidget;
    auto *bl = new QHBoxLayout(buttons);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(10);
    bl->addStretch(1);
    bl->addWidget(m_resetSlot);
    bl->addWidget(new HelpActionButton(QStringLiteral("Logovi aktivnosti"), QStringLiteral("Logovi aktivnosti"), true));

    m_action = new NeuFilterDropdown(QStringLiteral("filter_alt"));
    m_action->setObjectName(QStringLiteral("logsAction"));
    m_type = new NeuFilterDropdown(QStringLiteral("category"));
    m_type->setObjectName(QStringLiteral("logsType"));
    m_user = new NeuFilterDropdown(QStringLiteral("person_search"));
    m_user->setObjectName(QStringLiteral("logsUser"));
    auto *filters = new DsWrap(12, 8);
    filters->addWidget(captioned(QStringLiteral("Akcija"), m_action));
    filters->addWidget(captioned(QStringLiteral("Vrsta radnje"), m_type));
    filters->addWidget(captioned(QStringLiteral("Korisnik"), m_user));
    auto *tag = new QWidget;
    auto *tl = new QHBoxLayout(tag);
    // The top margin lowers the icon and its text past the height of the captions, to sit beside
    // the dropdowns themselves.
    tl->setContentsMargins(0, 22, 0, 0);
    tl->setSpacing(6);
    tl->addWidget(new DsIcon(QStringLiteral("tune"), 16, [](const QWidget *w) { return TesmorTokens::textMuted(w); }));
    tl->addWidget(new DsText(QStringLiteral("Filteri"), 12.5, 600, [](const QWidget *w) { return TesmorTokens::textMuted(w); }));
    filters->addWidget(tag);

    auto *headerHost = new QWidget;
    auto *hg = new QGridLayout(headerHost);
    hg->setContentsMargins(0, 0, 0, 0);
    hg->setHorizontalSpacing(12);
    hg->setVerticalSpacing(10);
    // The search, the summary and the buttons share a line down to a header
    // of 720 px: stacked, they left the log four rows at 1280 × 720.
    auto *sw = new WidthSwitch(720, [hg, search = m_search, pill = m_pillSlot, buttons, filters](bool wide) {
        // Only the layout items are taken away here. The widgets keep their parent and their
        // state, such as a half-typed search, and are placed anew in the branch below.
        for (QWidget *w : {static_cast<QWidget *>(search), pill, buttons, static_cast<QWidget *>(filters)})
            hg->removeWidget(w);
        if (wide) {
            hg->setVerticalSpacing(10);
            search->setFixedWidth(360);
            hg->addWidget(search, 0, 0, Qt::AlignBottom);
            hg->addWidget(pill, 0, 1, Qt::AlignBottom);
            hg->addWidget(buttons, 0, 2, Qt::AlignBottom);
            hg->addWidget(filters, 1, 0, 1, 3);
            // The middle column takes the spare width, which keeps the search at the left edge and
            // the buttons at the right.
            hg->setColumnStretch(1, 1);
        } else {
            // setFixedWidth() in the wide branch sets both the minimum and the maximum. Both have
            // to be released here, or the search would stay 360 px wide after the window was
            // narrowed.
            search->setMinimumWidth(0);
            search->setMaximumWidth(QWIDGETSIZE_MAX);
            // The buttons beside the summary, and the lines closer: a line
            // of their own took the room the summary needed in a low window.
            hg->setVerticalSpacing(6);
            hg->addWidget(search, 0, 0, 1, 3);
            hg->addWidget(pill, 1, 0, 1, 2);
            hg->addWidget(buttons, 1, 2, Qt::AlignBottom);
            hg->addWidget(filters, 2, 0, 1, 3);
            hg->setColumnStretch(1, 1);
        }
    });
    auto *swl = new QVBoxLayout(sw);
    swl->setContentsMargins(0, 0, 0, 0);
    swl->addWidget(headerHost);

    m_model = new QStandardItemModel(this);
    m_table = admin_ui::plainTable(m_model);
    m_table->setObjectName(QStringLiteral("logsTable"));
    // The viewport is watched rather than the tab, because its width also changes when a vertical
    // scroll bar comes or goes, and fitColumns() measures exactly that width.
    m_table->viewport()->installEventFilter(this);
    auto *areaHost = new QWidget;
    m_area = new QStackedLayout(areaHost);
    // The pages are added in the order rebuild() counts on: 0 loading, 1 note, 2 table. The
    // failure panel comes last and is selected by pointer.
    m_area->addWidget(admin_ui::loadingPanel());
    m_note = admin_ui::centredNote(QString());
    m_area->addWidget(m_note);
    m_area->addWidget(m_table);
    // Trying again runs fetch() alone; start() is called once, at the end of this constructor.
    m_failure = new ListLoadFailure([this] { tesmor::fireAndForget(m_vm->fetch(), "logs: again"); });
    m_area->addWidget(m_failure);
    m_pager = new QWidget;
    m_pager->setObjectName(QStringLiteral("logsPager"));
    new QHBoxLayout(m_pager);
    m_pager->layout()->setContentsMargins(0, 6, 0, 0);
    auto *panelBody = new QWidget;
    auto *pv = new QVBoxLayout(panelBody);
    pv->setContentsMargins(0, 0, 0, 0);
    pv->addWidget(areaHost, 1);
    pv->addWidget(m_pager);

    // The log needs no signed-in user of its own: its page shows at once.
    admin_ui::headedPages(this, sw, dsCard(panelBody))->setCurrentIndex(1);

    m_action->setHandler([self](const QString &v) {
        if (self)
            self->m_vm->setActionFilter(v);
    });
    m_type->setHandler([self](const QString &v) {
        if (self)
            self->m_vm->setTypeFilter(v);
    });
    m_user->setHandler([self](const QString &v) {
        if (self)
            self->m_vm->setUserFilter(v);
    });
    // Hooked up only now, since rebuild() uses the slots, dropdowns, pager and area without null
    // checks. The direct call after it fills them once before start() is under way.
    admin_ui::rebuildLater(this, m_vm, [this] { rebuild(); });
    rebuild();
    tesmor::fireAndForget(m_vm->start(), "logs start");
}

// The view model is a child of this tab, so the QWidget base deletes it only after the tab's own
// members, m_snacks among them, are gone. dispose() is called here while both still exist.
LogsTab::~LogsTab() { m_vm->dispose(); }

// Brings every widget in line with the view model. The header and pager are done first because
// they apply in each state; the area follows, and the first state that fits, in the order loading,
// failed, rows, note, ends the method.
void LogsTab::rebuild()
{
    const admin::LogFilters &f = m_vm->filters();
    const admin::LogPager pager = m_vm->pager();
    m_clear->setVisible(!f.search.isEmpty());
    // Blanks alone are left in the field, so a space typed before the first word is not wiped out
    // under the user's hands.
    if (f.search.isEmpty() && !m_search->text().trimmed().isEmpty())
        m_search->setText(QString()); // after a reset
    // The entries are set again on every pass together with the current value, which is how the
    // dropdowns follow a resetFilters() that they did not cause themselves.
    m_action->setEntries(kActions, f.action, QStringLiteral("filter_alt"));
    m_type->setEntries(kTypes, f.type.value_or(QStringLiteral("Sve")), QStringLiteral("category"));
    // The entry for everyone comes first, with the value that stands for an unset user filter
    // below. After it each name serves as both label and value.
    QList<std::pair<QString, QString>> users{{QStringLiteral("Svi korisnici"), QStringLiteral("Svi")}};
    for (const QString &n : m_vm->userChoices())
        users.append({n, n});
    m_user->setEntries(users, f.user.value_or(QStringLiteral("Svi")), QStringLiteral("person_search"));

    // Counts only of what was loaded: beside a failure they would read as
    // figures of an empty log.
    const bool loaded = !m_vm->loading() && !m_vm->loadError();
    // A dash stands in for a figure while loading as well as after a failure. The "Filter" entry
    // is no count and bypasses this.
    const auto figure = [loaded](const QString &text) { return loaded ? text : QStringLiteral("—"); };
    auto *pill = new NeuInfoPillMini(
        QStringLiteral("history"),
        {{QStringLiteral("Ukupno"), figure(tesmor::formatIntHr(pager.totalCount))},
         {QStringLiteral("Stranica"),
          figure(tesmor::formatIntHr(pager.page) + QStringLiteral(" / ") + tesmor::formatIntHr(pager.pageCount))},
         {QStringLiteral("Prikaz"), figure(tesmor::formatIntHr(m_vm->shownRows().size()))},
         {QStringLiteral("Filter"), f.active() ? QStringLiteral("DA") : QStringLiteral("NE")}});
    admin_ui::replaceIn(m_pillSlot, pill);
    // The button is replaced only when filtering starts or ends. m_resetState begins at -1, so the
    // first pass builds it in any case: -1 to 0 without filters, then 0 to 1 at the first filter,
    // while a second filter stays at 1 and leaves the button alone.
    const int resetState = f.active() ? 1 : 0;
    if (resetState != m_resetState) {
        m_resetState = resetState;
        QPointer<LogsTab> self(this);
        auto *reset = new NeuSoftButton({.label = QStringLiteral("Reset"),
                                         .icon = QStringLiteral("refresh"),
                                         .depth = f.active() ? 3.0 : 0.0,
                                         .onPressed = f.active() ? std::function<void()>([self] {
                                             if (self)
                                                 self->m_vm->resetFilters();
                                         })
                                                                 : std::function<void()>()});
        reset->setObjectName(QStringLiteral("logsReset"));
        admin_ui::replaceIn(m_resetSlot, reset);
    }

    // Pager.
    while (QLayoutItem *item = m_pager->layout()->takeAt(0)) {
        // takeAt() gives up the item but does not delete its widget, so both are deleted here. The
        // stretch has no widget, and deleting null does nothing.
        delete item->widget();
        delete item;
    }
    m_pager->setVisible(pager.visible && loaded);
    if (pager.visible && loaded) {
        QPointer<LogsTab> self(this);
        // The cast holds because the constructor gave m_pager a QHBoxLayout; a change of layout
        // there must be made here too.
        auto *box = static_cast<QHBoxLayout *>(m_pager->layout());
        box->addWidget(new DsText(QStringLiteral("Stranica ") + tesmor::formatIntHr(pager.page) + QStringLiteral(" / ")
                                      + tesmor::formatIntHr(pager.pageCount),
                                  13, 600, [](const QWidget *w) { return TesmorTokens::text(w); }));
        box->addStretch(1);
        // At the first or last page a button is still shown, but flat and with an empty handler,
        // so the row keeps its shape while paging.
        auto button = [self](const QString &label, const QString &icon, bool enabled, bool next) {
            auto *b = new NeuSoftButton({.label = label,
                                         .icon = icon,
                                         .depth = enabled ? 3.0 : 0.0,
                                         .onPressed = enabled ? std::function<void()>([self, next] {
                                             if (!self)
                                                 return;
                                             if (next)
                                                 self->m_vm->nextPage();
                                             else
                                                 self->m_vm->previousPage();
                                         })
                                                              : std::function<void()>()});
            b->setObjectName(next ? QStringLiteral("logsNext") : QStringLiteral("logsPrevious"));
            return b;
        };
        box->addWidget(button(QStringLiteral("Prethodna"), QStringLiteral("chevron_left"), pager.hasPrevious, false));
        box->addWidget(button(QStringLiteral("Sljedeća"), QStringLiteral("chevron_right"), pager.hasNext, true));
        // A layout shows widgets added to a visible parent only on a later turn of the event loop;
        // this shows them at once. Only direct children are touched, so parts inside the buttons
        // keep their own visibility.
        for (QWidget *w : m_pager->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            w->show();
    }

    // Loading goes before all else, so rows or an error of an earlier fetch are not shown as the
    // current result.
    if (m_vm->loading()) {
        m_area->setCurrentIndex(0);
        return;
    }
    m_failure->setText(m_vm->loadError().value_or(QString()));
    // Loading is passed as false because that case has returned above. What remains to decide on
    // is the error and whether there are rows to show.
    if (listShows(false, m_vm->loadError(), m_vm->shownRows().isEmpty()) == ListShows::failed) {
        m_area->setCurrentWidget(m_failure);
        return;
    }
    if (!m_vm->shownRows().isEmpty()) {
        // Filled before the page is turned, so the old rows do not appear for a moment.
        fillTable();
        m_area->setCurrentIndex(2);
        return;
    }
    // Deleting the note takes it out of the stack and moves the table down to index 1. Inserting
    // the new note at 1 puts the table back at 2, where the branch above expects it.
    delete m_note;
    // The two texts tell an empty result from a narrowed one: with 50 rows loaded and none
    // matching, the second is shown.
    m_note = admin_ui::centredNote(m_vm->loadedRows().isEmpty() ? QStringLiteral("Nema dostupnih logova.")
                                                                 : QStringLiteral("Nema zapisa koji odgovaraju filterima."));
    m_area->insertWidget(1, m_note);
    m_note->show();
    m_area->setCurrentIndex(1);
}

// Builds the rows anew from shownRows() instead of updating them, so no cell can be left over from
// an earlier page or filter.
void LogsTab::fillTable()
{
    // clear() removes the headings along with the rows, so they have to be set again each time.
    m_model->clear();
    m_model->setHorizontalHeaderLabels({QStringLiteral("Korisnik"), QStringLiteral("Platforma"), QStringLiteral("Modul"),
                                        QStringLiteral("Vrsta dokumenta"), QStringLiteral("Akcija"),
                                        QStringLiteral("Vrsta radnje"), QStringLiteral("Vrijeme"), QStringLiteral("Detalji")});
    QFont italic = m_table->font();
    italic.setItalic(true);
    for (const UserLog &r : m_vm->shownRows()) {
        // One lookup yields both labels and the colour, so the action and its type are always
        // painted alike.
        const admin::LogMeta meta = admin::_logMeta(r.actionType, r.action);
        const QColor c = logColour(this, meta.colour);
        auto *action = new QStandardItem(meta.actionLabel);
        action->setForeground(c);
        auto *type = new QStandardItem(meta.typeLabel);
        type->setForeground(c);
        auto *time = new QStandardItem(admin::logTimeText(r.timestamp));
        time->setFont(italic);
        auto *details = new QStandardItem(admin::readableDetails(r.details));
        // The order must match the headings above, and the details must stay last because
        // fitColumns() treats the last column as the details. appendRow() passes ownership of the
        // items to the model.
        const QList<QStandardItem *> row{new QStandardItem(admin::rowName(r)), new QStandardItem(r.platform),
                                         new QStandardItem(r.module), new QStandardItem(r.documentType),
                                         action, type, time, details};
        // A text a narrow column cuts is whole in its tooltip.
        for (QStandardItem *cell : row)
            cell->setToolTip(cell->text());
        m_model->appendRow(row);
    }
    m_table->setTextElideMode(Qt::ElideRight);
    fitColumns();
}

// Say the other columns need 800 px and the details 500. The details are cut to 340, which makes
// 1140 in all. In a view of 1200 px they get the 60 left over and end at 400; in one of 1000 px
// they stay at 340 and the table scrolls.
void LogsTab::fitColumns()
{
    // Every column as wide as its heading and its texts; "Detalji" at most
    // 340 px (two lines, cut with an ellipsis, whole in the tooltip). Where
    // the view is narrower the table scrolls sideways; where it is wider the
    // details take the rest.
    QHeaderView *header = m_table->horizontalHeader();
    // A stretched last section would be sized by the header itself, overriding the width set
    // below.
    header->setStretchLastSection(false);
    m_table->resizeColumnsToContents();
    const int columns = m_model->columnCount();
    // A resize can arrive before the first fill, when the model has no columns and the last index
    // would be -1.
    if (columns < 1)
        return;
    const int last = columns - 1;
    m_table->setColumnWidth(last, std::min(kDetailsWidth, m_table->columnWidth(last)));
    int total = 0;
    for (int c = 0; c < columns; ++c)
        total += m_table->columnWidth(c);
    const int room = m_table->viewport()->width();
    // Each call starts from the content widths, so the added room does not pile up over repeated
    // resizes.
    if (total < room)
        m_table->setColumnWidth(last, m_table->columnWidth(last) + room - total);
}

// Only looks on: the event is passed to the base class afterwards, so the viewport still handles
// its own resize.
bool LogsTab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_table->viewport() && event->type() == QEvent::Resize)
        fitColumns();
    return QWidget::eventFilter(watched, event);
}
