#include "helix/frameratemeter.h"

#include "app/rounding.h"

namespace {

// One decimal, whatever the user's locale.
std::string tenths(double value)
{
    const std::int32_t n = RoundToInt32(value * 10);
    return std::to_string(n / 10) + '.' + std::to_string(n % 10);
}

} // namespace

FrameRateMeter::FrameRateMeter(FramePacer::Clock clock)
    : m_clock(clock ? std::move(clock) : FramePacer::Clock([] { return std::chrono::steady_clock::now(); }))
{
}

void FrameRateMeter::drawingStarted()
{
    const FramePacer::TimePoint now = m_clock();
    m_drawingStart = now;
    if (!m_started) {
        m_since = now;
        m_started = true;
    }
    // A frame's time runs from its start to the next one's: the frames
    // begun since the interval started, over the time since.
    const std::chrono::duration<double> elapsed = now - m_since;
    if (elapsed >= std::chrono::seconds(1) && m_frames > 0) {
        const double seconds = elapsed.count();
        const double load = std::chrono::duration<double>(m_drawing).count() / seconds;
        m_text = "FPS: " + tenths(m_frames / seconds) + "\nLoad: " + tenths(load * 100) + '%';
        m_since = now;
        m_drawing = std::chrono::nanoseconds(0);
        m_frames = 0;
    }
    ++m_frames;
}

void FrameRateMeter::drawingEnded()
{
    m_drawing += m_clock() - m_drawingStart;
}
