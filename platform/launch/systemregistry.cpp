#include "platform/systemregistry.h"

#ifdef _WIN32
#include "platform/win32registry.h"
#else
#include "platform/pathregistry.h"
#endif

const Registry &systemRegistry()
{
#ifdef _WIN32
    static const Win32Registry registry;
#else
    static const PathRegistry registry;
#endif
    return registry;
}
