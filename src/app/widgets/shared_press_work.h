#pragma once
#include <QList>

class QWidget;

// Two or more controls for one action (a save button and its floating twin,
// an app-bar action and the button in the page): they share the first one's
// work group, so a press of any keeps all of them inert until the work it
// started has ended, and no second control starts the same work meanwhile.
// Each control must be a pressable (TesmorPressable or NeuTapSurface); a
// control rebuilt later joins again. Returns false (and changes nothing) when
// one is not.
bool sharePressWork(const QList<QWidget *> &controls);

// A control made anew for the same thing by a later render (a card's delete
// button, its menu button) joins the work group of the one it replaces, so
// the work that one's press started keeps the new one inert too. `key` names
// the thing and the action ("users: delete 17"); the control that first
// gives a key brings its own group. Returns false when `control` is no
// pressable.
bool joinPressWork(QWidget *control, const QString &key);
