#ifndef VRILLANE_ANIMATIONTURN_H
#define VRILLANE_ANIMATIONTURN_H

#include "helix/framepacer.h"

#include <functional>

// What an animation loop drives: the main window, a saver's window or
// panels, the About box. The turn asks it these, in this order.
class AnimationTarget
{
public:
    virtual ~AnimationTarget() = default;

    // Whether the loop is over. Asked before each turn and while a turn
    // waits for an unseen target to be seen again.
    virtual bool hasEnded() = 0;
    // Whether anyone can see it, so that a frame is worth drawing.
    virtual bool isSeen() = 0;
    // Refreshes per second of the screen it is on; 0 when unknown.
    virtual double refreshRate() = 0;
    // Draws the next frame into its back buffer, moved on by advance of the
    // design's frames: exactly 1 at 60 frames a second, 0.5 at 120.
    virtual void draw(double advance) = 0;
    // Puts the frame just drawn on screen.
    virtual void present() = 0;
    // The pause after each frame, in milliseconds.
    virtual int sleepAfterFrame() { return 0; }
    // Whether a compositor paces its frames and has yet to ask for the next
    // (a Wayland frame callback not answered). Asked after each present().
    virtual bool awaitsCompositor() { return false; }
};

// One turn of an animation loop, the same for every target: a frame when
// anyone can see it, then events until the next is due (the screen's next
// refresh, or the end of the sleep, whichever is later). While nobody can
// see it, no frame: only events, until it is seen again or a recheck's
// while has passed. The loop paces to the screen's refresh rate, or to the
// run's frame-rate limit when that is lower, and every frame moves the
// picture on by 60 / that rate of the design's frames, so that it moves as
// fast at any rate. A sleep after each frame keeps the effect it has at
// 60 Hz: fewer frames, a slower picture, the same at every rate.
// Where a compositor asks for each frame, the turn waits for its asking,
// not for a timer of its own (which would wake the program a second time a
// frame), and draws then, once the frame is within an eighth of a refresh
// of its time; the beat then follows the compositor's clock. An idle
// compositor's answer, which comes at once, is taken at once too, so that
// the compositor's refresh sets the beat from then on, unless that
// compositor then asks sooner than the loop's pace allows. A frame asked
// for late moves the picture on by every refresh of the loop's pace since
// the last, so the picture keeps its speed on a slower compositor.
// Turns may nest: a turn's event handling may run another loop, on this
// turn or another.
class AnimationTurn
{
public:
    using Clock = FramePacer::Clock;
    using TimePoint = FramePacer::TimePoint;
    // Handles events until clock() reaches deadline, or as soon as enough()
    // holds after a pass of them (Platform::pumpEventsUntil).
    using EventPump = void (*)(TimePoint deadline, const Clock &clock, const std::function<bool()> &enough);

    // The rate the design's frames were made for.
    static constexpr double DesignFrameRate = 60;

    // How long an unseen target, or one on a monitor switched off, waits at
    // most before the turn looks again; also the longest wait for a
    // compositor's asking.
    static constexpr auto UnseenRecheck = FramePacer::UnseenRecheck;
    // The most refreshes one frame asked for late stands for: after a longer
    // pause the picture goes on from where it stood.
    static constexpr int MostRefreshesAFrame = 4;

    // The steady clock, unless a test brings its own.
    explicit AnimationTurn(EventPump pump, Clock clock = {});

    void setClock(Clock clock);
    const Clock &clock() const { return m_pacer.clock(); }
    // Whether the monitors are switched on (on X11 as its power management
    // tells): a monitor switched off gets no frames. Asked a few times a
    // second at most; without one they count as always on.
    void setDisplayPower(std::function<bool()> monitorsOn);

    // The most frames a second every loop of this run draws (--max-fps);
    // 0 for the screen's refresh rate.
    static void setFrameRateLimit(double hertz);
    static double frameRateLimit();

    // Turns until target has ended.
    void run(AnimationTarget &target);
    // One turn.
    void turn(AnimationTarget &target);

    // When the last turn's wait was to end.
    TimePoint nextFrameDue() const { return m_nextFrameDue; }
    // The rate a loop paces to on a screen of refreshRate (0 for unknown),
    // and how far each of its frames moves the picture on with a sleep of
    // sleepMilliseconds after each: exactly 1 at 60 Hz.
    static double pacedRate(double refreshRate);
    static double advanceAt(double pacedRate, int sleepMilliseconds);

private:
    bool canBeSeen(AnimationTarget &target);
    bool displaysOn();
    // How many of the loop's refreshes the frame about to be drawn stands
    // for: 1, or more when the compositor asked for it late.
    int refreshesSinceLastFrame(int sleepMilliseconds) const;
    // How early a frame the compositor asked for may be drawn.
    std::chrono::nanoseconds earliness() const;

    EventPump m_pump;
    FramePacer m_pacer;
    TimePoint m_nextFrameDue {};
    // The last frame's wait was for the compositor's asking.
    bool m_compositorPaced = false;
    // What the frame about to be drawn waited for: its time, the
    // compositor's asking, or an idle compositor's answer to the last frame.
    enum class FrameCause { Timer, Asked, AskedAtOnce };
    FrameCause m_cause = FrameCause::Timer;
    // Whether an idle compositor's answer is taken at once: refused for
    // good once the compositor, so answered, asked sooner than the loop's
    // pace allows.
    enum class AtOnce { Allowed, Trying, Refused };
    AtOnce m_atOnce = AtOnce::Allowed;
    std::function<bool()> m_monitorsOn;
    bool m_powerOn = true;
    TimePoint m_nextPowerLook {};
    bool m_powerKnown = false;
};

#endif
