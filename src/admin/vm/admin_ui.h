#pragma once
#include <QCoro/QCoroTask>
#include <QString>

// What the administration's view models ask of their screen: a snack bar
// (an error one, or the plain info one the screens show for every other
// message, failures of changes included), and whether a deleted user whose
// name a new user would take is to be brought back (no by default).
class AdminUi
{
public:
    virtual ~AdminUi() = default;
    virtual void showSnack(const QString &message, bool error) = 0;
    virtual QCoro::Task<bool> askRestoreDeletedUser(QString username)
    {
        Q_UNUSED(username);
        co_return false;
    }
};
