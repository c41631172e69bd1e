#pragma once
// Stands before QCoro's header of the same name (src/ is searched before the
// library's folders, also for its own <QCoro/QCoroSignal>, which includes
// "qcorosignal.h") and adds one rule to it: a signal that carries Qt's
// private tag (QTimer::timeout, QThread::finished, ...) cannot be awaited with
// qCoro. QCoro hands the tag to a queued lambda as a null reference, which the
// sanitizer build fails on. Await a timer with tesmor::nextTimeout
// (utils/coro_timer.h); relay another such signal through a QPromise.
#include_next "qcorosignal.h"

#include <string_view>
#include <type_traits>

namespace tesmor::coro_signal {

template <typename T> consteval bool isPrivateTag()
{
    // g++ names the type in the function's own name: "... [with T = QTimer::QPrivateSignal]".
    constexpr std::string_view name = __PRETTY_FUNCTION__;
    return name.find("::QPrivateSignal]") != std::string_view::npos;
}

template <typename F> struct CarriesPrivateTag : std::false_type
{};
template <typename R, typename C, typename... A>
struct CarriesPrivateTag<R (C::*)(A...)> : std::bool_constant<(isPrivateTag<std::remove_cvref_t<A>>() || ...)>
{};

template <typename F>
concept PrivateSignal = CarriesPrivateTag<std::remove_cvref_t<F>>::value;

} // namespace tesmor::coro_signal

// More constrained than QCoro's own, so a private signal picks these and fails
// to compile ("use of deleted function qCoro ... QPrivateSignal").
template <QCoro::detail::concepts::QObject T, typename FuncPtr>
    requires tesmor::coro_signal::PrivateSignal<FuncPtr>
auto qCoro(T *obj, FuncPtr &&ptr) = delete;
template <QCoro::detail::concepts::QObject T, typename FuncPtr>
    requires tesmor::coro_signal::PrivateSignal<FuncPtr>
auto qCoro(T *obj, FuncPtr &&ptr, std::chrono::milliseconds timeout) = delete;
template <QCoro::detail::concepts::QObject T, typename FuncPtr>
    requires tesmor::coro_signal::PrivateSignal<FuncPtr>
auto qCoroSignalListener(T *obj, FuncPtr &&ptr, std::chrono::milliseconds timeout = std::chrono::milliseconds{-1}) = delete;
