#pragma once
// A request that the stand-in server holds at one of its named points
// (started with --test-pauses DIR): the point is armed before the request is
// sent from a thread of its own; reached() tells that the server waits there;
// release() lets it go on and answers what the request got. Leaving without
// release() lets it go too, so a check that fails never leaves a thread
// waiting. The server's points: "route_<METHOD>_<path with / as _>" where an
// admitted request's handler begins, and those of long work (an import's
// "<kind>_finalize_<id>").
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <string>
#include <thread>
#include <utility>

template <typename Answer> class HeldRequest
{
public:
    HeldRequest(const QTemporaryDir &pauses, const std::string &point, std::function<Answer()> request)
        : m_point(pauses.filePath(QString::fromStdString(point)))
    {
        QFile hold(m_point + QStringLiteral(".hold"));
        m_armed = hold.open(QIODevice::WriteOnly);
        m_thread = std::jthread([this, request = std::move(request)] { m_answer = request(); });
    }
    ~HeldRequest() { release(); }
    HeldRequest(const HeldRequest &) = delete;
    HeldRequest &operator=(const HeldRequest &) = delete;

    bool held() const { return m_armed; }
    bool reached() const { return QFile::exists(m_point + QStringLiteral(".reached")); }
    Answer release()
    {
        QFile::remove(m_point + QStringLiteral(".hold"));
        if (m_thread.joinable())
            m_thread.join();
        return m_answer;
    }

    // The point where the handler of "METHOD /path" begins.
    static std::string routePoint(const std::string &method, const std::string &path)
    {
        std::string point = "route_" + method + path;
        for (char &c : point)
            if (c == '/')
                c = '_';
        return point;
    }

private:
    const QString m_point;
    bool m_armed = false;
    Answer m_answer;
    std::jthread m_thread;
};

// One of the server's points held for whatever requests the application
// itself sends meanwhile (a list's reload after a save): armed while it
// lives, until release().
class HeldPoint
{
public:
    HeldPoint(const QTemporaryDir &pauses, const std::string &point)
        : m_point(pauses.filePath(QString::fromStdString(point)))
    {
        QFile::remove(m_point + QStringLiteral(".reached"));
        QFile hold(m_point + QStringLiteral(".hold"));
        m_armed = hold.open(QIODevice::WriteOnly);
    }
    ~HeldPoint() { release(); }
    HeldPoint(const HeldPoint &) = delete;
    HeldPoint &operator=(const HeldPoint &) = delete;

    bool held() const { return m_armed; }
    bool reached() const { return QFile::exists(m_point + QStringLiteral(".reached")); }
    void release() { QFile::remove(m_point + QStringLiteral(".hold")); }

private:
    const QString m_point;
    bool m_armed = false;
};
