#ifndef VRILLANE_PROCESSLAUNCHER_H
#define VRILLANE_PROCESSLAUNCHER_H

#include "platform/launcher.h"

// The program launcher on top of QProcess: the command line is split into
// the program and its arguments the way a shell would (double quotes group),
// and the program is started detached.
class ProcessLauncher : public Launcher
{
public:
    // The show mode has no counterpart here: a started program's windows
    // come up as the window system shows new windows.
    bool start(const std::string &commandLine, int showMode) override;
};

#endif
