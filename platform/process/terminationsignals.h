#ifndef VRILLANE_TERMINATIONSIGNALS_H
#define VRILLANE_TERMINATIONSIGNALS_H

// A request to end from outside, SIGTERM or SIGINT, turned into a flag the
// animation loop reads between frames, so that it ends as after any other
// reason to stop.
namespace Platform {

void catchTerminationSignals();
bool terminationRequested();

} // namespace Platform

#endif
