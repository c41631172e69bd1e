#pragma once
#include <QString>

// What the administration's view models ask of their screen: a snack bar
// (an error one, or the plain info one the screens show for every other
// message, failures of changes included).
class AdminUi
{
public:
    virtual ~AdminUi() = default;
    virtual void showSnack(const QString &message, bool error) = 0;
};
