#pragma once
// Resident memory of a process in MB, from /proc; -1 when it cannot be read.
#include <QFile>
#include <QString>

// A line of a process's /proc status in MB ("VmRSS", "VmHWM", "VmSize"); -1
// when it cannot be read.
inline double statusMb(qint64 pid, const char *key)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

inline double residentMb(qint64 pid) { return statusMb(pid, "VmRSS"); }
// The most the process has ever held resident.
inline double peakResidentMb(qint64 pid) { return statusMb(pid, "VmHWM"); }

// Whether a server's memory figure `mb` was read and is below `limit` MB. An
// instrumented (sanitizer) build's shadow memory alone is larger than such
// bounds: there only the reading counts.
inline bool memoryBelow(double mb, double limit)
{
#if defined(__SANITIZE_ADDRESS__)
    (void)limit;
    return mb > 0;
#else
    return mb > 0 && mb < limit;
#endif
}
