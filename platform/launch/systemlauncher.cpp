/*
 * Picks this platform's launcher at compile time and builds it on the first call.
 */
#include "platform/launch/systemlauncher.h"

#ifdef _WIN32
#include "platform/launch/win32launcher.h"
#else
#include "platform/launch/posixlauncher.h"
#endif

Launcher &systemLauncher()
{
#ifdef _WIN32
    static Win32Launcher launcher;
#else
    static PosixLauncher launcher;
#endif
    return launcher;
}
