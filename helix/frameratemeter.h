#ifndef VRILLANE_FRAMERATEMETER_H
#define VRILLANE_FRAMERATEMETER_H

#include "helix/framepacer.h"

#include <chrono>
#include <string>

// The figures of the frame-rate readout (-fps): frames per second, and the
// share of the time spent drawing them rather than waiting for the next.
// They are worked out over a second or more at a time, so that they can be
// read.
class FrameRateMeter
{
public:
    // The steady clock, unless a test brings its own.
    explicit FrameRateMeter(FramePacer::Clock clock = {});

    // Around the drawing and showing of each frame. The figures change as a
    // frame starts, once a second has passed since they last did.
    void drawingStarted();
    void drawingEnded();

    // "FPS: 59.9" and "Load: 12.3%" on two lines; empty until the first
    // second has passed.
    const std::string &text() const { return m_text; }

private:
    FramePacer::Clock m_clock;
    FramePacer::TimePoint m_since {};
    FramePacer::TimePoint m_drawingStart {};
    std::chrono::nanoseconds m_drawing { 0 };
    int m_frames = 0;
    bool m_started = false;
    std::string m_text;
};

#endif
