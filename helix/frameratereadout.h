#ifndef VRILLANE_FRAMERATEREADOUT_H
#define VRILLANE_FRAMERATEREADOUT_H

#include <QSize>

#include <string>

class Surface;

// The frame-rate readout as a picture shows it (-fps): the meter's lines in
// a small fixed font, white on a black box, in the bottom left corner.
namespace FrameRateReadout {

// The box that holds text; empty for no text.
QSize size(const std::string &text);
// Paints text's box with its top left corner at (x, y).
void paint(Surface &surface, int x, int y, const std::string &text);

} // namespace FrameRateReadout

#endif
