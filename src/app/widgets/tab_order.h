#pragma once
#include <QList>

class QWidget;

// Moves `w` in its window's Tab order to come right after `after`. A widget
// made while its window is shown joins the order at the window's end, after
// every other control, so Tab would reach it last or not where it stands; a
// rebuilt or replaced control is put back in place with this. The order is
// edited whatever focus either takes now (an inactive control takes none, and
// Qt orders only widgets that do).
void placeInTabOrderAfter(QWidget *after, QWidget *w);


// The controls of `root` that Tab reaches, in the order its layouts place
// them (a column's rows top to bottom, a row's cells left to right, the left
// column before the right): the visual order, whatever order they were made
// in (a button rebuilt after the form, a table shown with its first row).
QList<QWidget *> layoutTabOrder(QWidget *root);
// Puts the Tab order of `root`'s controls in that order; answers whether it
// changed anything (nothing when it already held).
bool orderTabsByLayout(QWidget *root);
