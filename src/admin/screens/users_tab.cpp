/*
 * Lists the user accounts in a searchable table and runs the dialogs that add, edit and delete
 * them. The view model holds the accounts, the search text and the viewer, and rebuild() carries
 * its state into the widgets after the constructor has hooked it up. Each row's buttons follow
 * from the admin rules for the viewer and that user, asked anew at every fill. Adding and editing
 * share one dialog, which checks the input and then saves through the view model; deleting asks
 * for confirmation first. Both dialogs are coroutines that can outlast the tab, hence the guarded
 * pointers.
 */
#include "admin/screens/users_tab.h"
#include "app/widgets/focus_in_view.h"
#include "app/widgets/shared_press_work.h"
#include "utils/hr_format.h"

#include "admin/utils/admin_rules.h"
#include "admin/vm/users_vm.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/list_load_failure.h"
#include "core/api/state/list_shows.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/help_action_button.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_dropdown.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_icon_box.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_progress_indeterminate.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/tesmor_screen_shell.h"
#include "app/widgets/tesmor_small_panels.h"
#include "app/widgets/width_switch.h"
#include "utils/coro_utils.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QStackedLayout>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Chooses by the stored role code, not by the label on screen, so a change of wording does not
// affect it. The admin colour is the same in both themes; a code not named here, an empty one
// included, gets the faded text colour.
QColor roleColour(const QWidget *w, const QString &role)
{
    const auto &s = TesmorMaterialTheme::scheme(TesmorTokens::isDark(w));
    if (role == QLatin1String("admin"))
        return QColor(0xFF, 0xB3, 0x00);
    if (role == QLatin1String("manager"))
        return s.secondary;
    QColor c = TesmorTokens::text(w);
    c.setAlpha(170);
    return c;
}

} // namespace

