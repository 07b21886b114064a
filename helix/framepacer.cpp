#include "helix/framepacer.h"

#include <algorithm>

namespace {

constexpr double FallbackRefreshRate = 60;

std::chrono::nanoseconds intervalOf(double hertz)
{
    if (!(hertz >= 1))
        hertz = FallbackRefreshRate;
    return std::chrono::nanoseconds(static_cast<long long>(1e9 / hertz));
}

} // namespace

FramePacer::FramePacer(Clock clock)
    : m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      m_interval(intervalOf(FallbackRefreshRate))
{
}

void FramePacer::setRefreshRate(double hertz)
{
    m_interval = intervalOf(hertz);
}

FramePacer::TimePoint FramePacer::frameShown(int sleepMilliseconds, std::chrono::nanoseconds early)
{
    const TimePoint shown = m_clock();
    const TimePoint counted = shown + std::max(early, std::chrono::nanoseconds(0));
    // Refreshes come at a steady beat: the next one follows the last on
    // time, unless the loop has fallen more than a refresh behind, when the
    // beat starts again from now rather than rushing to catch up.
    if (!m_started || counted - m_nextRefresh >= m_interval)
        m_nextRefresh = shown + m_interval;
    else if (shown < m_nextRefresh && counted >= m_nextRefresh)
        // Early, the beat follows: the compositor's clock runs a little
        // off the rate it states.
        m_nextRefresh = shown + m_interval;
    else if (counted >= m_nextRefresh)
        m_nextRefresh += m_interval;
    // Otherwise the frame came before its refresh, which is still the next.
    m_started = true;
    const TimePoint sleepEnd = shown + std::chrono::milliseconds(std::max(sleepMilliseconds, 0));
    return std::max(m_nextRefresh, sleepEnd);
}

FramePacer::TimePoint FramePacer::frameWithheld()
{
    m_started = false;
    return m_clock() + UnseenRecheck;
}
