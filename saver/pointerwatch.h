#ifndef VRILLANE_POINTERWATCH_H
#define VRILLANE_POINTERWATCH_H

// Whether the mouse has moved far enough to end the screen saver: more than
// a few pixels, in either direction, from where the pointer was when the
// saver started. A hand resting on the mouse, or the move message Windows
// sends as a window appears with no movement at all, does not count.
class PointerWatch
{
public:
    static constexpr int DefaultTolerance = 4;

    explicit PointerWatch(int tolerance = DefaultTolerance);

    // Where the pointer was at the start. Without it, the first position
    // seen is the start.
    void start(int x, int y);
    // A pointer at (x, y), on the screen: true when that ends the saver.
    bool endsAt(int x, int y);

private:
    int m_tolerance;
    bool m_started = false;
    int m_x = 0;
    int m_y = 0;
};

#endif
