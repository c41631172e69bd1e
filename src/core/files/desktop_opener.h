#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <functional>

// Shows a written file with the desktop's program for its type and answers
// whether a viewer took it. The desktop's opener is started with the path as
// its one argument (no shell) and its exit is awaited: an opener that cannot
// start, crashes or exits with an error (it started, then found no program
// for the file) counts as no viewer, so the caller tells the user where the
// file is. An opener still running after `patience` is taken as showing the
// file (some stay until the viewer closes) and is left running.
class DesktopOpener
{
public:
    using Open = std::function<QCoro::Task<bool>(QString path)>;

    explicit DesktopOpener(QString program = QStringLiteral("xdg-open"),
                           std::chrono::milliseconds patience = std::chrono::seconds(20));

    QCoro::Task<bool> open(QString path) const;
    // This opener as the exports take it.
    Open asOpen() const;

private:
    QString m_program;
    std::chrono::milliseconds m_patience;
};
