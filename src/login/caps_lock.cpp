#include "login/caps_lock.h"

#include <QGuiApplication>

#ifdef TESMOR_HAVE_X11
#include <X11/XKBlib.h> // last: X11 defines macros that clash with Qt names
#endif

bool capsLockOn()
{
#ifdef TESMOR_HAVE_X11
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display *display = x11 ? x11->display() : nullptr;
    if (!display)
        return false;
    unsigned int state = 0;
    if (XkbGetIndicatorState(display, XkbUseCoreKbd, &state) != Success)
        return false;
    return state & 1u; // Caps Lock is the first indicator
#else
    return false;
#endif
}
