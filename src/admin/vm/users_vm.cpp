/*
 * Keeps the list of users for an administration screen and carries out changes to it. start()
 * reads who is signed in and then fetches; save() and remove() go through the user service, write
 * an audit entry if there is a logger, and fetch again, so the list comes from the server rather
 * than from local edits. Loads run through m_loads and changes through m_changes, which keeps a
 * fetch inside a change apart from the change itself. A change can outlast the object, so its code
 * tests a QPointer after a suspension before touching members. remove() relies on the viewer that
 * start() reads.
 */
#include "admin/vm/users_vm.h"

#include "admin/vm/admin_ui.h"
#include "core/preferences.h"
#include "db/user_activity_logger.h"
#include "db/user_service.h"
#include "utils/coro_utils.h"
#include "utils/text_utils.h"

#include <QPointer>

namespace {
const QString kUsersModule = QStringLiteral("Korisnici");
const QString kUserDocType = QStringLiteral("user");
} // namespace

UsersVM::UsersVM(UserService &service, Preferences &prefs, UserActivityLogger *logger, AdminUi *ui, QObject *parent)
    : SafeChangeNotifier(parent), m_service(service), m_prefs(prefs), m_logger(logger), m_ui(ui)
{
}

void UsersVM::snack(const QString &message, bool error)
{
    if (m_ui && !isDisposed())
        m_ui->showSnack(message, error);
}

QCoro::Task<void> UsersVM::start()
{
    // A missing role counts as "user". Role and id are set before the notification goes out,
    // because a listener may read viewer() as soon as prefsLoaded() is true.
    m_viewer.role = m_prefs.getString(QStringLiteral("role")).value_or(QStringLiteral("user"));
    m_viewer.id = m_prefs.getInt(QStringLiteral("user_id"));
    m_prefsLoaded = true;
    safeNotify();
    // Not awaited, so the first fetch does not wait for the access entry to be written.
    if (m_logger)
        tesmor::fireAndForget(m_logger->access(QStringLiteral("Upravljač korisnicima"),
                                               QStringLiteral("Otvoren ekran Upravljač korisnicima")),
                              "UsersVM access");
    co_await fetch();
}

// Texts are compared after admin::userQuery, so input that yields the same query causes no
// notification. Nothing is fetched here: filteredUsers() applies the query whenever it is read.
void UsersVM::setSearchText(const QString &text)
{
    const QString q = admin::userQuery(text);
    if (q == m_query)
        return;
    m_query = q;
    safeNotify();
}

QCoro::Task<void> UsersVM::fetch()
{
    if (isDisposed())
        co_return;
    // The captures of a coroutine lambda live in the closure, not in the coroutine, so the closure
    // must outlive the run. As a local of fetch() it lasts until op has finished.
    auto load = [this](VmOperations::Current current) -> QCoro::Task<void> {
        QList<User> users = co_await m_service.fetchUsers();
        // A result that is no longer current is dropped and m_users stays as it was.
        if (current())
            m_users = std::move(users);
    };
    // m_settled stays true once a load has ended. Until then loading() is true even if no load has
    // begun, so the initial empty list does not pass for a result.
    QCoro::Task<void> op = m_loads.runLoad(
        0, QStringLiteral("Greška pri dohvaćanju korisnika: "), load,
        {.onFailure = [this] { snack(m_loads.error().value_or(QString()), true); }, .atEnd = [this] { m_settled = true; }});
    co_await op;
}

