#pragma once
#include "utils/file_opener.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>

// Shows a written file with the desktop's program for its type and answers
// whether a viewer took it. The desktop's opener is started with the path as
// its one argument (no shell) and its exit is awaited: an opener that cannot
// start, crashes or exits with an error (it started, then found no program
// for the file) counts as no viewer, so the caller tells the user where the
// file is. An opener still running after `patience` is taken as showing the
// file (some run the viewer itself and stay until it closes) and is left
// running; the patience is short so that the user hears of the file while
// still looking at the screen that wrote it.
class DesktopOpener
{
public:
    static constexpr std::chrono::milliseconds kPatience{3000};

    explicit DesktopOpener(QString program = QStringLiteral("xdg-open"), std::chrono::milliseconds patience = kPatience);

    QCoro::Task<bool> open(QString path) const;
    // This opener as the screens take it.
    FileOpener asOpen() const;

private:
    QString m_program;
    std::chrono::milliseconds m_patience;
};

// The application's opener: the desktop's.
FileOpener desktopOpener();
// `given` when there is one (a test's), else the desktop's.
FileOpener givenOrDesktop(FileOpener given);