// Widgets come first, then the hook to the view model, then a first rebuild() and last the start.
// rebuild() uses the pages, slot, note and table without null checks, so it must not be able to
// run any earlier.
UsersTab::UsersTab(UserService &service, Preferences &prefs, UserActivityLogger &logger, QWidget *parent)
    : QWidget(parent), m_vm(new UsersVM(service, prefs, &logger, &m_snacks, this))
{
    setObjectName(QStringLiteral("UsersTab"));
    // The handlers of the field and the buttons go through this guarded pointer, which is null
    // once the tab is destroyed.
    QPointer<UsersTab> self(this);

    // ---- Header.
    m_search = admin_ui::searchField(QStringLiteral("Pretraži korisnike"), [self](const QString &t) {
        if (self)
            self->m_vm->setSearchText(t);
    }, &m_clear);
    m_search->setObjectName(QStringLiteral("usersSearch"));
    m_search->setObjectName(QStringLiteral("usersSearch"));
    // Stays in the header grid for good, while rebuild() replaces the pill inside it with new
    // figures.
    m_pillSlot = new QWidget;
    auto *ps = new QVBoxLayout(m_pillSlot);
    ps->setContentsMargins(0, 0, 0, 0);
    // No user is passed along, which is what makes the shared dialog add an account instead of
    // editing one.
    auto *add = new NeuPrimaryButton({.label = QStringLiteral("Dodaj korisnika"), .onPressed = [self] {
                                          if (self)
                                              tesmor::fireAndForget(self->showUserDialog(std::nullopt), "users add");
                                      },
                                      .icon = QStringLiteral("person_add")});
    add->setObjectName(QStringLiteral("usersAdd"));
    auto *help = new HelpActionButton(QStringLiteral("Upravljač korisnicima"), QStringLiteral("Upravljač korisnicima"), true);

    auto *headerHost = new QWidget;
    auto *hg = new QGridLayout(headerHost);
    hg->setContentsMargins(0, 0, 0, 0);
    hg->setHorizontalSpacing(12);
    hg->setVerticalSpacing(10);
    auto *buttons = new QWidget;
    auto *bl = new QHBoxLayout(buttons);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(10);
    bl->addStretch(1);
    bl->addWidget(add);
    bl->addWidget(help);
    auto *sw = new WidthSwitch(980, [hg, search = m_search, pill = m_pillSlot, buttons](bool wide) {
        // Takes the widgets out of the grid only; they keep their parent and contents and are
        // placed again below, in one row when wide and in three rows when narrow.
        for (QWidget *w : {static_cast<QWidget *>(search), pill, buttons})
            hg->removeWidget(w);
        if (wide) {
            search->setFixedWidth(360);
            hg->addWidget(search, 0, 0, Qt::AlignBottom);
            hg->addWidget(pill, 0, 1, Qt::AlignBottom);
            hg->addWidget(buttons, 0, 2, Qt::AlignBottom);
            hg->setColumnStretch(1, 1);
        } else {
            // Undoes both limits that setFixedWidth() set in the wide branch, so the search can
            // fill its row.
            search->setMinimumWidth(0);
            search->setMaximumWidth(QWIDGETSIZE_MAX);
            hg->addWidget(search, 0, 0, 1, 3);
            hg->addWidget(pill, 1, 0, 1, 3);
            hg->addWidget(buttons, 2, 0, 1, 3);
            // A column stretch stays in the grid until it is changed, so the one from the wide
            // branch is taken back here. Each widget now spans the three columns, and none of them
            // needs to be favoured.
            hg->setColumnStretch(1, 0);
        }
    });
    auto *swl = new QVBoxLayout(sw);
    swl->setContentsMargins(0, 0, 0, 0);
    swl->addWidget(headerHost);

    // ---- Table card.
    m_model = new QStandardItemModel(this);
    m_table = admin_ui::plainTable(m_model);
    m_table->setObjectName(QStringLiteral("usersTable"));
    auto *listHost = new QWidget;
    m_list = new QStackedLayout(listHost);
    // The order gives the indices used in rebuild(): 0 loading, 1 note, 2 table. The failure panel
    // is reached by pointer instead.
    m_list->addWidget(admin_ui::loadingPanel());
    m_note = admin_ui::centredNote(QString());
    m_list->addWidget(m_note);
    m_list->addWidget(m_table);
    m_failure = new ListLoadFailure([this] { tesmor::fireAndForget(m_vm->fetch(), "users: again"); });
    m_list->addWidget(m_failure);

    // Kept in a member because the page to show changes: rebuild() turns to the header and table
    // once the preferences are loaded.
    m_pages = admin_ui::headedPages(this, sw, dsCard(listHost));

    admin_ui::rebuildLater(this, m_vm, [this] { rebuild(); });
    rebuild();
    tesmor::fireAndForget(m_vm->start(), "users start");
}

// As a child object the view model is deleted by the QWidget base, after the members of this class
// are gone. It was given the address of m_snacks, so dispose() is called while that still exists.
UsersTab::~UsersTab() { m_vm->dispose(); }

// Updates the header first and then turns the list to the first state that fits: loading, failed,
// nothing to show, or rows. Each of the first three returns, so the table is filled only when
// there are rows to show.
void UsersTab::rebuild()
{
    // Page 0 stays up until the preferences are loaded. The rest of the method runs all the same,
    // so page 1 is ready when it is turned to.
    m_pages->setCurrentIndex(m_vm->prefsLoaded() ? 1 : 0);
    m_clear->setVisible(!m_vm->query().isEmpty());
    const QList<User> shown = m_vm->filteredUsers();
    // Counts only of what was loaded: beside a failure they would read as
    // an empty list's.
    const bool loaded = !m_vm->loading() && !m_vm->loadError();
    // Gives a dash while loading or after a failure. The role in the pill is no count, so it is
    // shown in every state.
    const auto figure = [loaded](qsizetype n) { return loaded ? tesmor::formatIntHr(n) : QStringLiteral("—"); };
    auto *pill = new NeuInfoPillMini(
        QStringLiteral("groups"), {{QStringLiteral("Ukupno"), figure(m_vm->users().size())},
                                   {QStringLiteral("Prikaz"), figure(shown.size())},
                                   {QStringLiteral("Uloga"), m_vm->viewer().role}});
    admin_ui::replaceIn(m_pillSlot, pill);
    if (m_vm->loading()) {
        m_list->setCurrentIndex(0);
        return;
    }
    m_failure->setText(m_vm->loadError().value_or(QString()));
    // The loading case has returned above, hence the false; the error and the emptiness of the
    // filtered list decide.
    if (listShows(false, m_vm->loadError(), shown.isEmpty()) == ListShows::failed) {
        m_list->setCurrentWidget(m_failure);
        return;
    }
    if (shown.isEmpty()) {
        // Without the note the table slides to index 1; inserting the new note there moves it back
        // to 2, the index used at the end of this method.
        delete m_note;
        // An empty account list and a search without hits get different texts: with 12 users and
        // no match, the second is shown.
        m_note = admin_ui::centredNote(m_vm->users().isEmpty() ? QStringLiteral("Nema korisnika u sustavu.")
                                                               : QStringLiteral("Nema rezultata za pretragu."));
        m_list->insertWidget(1, m_note);
        m_note->show();
        m_list->setCurrentIndex(1);
        return;
    }
    fillTable();
    m_list->setCurrentIndex(2);
}

