#pragma once
#include "utils/file_opener.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>

// Shows a written file with the desktop's program for its type and answers
// false when it knows that no viewer took it. The desktop's opener is started
// with the path as its one argument (no shell) and its exit is awaited: an
// opener that is missing, cannot start, refuses its arguments or finds no
// file counts as no viewer; one that ends with another error may have
// started a viewer first (it tries the next way when a viewer exits with an
// error), which proves nothing either way. An opener still running
// after `patience` proves nothing either way (some run the viewer itself and
// stay until it closes; on a busy machine one without a viewer fails only
// later): it is left running and answered as not known to have failed. The
// answer only decides whether the message adds that no program opened the
// file; the message names the file and its folder whatever it is
// (showWrittenFile, core/files/file_shown.h). The patience is short so that
// the user hears of the file while still looking at the screen that wrote it.
class DesktopOpener
{
public:
    static constexpr std::chrono::milliseconds kPatience{3000};
    // The desktop opener's exit codes that it gives before it starts any
    // program: a wrong argument, a file that is not there.
    static constexpr int kUsageError = 1;
    static constexpr int kNoSuchFile = 2;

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
