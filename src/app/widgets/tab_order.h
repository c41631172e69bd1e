#pragma once
class QWidget;

// Moves `w` in its window's Tab order to come right after `after`. A widget
// made while its window is shown joins the order at the window's end, after
// every other control, so Tab would reach it last or not where it stands; a
// rebuilt or replaced control is put back in place with this. The order is
// edited whatever focus either takes now (an inactive control takes none, and
// Qt orders only widgets that do).
void placeInTabOrderAfter(QWidget *after, QWidget *w);