// Rebuilds all rows from the filtered users and gives each its own set of buttons. The rights are
// worked out here, so a change of viewer or role reaches the buttons only through another fill.
void UsersTab::fillTable()
{
    const QList<User> shown = m_vm->filteredUsers();
    // Resets the model, which also makes the view drop the button cells of the old rows. The
    // headings go as well and are set again next.
    m_model->clear();
    m_model->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("Korisničko ime"),
                                        QStringLiteral("Ime i prezime"), QStringLiteral("Uloga"),
                                        QStringLiteral("Kreiran"), QStringLiteral("Akcije")});
    QPointer<UsersTab> self(this);
    for (const User &u : shown) {
        auto *role = new QStandardItem(admin::roleLabel(u.role));
        role->setForeground(roleColour(this, u.role));
        // Keeps the plain role code beside the label, which is display text and may differ from
        // it.
        role->setData(u.role, Qt::UserRole);
        // The items follow the headings. The last one is empty and only provides the cell in
        // column 5 that the buttons are laid over.
        m_model->appendRow({new QStandardItem(QString::number(u.id)), new QStandardItem(u.username),
                            new QStandardItem(u.imePrezime.isEmpty() ? QStringLiteral("Nepoznato") : u.imePrezime),
                            role, new QStandardItem(admin::createdText(u.createdAt)), new QStandardItem});
        auto *cell = new QWidget;
        cell->setObjectName(QStringLiteral("userActions"));
        auto *h = new QHBoxLayout(cell);
        h->setContentsMargins(4, 2, 4, 2);
        h->setSpacing(6);
        const admin::Viewer &v = m_vm->viewer();
        // Editing and deleting are judged separately, so a row may offer editing and still show a
        // lock where the delete button would be.
        if (admin::canEditUser(v, u)) {
            // The handler takes its own copy of the user, because the list this loop runs over is
            // gone by the time the button is pressed.
            auto *edit = new NeuIconBox({.icon = QStringLiteral("edit"), .size = 32, .iconSize = 17, .corner = 10,
                                         .onTap = [self, u] {
                                             if (self)
                                                 tesmor::fireAndForget(self->showUserDialog(u), "users edit");
                                         },
                                         .tooltip = QStringLiteral("Uredi korisnika")});
            edit->setObjectName(QStringLiteral("userEdit"));
            h->addWidget(edit);
        }
        if (admin::canDeleteUser(v, u)) {
            auto *del = new NeuIconBox({.icon = QStringLiteral("delete"), .size = 32, .iconSize = 17, .corner = 10,
                                        .iconColor = TesmorTokens::iconDanger(this),
                                        .onTap = [self, u] {
                                            if (self)
                                                tesmor::fireAndForget(self->confirmDelete(u), "users delete");
                                        },
                                        .tooltip = QStringLiteral("Obriši korisnika")});
            del->setObjectName(QStringLiteral("userDelete"));
            // A render during the deletion makes the row anew: its button
            // stays inert while the deletion runs.
            joinPressWork(del, QStringLiteral("users: delete %1").arg(u.id));
            h->addWidget(del);
        } else {
            // The lock has no handler. It fills the place of the delete button, and its tooltip
            // comes from the rules for this viewer and user.
            auto *lock = new NeuIconBox({.icon = QStringLiteral("lock"), .size = 32, .iconSize = 17, .corner = 10,
                                         .tooltip = admin::userLockTooltip(v, u)});
            lock->setObjectName(QStringLiteral("userLock"));
            h->addWidget(lock);
        }
        h->addStretch(1);
        // Possible only after appendRow(), since the index must exist: for the third row the count
        // is 3 and the index is row 2, column 5. The view takes ownership of the cell.
        m_table->setIndexWidget(m_model->index(m_model->rowCount() - 1, 5), cell);
    }
    m_table->resizeColumnsToContents();
    // A lower bound for the button column: a measured width of 78 becomes 100, while 120 stays as
    // it is.
    m_table->setColumnWidth(5, std::max(m_table->columnWidth(5), 100));
}

