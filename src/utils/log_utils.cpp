/*
 * Logs the exception being handled by rethrowing it, so that its type decides which text is
 * written.
 */
#include "utils/log_utils.h"

#include <QDebug>
#include <QString>
#include <exception>

namespace tesmor {

void logCaught(const char *where) noexcept
{
    QString what;
    try {
        const std::exception_ptr current = std::current_exception();
        // Outside a catch block there is no current exception, and rethrowing a null pointer is
        // undefined.
        if (!current)
            return;
        std::rethrow_exception(current);
    } catch (const std::exception &e) {
        what = QString::fromUtf8(e.what());
    } catch (...) {
        what = QStringLiteral("unknown exception");
    }
    try {
        qWarning().noquote() << QString::fromUtf8(where) + QStringLiteral(": ") + what;
    } catch (...) {
        // Nothing left to tell it to.
    }
}

} // namespace tesmor
