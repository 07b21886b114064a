#ifndef VRILLANE_FRAMERENDERER_H
#define VRILLANE_FRAMERENDERER_H

#include "app/colorvalue.h"

#include <cstdint>

class HelixModel;
class Surface;

// Draws the helix into a back buffer: one frame advances every rung's phase
// and draws it, with one sine per frame and table look-ups for the rest.
namespace FrameRenderer {

// The designed client area of the main window, in pixels.
inline constexpr int DesignClientWidth = 319;
inline constexpr int DesignClientHeight = 403;

void renderFrame(HelixModel &model, Surface &buffer, std::int16_t centerX);
void drawLine(const HelixModel &model, Surface &buffer, std::int16_t centerX, double degrees, std::int16_t y,
              ColorValue color);

} // namespace FrameRenderer

#endif
