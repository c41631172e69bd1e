#pragma once
#include <QString>

class Preferences;

// Where a file or folder chooser opens: the folder last used for the same
// purpose ("chooser_folder_<purpose>"), else the user's documents folder. A
// remembered folder that no longer exists is passed over.
class ChooserFolders
{
public:
    explicit ChooserFolders(Preferences &prefs) : m_prefs(prefs) {}

    // `preferred` (a folder the caller already knows for this purpose, such as
    // a configured output folder) when it exists, else the last one used,
    // else the documents folder.
    QString startFolder(const QString &purpose, const QString &preferred = {}) const;
    // Remembers where a choice was made: a chosen file's folder, or a chosen
    // folder itself. An empty choice (cancelled) changes nothing.
    void remember(const QString &purpose, const QString &chosen);

    static QString documentsFolder();
    static QString key(const QString &purpose) { return QStringLiteral("chooser_folder_") + purpose; }

private:
    Preferences &m_prefs;
};
