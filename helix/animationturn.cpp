#include "helix/animationturn.h"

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

void AnimationTurn::setDisplayPower(DisplayPower *power)
{
    m_power = power;
    m_powerKnown = false;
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
    target.draw(1);
    target.present();
    m_pacer.setRefreshRate(target.refreshRate());
    m_nextFrameDue = m_pacer.frameShown(target.sleepAfterFrame());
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
    if (!m_power)
        return true;
    // Asking the display costs a round trip: a few times a second is
    // enough, as often as an unseen target is looked at again.
    const TimePoint now = m_pacer.now();
    if (!m_powerKnown || now >= m_nextPowerLook) {
        m_powerOn = m_power->isOn();
        m_powerKnown = true;
        m_nextPowerLook = now + UnseenRecheck;
    }
    return m_powerOn;
}
