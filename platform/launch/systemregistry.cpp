/*
 * Chooses the registry implementation at compile time and constructs the shared const instance on
 * first use.
 */
#include "platform/launch/systemregistry.h"

#ifdef _WIN32
#include "platform/launch/win32registry.h"
#else
#include "platform/launch/pathregistry.h"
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
