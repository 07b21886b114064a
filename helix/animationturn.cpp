#include "helix/animationturn.h"

#include <algorithm>
#include <cmath>

namespace {

double limit = 0;

// Screens run at 60 Hz report 59.94, 59.95 or 60.02: they show the design's
// own frames.
constexpr double DesignRateTolerance = 0.5;

} // namespace

AnimationTurn::AnimationTurn(EventPump pump, Clock clock)
    : m_pump(pump)
    , m_pacer(std::move(clock))
{
}

void AnimationTurn::setClock(Clock clock)
{
    m_pacer = FramePacer(std::move(clock));
    m_powerKnown = false;
}

void AnimationTurn::setDisplayPower(std::function<bool()> monitorsOn)
{
    m_monitorsOn = std::move(monitorsOn);
    m_powerKnown = false;
}

void AnimationTurn::setFrameRateLimit(double hertz)
{
    limit = hertz > 0 ? hertz : 0;
}

double AnimationTurn::frameRateLimit()
{
    return limit;
}

double AnimationTurn::pacedRate(double refreshRate)
{
    // As the pacer counts a screen that reports no rate.
    const double rate = refreshRate >= 1 ? refreshRate : DesignFrameRate;
    return limit > 0 && limit < rate ? limit : rate;
}

double AnimationTurn::advanceAt(double pacedRate, int sleepMilliseconds)
{
    if (std::abs(pacedRate - DesignFrameRate) < DesignRateTolerance)
        return 1;
    // A frame lasts a refresh or the sleep, whichever is longer; it moves
    // the picture as far as the design's frame of the same sleep would in
    // that time. Without a sleep that is 60 / the rate.
    const double sleep = std::max(sleepMilliseconds, 0) / 1000.0;
    const double frame = std::max(1 / pacedRate, sleep);
    const double designFrame = std::max(1 / DesignFrameRate, sleep);
    return frame / designFrame;
}

void AnimationTurn::run(AnimationTarget &target)
{
    while (!target.hasEnded())
        turn(target);
}

void AnimationTurn::turn(AnimationTarget &target)
{
    if (!canBeSeen(target)) {
        // A frame nobody sees is wasted: the picture stands where it is,
        // and goes on at once when it is seen again.
        m_compositorPaced = false;
        m_cause = FrameCause::Timer;
        m_nextFrameDue = m_pacer.frameWithheld();
        m_pump(m_nextFrameDue, m_pacer.clock(), [this, &target] { return target.hasEnded() || canBeSeen(target); });
        return;
    }
    const double rate = pacedRate(target.refreshRate());
    const int sleep = target.sleepAfterFrame();
    m_pacer.setRefreshRate(rate);
    target.draw(advanceAt(rate, sleep) * refreshesSinceLastFrame(sleep));
    target.present();
    // A frame drawn at an idle compositor's answer starts the beat the
    // compositor's refresh then keeps.
    if (m_cause == FrameCause::AskedAtOnce)
        m_pacer.restartBeat();
    // A frame the compositor asked for may be drawn a little early.
    m_nextFrameDue =
            m_pacer.frameShown(sleep, m_cause == FrameCause::Asked ? earliness() : std::chrono::nanoseconds(0));
    m_compositorPaced = target.awaitsCompositor();
    const FrameCause drawnAt = m_cause;
    m_cause = FrameCause::Timer;
    // What the handlers do meanwhile (a nested loop, the target's end) is
    // for the next turn to see.
    if (!m_compositorPaced) {
        m_pump(m_nextFrameDue, m_pacer.clock(), {});
        return;
    }
    // Its asking wakes the program anyway; a compositor that stopped
    // drawing the target is found out by isSeen() after the longest wait.
    const TimePoint committed = m_pacer.now();
    const TimePoint sleepEnd = committed + std::chrono::milliseconds(std::max(sleep, 0));
    m_pump(committed + UnseenRecheck, m_pacer.clock(),
           [&target] { return target.hasEnded() || !target.awaitsCompositor(); });
    const TimePoint now = m_pacer.now();
    if (target.hasEnded())
        return;
    if (target.awaitsCompositor()) {
        m_pump(m_nextFrameDue, m_pacer.clock(), {});
        return;
    }
    if (now - committed < earliness() && m_atOnce != AtOnce::Refused && drawnAt == FrameCause::Timer
        && m_nextFrameDue - now <= m_pacer.refreshInterval() + earliness()) {
        // An idle compositor draws a frame at once and asks for the next at
        // once; answered at once, it asks next at its own refresh.
        m_cause = FrameCause::AskedAtOnce;
        m_atOnce = AtOnce::Trying;
        return;
    }
    // Asked for up to an eighth of a refresh early, never into the sleep,
    // the frame is drawn now rather than after a wake of its own.
    if (now >= std::max(m_nextFrameDue - earliness(), sleepEnd)) {
        m_cause = FrameCause::Asked;
        if (m_atOnce == AtOnce::Trying)
            m_atOnce = AtOnce::Allowed;
        return;
    }
    // Asked for sooner than the loop's pace allows (a frame-rate limit, a
    // sleep, a compositor that answers every frame at once): the frame
    // waits for its time, and an idle answer is no longer taken at once.
    if (m_atOnce == AtOnce::Trying)
        m_atOnce = AtOnce::Refused;
    m_pump(std::max(m_nextFrameDue, sleepEnd), m_pacer.clock(), {});
}

std::chrono::nanoseconds AnimationTurn::earliness() const
{
    // Room for the compositor's own jitter, and for a clock a little off
    // its stated rate (headless wlroots ticks every whole 16 ms), yet at
    // most an eighth above the loop's pace.
    return m_pacer.refreshInterval() / 8;
}

int AnimationTurn::refreshesSinceLastFrame(int sleepMilliseconds) const
{
    if (m_cause != FrameCause::Asked)
        return 1;
    const std::chrono::nanoseconds period =
            std::max<std::chrono::nanoseconds>(m_pacer.refreshInterval(), std::chrono::milliseconds(sleepMilliseconds));
    const auto late = m_pacer.now() - m_nextFrameDue + earliness();
    if (late < period)
        return 1;
    return int(std::min<long long>(1 + late / period, MostRefreshesAFrame));
}

bool AnimationTurn::canBeSeen(AnimationTarget &target)
{
    return target.isSeen() && displaysOn();
}

bool AnimationTurn::displaysOn()
{
    if (!m_monitorsOn)
        return true;
    // Asking the display costs a round trip: a few times a second is
    // enough, as often as an unseen target is looked at again.
    const TimePoint now = m_pacer.now();
    if (!m_powerKnown || now >= m_nextPowerLook) {
        m_powerOn = m_monitorsOn();
        m_powerKnown = true;
        m_nextPowerLook = now + UnseenRecheck;
    }
    return m_powerOn;
}
