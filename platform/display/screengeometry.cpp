/*
 * Answers from Qt's present list of screens at each call and keeps nothing, so a changed screen
 * shows in the next answer. The sizes are the primary screen's, turned from pixels into twips.
 */
#include "platform/display/screengeometry.h"

#include "platform/process/twips.h"

#include <QGuiApplication>
#include <QList>
#include <QRect>
#include <QScreen>

namespace Platform {

QList<QRect> availableScreenAreas()
{
    QList<QRect> areas;
    for (const QScreen *screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    return areas;
}

bool windowPositionsKnown()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

int screenWidthTwips()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen the size is 0.
    return screen ? screen->geometry().width() * TwipsPerPixel : 0;
}

int screenHeightTwips()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() * TwipsPerPixel : 0;
}

} // namespace Platform
