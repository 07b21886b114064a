#ifndef VRILLANE_COLOURMAP_H
#define VRILLANE_COLOURMAP_H

#include <optional>
#include <string>

namespace Platform {

// Why the screen can't show the program's pictures, in which every pixel
// is a colour of its own: an X screen whose visual picks its colours from
// a colour map (8-bit pseudo-colour). Nothing where it can.
std::optional<std::string> colourMappedScreen();

} // namespace Platform

#endif
