#pragma once
// A single-shot timer behind a small interface: widgets that wait (a
// debounce) take the real one, tests take one whose time they move by hand,
// so that a test of "reported after 400 ms" is exact and takes no time.
#include <functional>

class OneShotTimer
{
public:
    virtual ~OneShotTimer() = default;
    // What runs when the time is up (set once, by the owner).
    void onTimeout(std::function<void()> f) { m_timeout = std::move(f); }
    // Starts anew: an earlier start is forgotten.
    virtual void start(int ms) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

protected:
    void timeout()
    {
        if (auto f = m_timeout)
            f();
    }

private:
    std::function<void()> m_timeout;
};
