/*
 * Looks up the X screen's root visual in the list of depths and visuals and turns its class into a
 * verdict: nothing for true or direct colour, a sentence for the user otherwise. Whatever keeps
 * the question from being answered (another platform, no connection, no screen, a visual not
 * listed) also gives nothing, so the program is held back only by a visual that was found.
 */
#include "platform/display/colourmap.h"

#include <QGuiApplication>
#include <QString>

#ifdef VRILLANE_HAVE_XCB_SHM
#include <xcb/xcb.h>
#endif

namespace Platform {

std::optional<std::string> colourMappedScreen()
{
#ifdef VRILLANE_HAVE_XCB_SHM
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return std::nullopt;
    const xcb_setup_t *setup = xcb_get_setup(connection);
    // The iterator stands on the server's first screen and is not moved on, so that screen alone
    // is judged.
    const xcb_screen_t *screen = xcb_setup_roots_iterator(setup).data;
    if (!screen)
        return std::nullopt;
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            if (v.data->visual_id != screen->root_visual)
                continue;
            if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR || v.data->_class == XCB_VISUAL_CLASS_DIRECT_COLOR)
                return std::nullopt;
            return QStringLiteral("the X screen's %1-bit visual picks colours from a colour map; the program "
                                  "needs true colour (15, 16, 24 or 32 bits)")
                    .arg(screen->root_depth)
                    .toStdString();
        }
    }
#endif
    return std::nullopt;
}

} // namespace Platform
