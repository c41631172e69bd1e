/*
 * Completes a set of services for a screen: a chooser or opener the caller has already set is
 * kept, and only gaps are filled.
 */
#include "povrat_robe/widgets/povrat_platform.h"
#include "app/widgets/file_chooser.h"
#include "core/files/desktop_opener.h"


namespace povrat_robe {

PovratServices withPlatformDefaults(PovratServices services, QWidget *parent)
{
    if (!services.chooser)
        services.chooser = tesmor::chooser::folderChooser(parent, QStringLiteral("povrat_pdf_folder"));
    services.opener = givenOrDesktop(std::move(services.opener));
    return services;
}

} // namespace povrat_robe
