#pragma once
// Pictures that tests render for a person to look at. They are written only
// when $TESMOR_TEST_OUTPUT names a folder.
#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QEvent>
#include <QDir>
#include <QImage>
#include <QWidget>
#include <algorithm>

inline void saveTestImage(const QImage &img, const QString &name)
{
    const QString dir = qEnvironmentVariable("TESMOR_TEST_OUTPUT");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    img.save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

inline void saveTestShot(QWidget *w, const QString &name) { saveTestImage(w->grab().toImage(), name); }

// True once what waits to be laid out is laid out and no animation under
// `root` is still on its way to its end (endless ones, a spinner, never end
// and are not waited for). A picture or a geometry check waits for it with
// QTRY_VERIFY(viewSettled(window)) instead of sleeping.
inline bool viewSettled(const QObject *root)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const auto animations = root->findChildren<QAbstractAnimation *>();
    return std::none_of(animations.cbegin(), animations.cend(), [](const QAbstractAnimation *a) {
        return a->state() == QAbstractAnimation::Running && a->loopCount() != -1;
    });
}

// Gallery pictures (many controls side by side, for a person to look at)
// prove nothing by themselves: they are made only when asked for with
// TESMOR_GALLERY=1 (scripts/gallery), not in every run of the suite.
#define SHOTS_GALLERY_ONLY()                                                                                        \
    do {                                                                                                            \
        if (qEnvironmentVariableIntValue("TESMOR_GALLERY") != 1)                                                     \
            QSKIP("gallery picture: run with TESMOR_GALLERY=1");                                                    \
    } while (0)
