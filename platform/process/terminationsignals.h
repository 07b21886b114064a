#ifndef VRILLANE_TERMINATIONSIGNALS_H
#define VRILLANE_TERMINATIONSIGNALS_H

#include <functional>

// Requests to end from outside, caught so that the program ends as after
// any other reason to stop, and then by the signal itself, as a program
// killed by it does: a parent (a session, a saver daemon) reads from the
// status why it ended.
namespace Platform {

// The savers: SIGTERM and SIGINT become a flag the animation loop reads
// between frames.
void catchTerminationSignals();
bool terminationRequested();

// The main window: SIGTERM and SIGHUP (a session ending, a kill) run
// beforeEnd in the event loop, which then ends the program by the signal.
// Where there are no such signals, nothing is caught.
void catchSessionEndSignals(std::function<void()> beforeEnd);

// Ends the program by the signal caught, its default action restored;
// returns when none was caught.
void endByCaughtSignal();

} // namespace Platform

#endif
