#pragma once
// A one-shot timer whose time a test moves by hand.
#include "utils/one_shot_timer.h"

class ManualOneShotTimer : public OneShotTimer
{
public:
    void start(int ms) override
    {
        m_due = m_now + ms;
        m_active = true;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    // Moves time on by `ms`; fires when the time is up.
    void advance(int ms)
    {
        m_now += ms;
        if (m_active && m_now >= m_due) {
            m_active = false;
            timeout();
        }
    }

private:
    qint64 m_now = 0;
    qint64 m_due = 0;
    bool m_active = false;
};
