#ifndef VRILLANE_QCOLORVALUE_H
#define VRILLANE_QCOLORVALUE_H

#include "app/colorvalue.h"

#include <QColor>

// The program's colours as Qt's, and back.
namespace Platform {

inline QColor toQColor(ColorValue color)
{
    return QColor(colorRed(color), colorGreen(color), colorBlue(color));
}

inline ColorValue toColorValue(const QColor &color)
{
    return makeColorValue(color.red(), color.green(), color.blue());
}

} // namespace Platform

#endif
