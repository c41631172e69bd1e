#include "core/files/desktop_opener.h"

#include <QCoro/QCoroProcess>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>

DesktopOpener::DesktopOpener(QString program, std::chrono::milliseconds patience)
    : m_program(std::move(program)), m_patience(patience)
{
}

QCoro::Task<bool> DesktopOpener::open(QString path) const
{
    const std::chrono::milliseconds patience = m_patience;
    // A program that is not there never starts, and the start awaiter would
    // hold the caller for the whole patience waiting for it.
    if (QStandardPaths::findExecutable(m_program).isEmpty())
        co_return false;
    // Without a parent: a QProcess destroyed while its program runs kills it,
    // and an opener that outlives our patience must go on showing the file.
    // Nothing else holds it, so it is deleted here or once its program ends.
    auto *process = new QProcess;
    process->setProgram(m_program);
    process->setArguments({path});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start();
    // QCoro's process awaiters, not its signal awaiter: stateChanged carries
    // Qt's private tag, which that awaiter binds to a null reference.
    const QDeadlineTimer deadline(patience);
    const bool started = co_await qCoro(*process).waitForStarted(patience);
    if (started) {
        const auto left = std::chrono::milliseconds(qMax<qint64>(1, deadline.remainingTime()));
        co_await qCoro(*process).waitForFinished(left);
    }
    if (process->state() != QProcess::NotRunning) {
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        co_return true;
    }
    // Only what ends the opener before it can have started any program is
    // known to have shown nothing: it never started, or it refused its
    // arguments (xdg-open's 1) or found no file (2). Any other error is no
    // proof: the desktop's opener starts a viewer and goes on to other ways
    // when that viewer exits with an error (a spreadsheet program that
    // handed the file to its running window, say), ending with "no method"
    // (3) although the file is open.
    const bool known = process->error() == QProcess::FailedToStart ||
                       (process->exitStatus() == QProcess::NormalExit &&
                        (process->exitCode() == kUsageError || process->exitCode() == kNoSuchFile));
    process->deleteLater();
    co_return !known;
}

FileOpener DesktopOpener::asOpen() const
{
    return [opener = *this](QString path) { return opener.open(std::move(path)); };
}

FileOpener desktopOpener() { return DesktopOpener().asOpen(); }

FileOpener givenOrDesktop(FileOpener given) { return given ? std::move(given) : desktopOpener(); }
