#pragma once
#include <Qt>

// Keeps the keyboard's place in sight: a widget that gets the focus by a key
// (Tab, Shift+Tab, an Enter that moves on, a screen that focuses its first
// field) is scrolled into view in every scroll area around it, innermost
// first, and brought back when content laid out anew above it moves it away
// (until the user scrolls with the wheel or clicks). A click gives the focus
// to what the user sees, so the view stays.
// Installed once for the application; calling it again does nothing.
void followFocusInScrollAreas();

class QWidget;
// Points the user at the field a form's refusal names ("Unesite
// dobavljača.", "Naziv je predug"): the field (its editor, where it hands
// the focus on) takes the focus and is scrolled into view in every scroll
// area around it, innermost first, whether or not the rule above is
// installed. Every form's refusal of a field goes through it.
void pointAtField(QWidget *field);
// `unit` (a control with the label above it) comes into view whole when a
// control inside it takes the focus, so the label is never left under the
// edge of the view.
void showWholeWithFocus(QWidget *unit);
// `frame` (the box round a text field's editor, which carries its ring) comes
// into view whole when the editor takes the focus, not only the caret's line.
void showFrameWithFocus(QWidget *frame);
// Gives `w` the focus only to hold the keyboard while it waits to go back to
// a control inert while its work runs (or rebuilt by a reload): the view
// stays where it is, for that control, not this stop, is where the user reads
// (a refusal shown above it stays in sight).
void holdFocusWithoutScrolling(QWidget *w, Qt::FocusReason reason);
// Brings the control that has the focus into view as a key would (one held
// by holdFocusWithoutScrolling that the keyboard stays on after all).
void bringFocusIntoView(QWidget *w);
