#pragma once
#include <QApplication>

// Installs one `Filter` (a QObject made with its parent, whose eventFilter
// holds an application-wide rule) on the application, once: a second call
// does nothing, and nothing is installed before the application exists.
template <typename Filter> void installAppFilterOnce()
{
    static Filter *filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new Filter(qApp);
    qApp->installEventFilter(filter);
}
