#ifndef VRILLANE_POSIXLAUNCHER_H
#define VRILLANE_POSIXLAUNCHER_H

#ifndef _WIN32

#include "platform/launch/launcher.h"

// Starts one program by its absolute path, taken as bytes and never split,
// with no arguments: no shell, no search path, no current folder. The
// program runs detached, in a session of its own, and is no child of this
// process. start() returns once the program is running, or false when it
// could not be (missing, not executable, a relative path, a bad interpreter
// line).
class PosixLauncher : public Launcher
{
public:
    PosixLauncher() = default;

    // The show mode has no counterpart here: a started program's windows
    // come up as the window system shows new windows.
    bool start(const std::string &commandLine, int showMode) override;
};

#endif

#endif
