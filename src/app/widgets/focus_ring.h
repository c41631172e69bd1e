#pragma once
class QWidget;

// Shows the keyboard's place, in both themes, on every control: the control
// that has the focus and that Tab reaches carries a ring in the accent
// colour, drawn above it (and above whatever its children paint), round the
// face of a soft-shadow surface. A frame whose editor inside takes the focus
// (a text field's rounded box) carries the ring for it. Scroll areas leave
// the Tab order: a stop that only holds other stops shows nothing to act on,
// and the focus that enters their page scrolls it (followFocusInScrollAreas).
// Installed once for the application; calling it again does nothing.
void showKeyboardFocus();

// The keyboard rules of the application in one call: the ring, Enter on a
// focused toolkit button pressing it as Space does, the focused control
// kept in sight, and its place kept when what held it goes (focus_keeper.h).
void installKeyboardFocusRules();

// `frame` carries the ring when a control inside it has the focus.
void ringsFocusInside(QWidget *frame);
// Whether `w` is such a frame (the parts of a text field's well are the
// field's, reached through its editor).
bool ringsFocusInsideOf(const QWidget *w);
// `w` shows its focus itself (a list that rings the card it is on).
void drawsOwnFocus(QWidget *w);

// The control the ring is drawn round now (tests), or nullptr.
QWidget *focusRingTarget();
