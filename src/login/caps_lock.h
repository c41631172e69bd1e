#pragma once

// Whether the keyboard's Caps Lock is on. Read from the X11 keyboard
// indicators where the program runs on X11; elsewhere there is no reading
// and the answer is false, so no hint is shown.
bool capsLockOn();
