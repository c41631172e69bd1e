/*
 * Loads the toolkit's translation catalogue for a locale and installs it in the application.
 */
#include "core/shell/toolkit_translations.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QTranslator>

namespace tesmor::shell {

// The translator is a child of `app` because installing it does not transfer ownership, and it
// must outlive this call. One that loaded nothing is deleted at once instead of staying until the
// application ends.
bool installToolkitTranslations(QCoreApplication &app, const QLocale &locale)
{
    // "qt" is the catalogue that gathers the toolkit's modules ("qtbase", ...).
    auto *translator = new QTranslator(&app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"), folder)) {
        qDebug().noquote() << "No toolkit translations for" << locale.name() << "in" << folder;
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace tesmor::shell
