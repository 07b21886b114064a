#ifndef VRILLANE_LAUNCHER_H
#define VRILLANE_LAUNCHER_H

#include <string>

// Starts another program as a separate process and does not wait for it.
class Launcher
{
public:
    // Window show modes, as Win32 numbers them.
    static constexpr int ShowNormal = 1; // SW_SHOWNORMAL: shown and focused

    virtual ~Launcher() = default;

    // Starts commandLine detached. False when nothing could be started, which
    // includes a missing program and an empty command line.
    virtual bool start(const std::string &commandLine, int showMode) = 0;
};

#endif
