/*
 * Ties a screen to the PDF flow: it takes the given hooks or their defaults, awaits the write and
 * reports the result in a snack bar.
 */
#include "ponude/widgets/ponuda_pdf_ui.h"
#include "app/widgets/file_chooser.h"

#include "app/widgets/neu_snack_bar.h"
#include "core/files/desktop_opener.h"
#include "core/preferences.h"
#include "ponude/utils/ponuda_pdf_flow.h"

#include <QPointer>

namespace ponude {

// The references stay in use across the await, so what they refer to must outlive the task.
QCoro::Task<void> openPonudaPdfFrom(QWidget *screen, PonudaApi &api, CompanyProfileStore &profile, Preferences &prefs,
                                    PdfUiHooks hooks, Ponuda offer, bool loadItems, QString autor)
{
    // The screen may be deleted during the await; afterwards it is reached only through this
    // guarded pointer.
    QPointer<QWidget> self(screen);
    FolderChooser chooser = hooks.chooser;
    if (!chooser)
        chooser = tesmor::chooser::folderChooser(screen, QStringLiteral("ponude_pdf_folder"));
    FileOpener opener = givenOrDesktop(hooks.opener);
    FolderResolver folders(prefs, chooser);
    PonudaPdfServices pdf{api, profile, folders, opener};
    std::function<bool()> stillShown = [self] { return !self.isNull(); };
    const std::optional<WrittenFile> written =
        co_await writeAndOpenPonudaPdf(pdf, std::move(offer), loadItems, std::move(autor), stillShown);
    if (self && written)
        showNeuSnackBar(self, written->said, written->shown ? NeuSnackType::success : NeuSnackType::warning, 8000);
}

} // namespace ponude
