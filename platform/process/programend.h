#ifndef VRILLANE_PROGRAMEND_H
#define VRILLANE_PROGRAMEND_H

#include <string>

// How the program ends: at once, or on a fatal run-time error after
// telling the user.
namespace Platform {

// Ends the program at once: no further handler runs.
[[noreturn]] void endProgram(int status);

// Ends the program by the signal, as its default action does: a parent
// reads from the status that it was ended so.
[[noreturn]] void endBySignal(int signal);

// Reports a fatal run-time error and ends the program with a failure status.
[[noreturn]] void fatalError(const std::string &what);

} // namespace Platform

#endif
