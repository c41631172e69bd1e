#pragma once
// A folder on a disk of its own of a few megabytes (tmpfs), for tests of
// what the server does when its disk fills.
#include <QTemporaryDir>

#include <sys/mount.h>

#include <string>

// Mounted for as long as it lives; where no such disk can be made (not root,
// no mount allowed) it is not ok() and the test is skipped.
class SmallDisk
{
public:
    explicit SmallDisk(int mb)
    {
        if (!m_dir.isValid())
            return;
        const std::string options = "size=" + std::to_string(mb) + "m";
        m_mounted = ::mount("tmpfs", m_dir.path().toLocal8Bit().constData(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_dir.path().toLocal8Bit().constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;
    bool ok() const { return m_mounted; }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};
