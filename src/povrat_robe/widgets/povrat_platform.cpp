#include "povrat_robe/widgets/povrat_platform.h"

#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

namespace povrat_robe {

PovratServices withPlatformDefaults(PovratServices services, QWidget *parent)
{
    if (!services.chooser) {
        QPointer<QWidget> owner(parent);
        services.chooser = [owner](QString title) -> QCoro::Task<std::optional<QString>> {
            const QString dir = QFileDialog::getExistingDirectory(
                owner, title, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
            co_return dir.isEmpty() ? std::nullopt : std::optional<QString>(dir);
        };
    }
    if (!services.opener)
        services.opener = openWithDefaultApp;
    return services;
}

} // namespace povrat_robe
