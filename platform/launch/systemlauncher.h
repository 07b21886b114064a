#ifndef VRILLANE_SYSTEMLAUNCHER_H
#define VRILLANE_SYSTEMLAUNCHER_H

class Launcher;

// This platform's launcher, the counterpart of systemRegistry(): it starts
// what that registry names. One instance for the whole program.
Launcher &systemLauncher();

#endif
