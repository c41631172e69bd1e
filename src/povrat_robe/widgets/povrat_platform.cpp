#include "povrat_robe/widgets/povrat_platform.h"
#include "app/widgets/file_chooser.h"


namespace povrat_robe {

PovratServices withPlatformDefaults(PovratServices services, QWidget *parent)
{
    if (!services.chooser)
        services.chooser = tesmor::chooser::folderChooser(parent, QStringLiteral("povrat_pdf_folder"));
    if (!services.opener)
        services.opener = openWithDefaultApp;
    return services;
}

} // namespace povrat_robe
