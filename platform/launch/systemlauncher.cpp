#include "platform/systemlauncher.h"

#ifdef _WIN32
#include "platform/win32launcher.h"
#else
#include "platform/posixlauncher.h"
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
