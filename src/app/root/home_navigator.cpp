/*
 * Finds the navigator by casting the screen's top-level window.
 */
#include "app/root/home_navigator.h"

#include <QWidget>

HomeNavigator *HomeNavigator::of(const QWidget *screen)
{
    return screen ? dynamic_cast<HomeNavigator *>(screen->window()) : nullptr;
}
