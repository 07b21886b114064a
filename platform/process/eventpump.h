#ifndef VRILLANE_EVENTPUMP_H
#define VRILLANE_EVENTPUMP_H

#include <chrono>
#include <functional>

// The event pump the windows' loops run between frames: handling pending
// events, and waiting for them until a deadline instead of sleeping.
namespace Platform {

// Runs the handlers of every pending window event, then returns. Handlers
// may pump again.
void pumpEvents();
// The same, then goes on handling events as they come, without spinning,
// until clock() reaches deadline: a loop's pause between two frames.
using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;
void pumpEventsUntil(std::chrono::steady_clock::time_point deadline, const SteadyClock &clock);
// The same, but done as soon as enough() holds after a pass of events: a
// loop waiting for its window to be seen again.
void pumpEventsUntil(std::chrono::steady_clock::time_point deadline, const SteadyClock &clock,
                     const std::function<bool()> &enough);

} // namespace Platform

#endif
