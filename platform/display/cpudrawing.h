#ifndef VRILLANE_CPUDRAWING_H
#define VRILLANE_CPUDRAWING_H

namespace Platform {

// The program draws with the CPU alone, into shared memory: keeps Qt from
// loading the OpenGL stacks its window-system support reaches for on its own
// (on Wayland its EGL buffer integration, and with it Mesa and its compiler,
// tens of megabytes). Called before the application object is made; a
// choice the user made in Qt's own variables stands.
void drawWithCpuOnly();

} // namespace Platform

#endif
