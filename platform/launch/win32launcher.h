#ifndef VRILLANE_WIN32LAUNCHER_H
#define VRILLANE_WIN32LAUNCHER_H

#ifdef _WIN32

#include "platform/launch/launcher.h"

// Starts a command line as Windows does, through CreateProcessW: the system
// finds the program in the line (quoted or not) and passes on the rest. The
// line is UTF-8; one that is not valid UTF-8 starts nothing.
class Win32Launcher : public Launcher
{
public:
    Win32Launcher() = default;

    // The first window comes up in showMode (SW_SHOWNORMAL and the like).
    bool start(const std::string &commandLine, int showMode) override;
};

#endif

#endif
