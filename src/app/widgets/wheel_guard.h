#pragma once

// The mouse wheel scrolls the page under a control that does not hold the
// keyboard: over a drop-down, a number box or a slider it changes the value
// only once the user has put the focus there (a click, Tab), never while the
// page is being scrolled past it. One rule for the application: such a
// control takes no focus from the wheel, and a wheel over one without the
// focus goes to what is around it (the scroll area). Scroll bars keep the
// wheel. Installed once; calling it again does nothing.
void wheelOnlyForFocusedControls();

class QWidget;
// The control of a kind the rule guards that `w` is or lies in (a drop-down,
// a number or date box, a slider), or null.
QWidget *wheelGuardedControl(QWidget *w);
