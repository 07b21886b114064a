#ifndef VRILLANE_WIN32LAUNCHER_H
#define VRILLANE_WIN32LAUNCHER_H

#ifdef _WIN32

#include "platform/launcher.h"

// Starts a command line as Windows does, through CreateProcessA: the system
// finds the program in the line (quoted or not) and passes on the rest.
class Win32Launcher : public Launcher
{
public:
    Win32Launcher() = default;

    // The first window comes up in showMode (SW_SHOWNORMAL and the like).
    bool start(const std::string &commandLine, int showMode) override;
};

#endif

#endif
