#ifndef VRILLANE_FRAMERENDERER_H
#define VRILLANE_FRAMERENDERER_H

#include "app/colorvalue.h"

#include <QRect>

#include <cstdint>

class HelixModel;
class Surface;

// Draws the helix into a back buffer: one frame advances every rung's phase
// and draws it, with one sine per frame and table look-ups for the rest.
namespace FrameRenderer {

// The designed client area of the main window, in pixels.
inline constexpr int DesignClientWidth = 319;
inline constexpr int DesignClientHeight = 403;

// One frame from black. Only what was drawn since the last frame is cleared,
// the rest of the buffer being black already; the pixels are those of a
// frame drawn on a cleared buffer. Returns the part of the buffer that can
// differ from before the call: what was drawn before it and what it drew.
// The rungs turn by advance times the speed: 1 for a frame of the design,
// at 60 frames a second.
QRect renderFrame(HelixModel &model, Surface &buffer, std::int16_t centerX, double advance = 1);
// One rung at phase degrees on row y: atom A, atom B over it, then the rung
// line from B up to A.
void drawLine(const HelixModel &model, Surface &buffer, std::int16_t centerX, double degrees, std::int16_t y,
              ColorValue color);

} // namespace FrameRenderer

#endif
