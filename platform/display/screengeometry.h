#ifndef VRILLANE_SCREENGEOMETRY_H
#define VRILLANE_SCREENGEOMETRY_H

#include <QtContainerFwd>

class QRect;

// The screens' geometry windows are placed by: the areas they may take,
// whether positions are known at all, and the screen's size in twips.
namespace Platform {

// The parts of every screen that windows may take, in pixels.
QList<QRect> availableScreenAreas();
// False where the window system keeps windows' positions to itself.
bool windowPositionsKnown();

// Screen size in twips.
int screenWidthTwips();
int screenHeightTwips();

} // namespace Platform

#endif
