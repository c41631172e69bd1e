#include "core/imports/readable_files.h"

namespace imports {

const QStringList &readableEndings()
{
    static const QStringList endings{QStringLiteral(".csv"), QStringLiteral(".txt"), QStringLiteral(".xlsx"),
                                     QStringLiteral(".xls")};
    return endings;
}

QString chooserFilter(const QString &label)
{
    QStringList patterns;
    for (const QString &ending : readableEndings())
        patterns << QLatin1Char('*') + ending;
    return label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

} // namespace imports