QCoro::Task<std::optional<tesmor::FieldRefusal>> UsersVM::save(admin::UserDraft draft)
{
    using Refused = std::optional<tesmor::FieldRefusal>;
    const QString refusal = admin::draftRefusal(draft);
    if (!refusal.isEmpty()) {
        snack(refusal, true);
        co_return Refused(tesmor::FieldRefusal{refusal, {}});
    }
    QPointer<UsersVM> self(this);
    // body reports failure by throwing, so the kind of name conflict travels beside it in these
    // shared values. They stay readable after the view model is gone.
    auto deleted = std::make_shared<std::optional<qint64>>();
    auto taken = std::make_shared<bool>(false);
    auto body = [this, self, draft, deleted, taken]() -> QCoro::Task<void> {
        const QString username = tesmor::trim(draft.username);
        const QString name = tesmor::trim(draft.imePrezime);
        const QString password = tesmor::trim(draft.password);
        const QString details = admin::userAuditDetails(draft);
        if (draft.id) {
            try {
                // The name comes before the password here, while addUser below takes the password
                // before the name. Both are strings, so a swap would still compile.
                co_await m_service.updateUser(*draft.id, username, name, password, draft.role);
            } catch (const UserNameTakenException &) {
                *taken = true;
                throw;
            }
            if (!self)
                co_return;
            if (m_logger)
                co_await m_logger->update(kUsersModule, QStringLiteral("Ažuriran korisnik"), details, kUserDocType);
        } else {
            try {
                co_await m_service.addUser(username, password, name, draft.role);
            } catch (const DeletedUserNameException &e) {
                *deleted = e.deletedUserId();
                // Leaves *taken false: if the restore is declined, the refusal carries the message
                // but does not point at "username".
                throw;
            } catch (const UserNameTakenException &) {
                *taken = true;
                throw;
            }
            if (!self)
                co_return;
            if (m_logger)
                co_await m_logger->create(kUsersModule, QStringLiteral("Dodan novi korisnik"), details, kUserDocType);
        }
        if (self)
            co_await fetch();
    };
    const std::optional<QString> failure = co_await m_changes.attempt(QStringLiteral("Greška: "), body);
    // Uses locals of this coroutine and no member, so it can still build the answer after the view
    // model has been destroyed.
    const auto refused = [&failure, &taken]() -> Refused {
        if (!failure)
            return std::nullopt;
        return tesmor::FieldRefusal{*failure, *taken ? QStringLiteral("username") : QString()};
    };
    if (!self)
        co_return refused();
    if (failure && *deleted && m_ui) {
        // The name belongs to a user deleted earlier, whom the list does not
        // show: the screen offers to bring that user back.
        QCoro::Task<bool> asking = m_ui->askRestoreDeletedUser(tesmor::trim(draft.username));
        const bool restore = co_await asking;
        if (!self)
            co_return refused();
        if (restore) {
            // A second change, begun after the first has ended. restoreDeleted shows its own
            // message, so both returns below skip the snack for the original failure.
            QCoro::Task<std::optional<QString>> restoring = restoreDeleted(**deleted, draft);
            const std::optional<QString> restoreFailure = co_await restoring;
            if (!restoreFailure)
                co_return std::nullopt;
            co_return Refused(tesmor::FieldRefusal{*restoreFailure, {}});
        }
    }
    if (failure)
        snack(*failure, true);
    co_return refused();
}

// The id alone picks the account to restore; the draft supplies the new name, password and role,
// and its username is not sent to the service.
QCoro::Task<std::optional<QString>> UsersVM::restoreDeleted(qint64 id, admin::UserDraft draft)
{
    QPointer<UsersVM> self(this);
    auto body = [this, self, id, draft]() -> QCoro::Task<void> {
        const QString name = tesmor::trim(draft.imePrezime);
        co_await m_service.restoreUser(id, name, tesmor::trim(draft.password), draft.role);
        if (!self)
            co_return;
        if (m_logger)
            co_await m_logger->update(kUsersModule, QStringLiteral("Vraćen obrisani korisnik"),
                                      admin::userAuditDetails(draft), kUserDocType);
        if (self)
            co_await fetch();
    };
    const std::optional<QString> failure = co_await m_changes.attempt(QStringLiteral("Greška: "), body);
    if (!self)
        co_return failure;
    if (failure)
        snack(*failure, true);
    else
        snack(QStringLiteral("Korisnik \"") + tesmor::trim(draft.username) + QStringLiteral("\" je vraćen."), false);
    co_return failure;
}

// A viewer without the right gets a silent return and nothing is sent. The user is taken by value
// because a fetch may replace m_users while the deletion is still awaited.
QCoro::Task<void> UsersVM::remove(User user)
{
    if (!admin::canDeleteUser(m_viewer, user))
        co_return;
    QPointer<UsersVM> self(this);
    auto body = [this, self, user]() -> QCoro::Task<void> {
        co_await m_service.deleteUser(user.id);
        if (!self)
            co_return;
        if (m_logger) {
            const QString details = QStringLiteral("ID: ") + QString::number(user.id)
                + QStringLiteral(", Korisničko ime: ") + user.username + QStringLiteral(", Ime i prezime: ")
                + user.imePrezime + QStringLiteral(", Uloga: ") + user.role;
            co_await m_logger->delete_(kUsersModule, QStringLiteral("Obrisan korisnik"), details, kUserDocType);
        }
        if (self)
            co_await fetch();
    };
    const std::optional<QString> failure = co_await m_changes.attempt(QStringLiteral("Greška: "), body);
    if (self && failure)
        snack(*failure, true);
}
