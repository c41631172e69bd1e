#pragma once
// CPU time (user and system, every thread) a process has used so far, in
// milliseconds, from /proc; -1 when it cannot be read.
#include <QFile>
#include <QList>
#include <unistd.h>

inline double processCpuMs(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // The fields after the command's closing parenthesis: state is the
    // first, utime the 12th and stime the 13th.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return (fields[11].toDouble() + fields[12].toDouble()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

inline double processCpuMs() { return processCpuMs(qint64(getpid())); }
