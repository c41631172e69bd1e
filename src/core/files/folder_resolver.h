#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class Preferences;

// Asks the user for a folder (the platform's chooser in the application, a
// stand-in in tests); nothing when cancelled.
using FolderChooser = std::function<QCoro::Task<std::optional<QString>>(QString title)>;

// The folder a document is written into, kept in one preference: the stored
// folder when it exists; otherwise the chooser asks, and a choice is stored
// (trimmed) and used; a cancelled chooser gives the documents folder for
// this document only and leaves the preference as it was.
class FolderResolver
{
public:
    FolderResolver(Preferences &prefs, FolderChooser chooser, QString documentsFolder = QString());

    QCoro::Task<QString> resolve(QString preferenceKey, QString chooserTitle);
    // As resolve(), but a cancelled or blank choice gives nothing (the caller
    // then writes nothing) instead of the documents folder.
    QCoro::Task<std::optional<QString>> resolveOrCancel(QString preferenceKey, QString chooserTitle);

    // The stored folder, trimmed, when it is set and exists.
    std::optional<QString> storedFolder(const QString &preferenceKey) const;

private:
    Preferences &m_prefs;
    FolderChooser m_chooser;
    QString m_documents;
};
