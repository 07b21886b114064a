#include "platform/process/eventpump.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

namespace Platform {

void pumpEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // A window closed by its close box is deleted here, between two frames.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void pumpEventsUntil(std::chrono::steady_clock::time_point deadline, const SteadyClock &clock)
{
    pumpEventsUntil(deadline, clock, {});
}

void pumpEventsUntil(std::chrono::steady_clock::time_point deadline, const SteadyClock &clock,
                     const std::function<bool()> &enough)
{
    auto now = clock();
    if (now >= deadline) {
        pumpEvents();
        return;
    }
    // Each wait handles what is already pending before it blocks. The timer
    // only wakes the wait at the deadline; events that come sooner are
    // handled as they come.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    for (; now < deadline; now = clock()) {
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        wake.start(remaining);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (enough && enough())
            return;
    }
}

} // namespace Platform
