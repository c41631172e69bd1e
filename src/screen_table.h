#pragma once
#include <QList>
#include <QString>
#include <functional>

class AppServices;
class QWidget;

// The one place where a rail key becomes its screen: one row per screen key
// of the rail, each with a small factory that builds the screen with the
// APIs and services it takes, from the registry. A feature that is not part
// of the program yet gets a row whose factory makes a FeaturePlaceholderScreen
// with the entry's title, until its own screen lands.
struct ScreenRow
{
    QString key;
    std::function<QWidget *(AppServices &services)> make;
    // For a screen that sends the user to another rail entry (the versions'
    // "Natrag"): built with the main screen's way of selecting one instead.
    std::function<QWidget *(AppServices &services, const std::function<void(const QString &key)> &selectRail)>
        makeWithRail = {};
};

// Every row, in the rail's order.
const QList<ScreenRow> &screenTable();

// The screen of a resolved rail key (rail::resolveScreenKey); an unknown key
// gives the daily takings, as the rail resolves it.
// `selectRail` selects a rail entry of the main screen (none: such screens
// get no way back).
QWidget *makeScreen(const QString &key, AppServices &services,
                    const std::function<void(const QString &key)> &selectRail = {});
