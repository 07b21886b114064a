/*
 * Hands each start straight to systemLauncher() and returns its answer.
 */
#include "platform/processlauncher.h"

#include "platform/systemlauncher.h"

bool ProcessLauncher::start(const std::string &commandLine, int showMode)
{
    return systemLauncher().start(commandLine, showMode);
}
