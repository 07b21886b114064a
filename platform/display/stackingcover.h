#ifndef VRILLANE_STACKINGCOVER_H
#define VRILLANE_STACKINGCOVER_H

#include <chrono>
#include <cstdint>

// Whether an X11 window is wholly covered by the windows above it, where a
// compositing manager runs: each window is then drawn off screen first, and
// the X server tells none that it is covered. Found from the screen's
// top-level windows in their stacking order, their places and whether they
// are mapped, looked at again only after one of them changed (mapped,
// unmapped, moved, restacked), and then no more than a few times a second. Windows that may let what is
// below show through (translucent ones) cover nothing.
class StackingCover
{
public:
    StackingCover() = default;

    // window: an X11 window of Qt's connection. False where no compositing
    // manager runs, or off X11.
    bool isCovered(unsigned long window);

    // After a change, looked at again no sooner than this after the last look.
    static constexpr std::chrono::milliseconds CheckInterval { 200 };

private:
    unsigned long m_window = 0;
    unsigned long m_root = 0;
    std::uint64_t m_changesSeen = 0;
    std::chrono::steady_clock::time_point m_lastCheck {};
    bool m_covered = false;
};

#endif
