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
// column before the right; widgets placed by hand, outside a layout, by
// where they stand): the visual order, whatever order they were made in (a
// button rebuilt after the form, a table shown with its first row).
QList<QWidget *> layoutTabOrder(QWidget *root);
// Puts the Tab order of `root`'s controls in that order, starting where
// `root` stands in its window's order; answers whether it changed anything
// (nothing when it already held).
bool orderTabsByLayout(QWidget *root);

// Tab and Shift+Tab follow what is laid out: before the keyboard moves on in
// a window, every part of it marked with orderTabsOnTab (the pages of a page
// stack) is put in its layouts' order (orderTabsByLayout), so a control made
// after its page (a rebuilt row, a chip shown once an answer came, a button
// made when a form became valid) is reached where it stands on screen.
// Installed by the first mark; calling it again does nothing.
void tabFollowsLayout();
// Marks `root` as such a part.
void orderTabsOnTab(QWidget *root);
