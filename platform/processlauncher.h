#ifndef VRILLANE_PROCESSLAUNCHER_H
#define VRILLANE_PROCESSLAUNCHER_H

#include "platform/launcher.h"

// The platform's launcher (systemLauncher()) as an object of its own, for
// callers that keep one.
class ProcessLauncher : public Launcher
{
public:
    ProcessLauncher() = default;

    bool start(const std::string &commandLine, int showMode) override;
};

#endif
