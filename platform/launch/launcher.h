#ifndef VRILLANE_LAUNCHER_H
#define VRILLANE_LAUNCHER_H

#include <string>

// Starts another program as a separate process and does not wait for it.
// What the text names depends on the platform, as the registry's values do:
// - on Windows it is a command line, program and arguments, in UTF-8, read
//   as CreateProcess reads it;
// - elsewhere it is the bytes of one program's absolute path, which is never
//   split: the program starts with no arguments.
class Launcher
{
public:
    // Window show modes, as Win32 numbers them.
    static constexpr int ShowNormal = 1; // SW_SHOWNORMAL: shown and focused

    virtual ~Launcher() = default;

    // Starts commandLine detached. False when nothing could be started, which
    // includes a missing program and an empty command line; nothing else is
    // tried then.
    virtual bool start(const std::string &commandLine, int showMode) = 0;
};

#endif
