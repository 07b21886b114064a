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
        m_nextFrameDue = m_pacer.frameWithheld();
        m_pump(m_nextFrameDue, m_pacer.clock(), [this, &target] { return target.hasEnded() || canBeSeen(target); });
        return;
    }
    const double rate = pacedRate(target.refreshRate());
    const int sleep = target.sleepAfterFrame();
    target.draw(advanceAt(rate, sleep));
    target.present();
    m_pacer.setRefreshRate(rate);
    m_nextFrameDue = m_pacer.frameShown(sleep);
    // What the handlers do meanwhile (a nested loop, the target's end) is
    // for the next turn to see.
    m_pump(m_nextFrameDue, m_pacer.clock(), {});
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
