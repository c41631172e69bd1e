/*
 * Registers fonts with Qt's application font database, the bundled faces once per process and each
 * document face once per path. Loading document faces registers the bundled ones first, because
 * the default paths point into those resources.
 */
#include "core/fonts/fonts.h"

#include <QDir>
#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <QStringList>

// Stands outside the namespace because Q_INIT_RESOURCE does not work inside one.
static void initFontResources() { Q_INIT_RESOURCE(fonts); }

namespace tesmor {

void ensureFonts()
{
    static QMutex mutex;
    static bool done = false;
    QMutexLocker lock(&mutex);
    if (done)
        return;
    // The lock is held until the faces are added, so a second thread cannot see `done` and return
    // too early.
    done = true;
    // The resources live in a static library: register them before use.
    initFontResources();
    const QDir dir(QStringLiteral(":/fonts"));
    for (const QString &f : dir.entryList({QStringLiteral("Kanit_*.ttf")}))
        QFontDatabase::addApplicationFont(dir.filePath(f));
}

QString loadDocumentFaces(const DocumentFaces &faces)
{
    ensureFonts();
    static QMutex mutex;
    static QHash<QString, QString> loaded; // path -> family
    QMutexLocker lock(&mutex);
    QString family;
    for (const QString &path : {faces.regularPath, faces.boldPath}) {
        auto it = loaded.find(path);
        if (it == loaded.end()) {
            const int id = QFontDatabase::addApplicationFont(path);
            const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
            // A path that fails is not remembered, so the next call tries it again.
            if (families.isEmpty())
                throw FontError(QStringLiteral("Font se ne može učitati: %1").arg(path));
            it = loaded.insert(path, families.first());
        }
        // The regular face comes first and its family is the answer; the bold one still has to
        // load.
        if (family.isEmpty())
            family = *it;
    }
    return family;
}

} // namespace tesmor
