/*
 * Names the operating system from Qt's kernel type; kernels without a case keep their own name,
 * and an empty one becomes "linux".
 */
#include "utils/platform_name.h"

#include <QSysInfo>

namespace tesmor {

QString platformName()
{
    const QString kernel = QSysInfo::kernelType();
    if (kernel == QLatin1String("winnt"))
        return QStringLiteral("windows");
    if (kernel == QLatin1String("darwin"))
        return QStringLiteral("macos");
    return kernel.isEmpty() ? QStringLiteral("linux") : kernel;
}

} // namespace tesmor
