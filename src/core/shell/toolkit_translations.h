#pragma once
#include <QLocale>

class QCoreApplication;

namespace tesmor::shell {

// Loads the toolkit's own texts (its file chooser, print dialog, standard
// buttons and context menus) in `locale`'s language from the catalogues the
// system installs beside the toolkit, and installs them in `app`. False
// when no catalogue of that language is installed: those texts then stay
// as the toolkit writes them.
bool installToolkitTranslations(QCoreApplication &app, const QLocale &locale);

} // namespace tesmor::shell
