#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <concepts>
#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

struct WrittenFileShowing;

// Shows a written file to the user and answers whether a viewer took it.
// The application's one is `desktopOpener()` (core/files/desktop_opener.h);
// tests give one of their own. It is made from any callable that takes the
// path and answers that task, and only showWrittenFile (core/files/file_shown.h)
// calls it: the file is then named with its folder, whether a viewer took it
// or not, and no caller can open it and say nothing.
class FileOpener
{
public:
    FileOpener() = default;
    FileOpener(std::nullptr_t) {}
    template <typename Open>
        requires(!std::same_as<std::remove_cvref_t<Open>, FileOpener> &&
                 std::is_invocable_r_v<QCoro::Task<bool>, Open &, QString>)
    FileOpener(Open open) : m_open(std::move(open))
    {
    }
    // Whether there is one (an empty one shows nothing).
    explicit operator bool() const { return bool(m_open); }

private:
    friend struct WrittenFileShowing;
    std::function<QCoro::Task<bool>(QString path)> m_open;
};
