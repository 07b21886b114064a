/*
 * Hands out one shared, read-only registry, its type chosen by platform at build time.
 */
#include "systemregistry.h"

#ifdef _WIN32
#include "win32registry.h"
#else
#include "pathregistry.h"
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