// Without a user the dialog adds an account, with one it edits that account. The user is taken by
// value because the coroutine is suspended while the dialog is open, and a fill in the meantime
// replaces the rows it came from.
QCoro::Task<void> UsersTab::showUserDialog(std::optional<User> user)
{
    QPointer<UsersTab> self(this);
    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    namespace typed = tesmor::limits::users;
    auto *username = new NeuField(
        {.label = QStringLiteral("Korisničko ime"), .icon = QStringLiteral("person"), .limit = &typed::username});
    username->setObjectName(QStringLiteral("dialogUsername"));
    auto *name = new NeuField(
        {.label = QStringLiteral("Ime i prezime"), .icon = QStringLiteral("badge"), .limit = &typed::imePrezime});
    name->setObjectName(QStringLiteral("dialogName"));
    // A field of the same kind as the two above it: as wide, and labelled.
    // The eye shows the characters while the user checks what was typed.
    auto *eye = new NeuIconAction(QStringLiteral("visibility_off"), QStringLiteral("Prikaži lozinku"), {}, 30);
    // When editing, the label marks the password as optional, and the field starts out empty: only
    // the username and the name are filled in below.
    auto *password = new NeuField({.label = user ? QStringLiteral("Nova lozinka (neobavezno)") : QStringLiteral("Lozinka"),
                                   .icon = QStringLiteral("lock"),
                                   .suffix = eye,
                                   .limit = &typed::password});
    password->setObjectName(QStringLiteral("dialogPassword"));
    password->lineEdit()->setEchoMode(QLineEdit::Password);
    eye->setObjectName(QStringLiteral("dialogPasswordEye"));
    // The echo mode of the field is the only state, read before it is flipped. The icon shows the
    // new state and the tooltip names the next step: once the text is visible, the tooltip offers
    // to hide it.
    eye->setOnTap([eye, edit = password->lineEdit()] {
        const bool hidden = edit->echoMode() == QLineEdit::Password;
        edit->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
        eye->setIcon(hidden ? QStringLiteral("visibility") : QStringLiteral("visibility_off"));
        eye->setToolTip(hidden ? QStringLiteral("Sakrij lozinku") : QStringLiteral("Prikaži lozinku"));
    });
    auto *roleBox = new NeuDropdown(QStringLiteral("admin_panel_settings"));
    roleBox->setObjectName(QStringLiteral("dialogRole"));
    // A new account starts with the role "user", an edited one with the role it has.
    QString chosen = user ? user->role : QStringLiteral("user");
    QList<std::pair<QString, QString>> entries;
    // The choices depend on the viewer's role as well as on the role now selected. The pair is
    // label first, value second, as setEntries() expects.
    for (const admin::RoleChoice &c : admin::roleChoices(m_vm->viewer().role, chosen))
        entries.append({c.label, c.value});
    roleBox->setEntries(entries, chosen, QStringLiteral("admin_panel_settings"));
    // Shared between the dropdown's handler, which writes it, and the store step, which reads it.
    // It starts with the preselected role, so saving works even if the dropdown is never opened.
    auto chosenRole = std::make_shared<QString>(chosen);
    roleBox->setHandler([chosenRole](const QString &value) {
        *chosenRole = value.isEmpty() ? QStringLiteral("user") : value;
    });
    if (user) {
        username->setText(user->username);
        name->setText(user->imePrezime);
    }
    v->addWidget(username);
    v->addWidget(name);
    v->addWidget(password);
    v->addWidget(new DsText(QStringLiteral("Uloga"), 13, 600, [](const QWidget *w) { return TesmorTokens::textMuted(w); }));
    v->addWidget(roleBox);
    // The fields belong to the dialog's body and may be destroyed with it, so the store step holds
    // guarded pointers and checks them before reading.
    QPointer<NeuField> u(username), n(name);
    QPointer<NeuField> p(password);
    // The dialog stays open with what was typed until the user is stored.
    auto store = [self, user, u, n, p, chosenRole]() -> QCoro::Task<std::optional<QString>> {
        // The result tells the dialog how it went: no value means stored, a text is the reason for
        // refusal. The empty text here covers a tab or field that has gone, when there is nothing
        // left to save from.
        if (!self || !u || !n || !p)
            co_return QString();
        // The checks run from near to far: the fields' own limits, then the rules for a draft, and
        // only then the save. The first refusal ends the attempt.
        if (auto refusal = NeuField::refusalOf({u.data(), n.data(), p.data()}))
            co_return refusal;
        admin::UserDraft draft;
        // The id is set only when editing, and it is what links the draft to the existing account.
        if (user)
            draft.id = user->id;
        draft.username = u->text();
        draft.imePrezime = n->text();
        draft.password = p->text();
        draft.role = *chosenRole;
        // A password problem points at the password field; every other one points at the username,
        // whichever field it names.
        if (const tesmor::FieldRefusal problem = admin::draftProblem(draft); !problem.text.isEmpty()) {
            pointAtField(problem.field == QStringLiteral("password") ? p.data() : u.data());
            co_return problem.text;
        }
        QCoro::Task<std::optional<tesmor::FieldRefusal>> saving = self->m_vm->save(draft);
        const std::optional<tesmor::FieldRefusal> refused = co_await saving;
        // The dialog may have been closed during the wait. From here on the tab is not used, and
        // the username field is checked again before it is pointed at.
        if (!refused)
            co_return std::nullopt;
        // A name another user holds is put right where it was typed.
        if (refused->field == QStringLiteral("username") && u)
            pointAtField(u.data());
        co_return refused->text;
    };
    // Waiting here keeps this coroutine's locals alive while the dialog is open. Nothing follows
    // the wait, so the tab need not be checked afterwards.
    co_await admin_ui::showFormDialog(
        this, user ? QStringLiteral("Uredi korisnika") : QStringLiteral("Dodaj korisnika"),
        user ? QStringLiteral("edit") : QStringLiteral("person_add"), body,
        user ? QStringLiteral("Spremi") : QStringLiteral("Dodaj"), user ? QStringLiteral("save") : QStringLiteral("add"),
        store);
}

// Takes the user by value for the same reason as the other dialog: the question names, and the
// removal gets, the user of the pressed row, even if the table is filled anew meanwhile.
QCoro::Task<void> UsersTab::confirmDelete(User user)
{
    QPointer<UsersTab> self(this);
    const std::optional<bool> yes = co_await TesmorNeuConfirmDialog::show(
        this, QStringLiteral("Brisanje korisnika"),
        QStringLiteral("Želite li obrisati korisnika \"") + user.username + QStringLiteral("\"?"));
    // The tab is checked first, because m_vm is read through it and it may have gone while the
    // question was open. Only a clear yes deletes: a missing answer compares unequal to true, just
    // as false does.
    if (self && yes == std::optional<bool>(true))
        co_await m_vm->remove(user);
}
