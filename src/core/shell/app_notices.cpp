/*
 * Hands out a callback whose QPointer turns null once the notices object is destroyed.
 */
#include "core/shell/app_notices.h"

#include <QPointer>

AppNotices::Say AppNotices::sayer()
{
    return [self = QPointer<AppNotices>(this)](QString text, bool isError, int milliseconds) {
        if (self)
            self->say(text, isError, milliseconds);
    };
}
