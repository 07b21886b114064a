#ifndef VRILLANE_SYSTEMREGISTRY_H
#define VRILLANE_SYSTEMREGISTRY_H

class Registry;

// This platform's registry: the Win32 registry on Windows, elsewhere a
// read-only stand-in that knows where the system information tool is.
// One instance for the whole program.
const Registry &systemRegistry();

#endif
