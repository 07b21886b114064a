#ifndef VRILLANE_FRAMEPACER_H
#define VRILLANE_FRAMEPACER_H

#include <chrono>
#include <functional>

// When an animation loop may draw its next frame: no sooner than the next
// refresh of the screen, since a frame the screen cannot show is wasted, and
// no sooner than the end of the loop's own sleep after this frame. The loop
// handles events until then (Platform::pumpEventsUntil).
class FramePacer
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using TimePoint = std::chrono::steady_clock::time_point;

    // The steady clock, unless a test brings its own.
    explicit FramePacer(Clock clock = {});

    // Refreshes per second of the screen the window is on; 60 where the
    // screen reports none.
    void setRefreshRate(double hertz);
    std::chrono::nanoseconds refreshInterval() const { return m_interval; }

    // A frame has just been shown: the moment the next one is due, after a
    // sleep of sleepMilliseconds (0 for none). A frame shown up to early
    // before its refresh (drawn when a compositor asked for it) counts as
    // that refresh's, and the beat moves to it.
    TimePoint frameShown(int sleepMilliseconds, std::chrono::nanoseconds early = {});
    // No frame was drawn, as nobody could see it: the moment to look again
    // should no event come first. The next frame shown starts a new beat, so
    // it is not held back for a refresh long past.
    TimePoint frameWithheld();
    // The next frame shown starts a new beat from its own time.
    void restartBeat() { m_started = false; }
    // How long a loop whose window is unseen waits at most between two looks.
    static constexpr std::chrono::milliseconds UnseenRecheck { 250 };

    TimePoint now() const { return m_clock(); }
    const Clock &clock() const { return m_clock; }

private:
    Clock m_clock;
    std::chrono::nanoseconds m_interval;
    TimePoint m_nextRefresh {};
    bool m_started = false;
};

#endif
