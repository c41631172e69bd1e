#pragma once
// Pictures that tests render for a person to look at. They are written only
// when $TESMOR_TEST_OUTPUT names a folder.
#include <QDir>
#include <QImage>
#include <QWidget>

inline void saveTestImage(const QImage &img, const QString &name)
{
    const QString dir = qEnvironmentVariable("TESMOR_TEST_OUTPUT");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    img.save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

inline void saveTestShot(QWidget *w, const QString &name) { saveTestImage(w->grab().toImage(), name); }
