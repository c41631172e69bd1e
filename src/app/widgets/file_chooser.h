#pragma once
// The one way to ask the user for a file or a folder: every chooser opens in
// the folder last used for its purpose (else the documents folder) and
// remembers where the user went. `purpose` names what is chosen
// ("installer", "logo", "ponude_pdf_folder", ...); choosers of one purpose
// share their folder.
#include "core/files/folder_resolver.h"

#include <QString>
#include <QStringList>

class ChooserFolders;
class QWidget;

namespace tesmor::chooser {

// Where choosers keep their folders (the application sets it at start-up);
// without one they open in `preferred` or the documents folder and remember
// nothing.
void setFolders(ChooserFolders *folders);

// The start folder of a chooser for `purpose` (for tests and callers that
// show their own chooser).
QString startFolder(const QString &purpose, const QString &preferred = {});

// A file to open; empty when cancelled. `preferred` is a folder the caller
// knows for this purpose (used when it exists).
QString openFile(QWidget *parent, const QString &purpose, const QString &title, const QString &filter,
                 const QString &preferred = {});
QStringList openFiles(QWidget *parent, const QString &purpose, const QString &title, const QString &filter,
                      const QString &preferred = {});
// An existing folder; empty when cancelled.
QString existingFolder(QWidget *parent, const QString &purpose, const QString &title, const QString &preferred = {});
// existingFolder as the FolderChooser that folder resolvers and forms take,
// over `owner` (the active window when it is gone or none).
FolderChooser folderChooser(QWidget *owner, const QString &purpose);

} // namespace tesmor::chooser
