/*
 * Asks the X server for its power state over Qt's connection, which the constructor keeps only
 * once it has found the extension present. isOn() waits for the reply and leaves the verdict to
 * isOnAt(); a question that can't be asked or gets no reply counts as on.
 */
#include "platform/display/dpmspower.h"

#ifdef VRILLANE_HAVE_XCB_DPMS
#include <QGuiApplication>

#include <xcb/dpms.h>
#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace {

constexpr int PowerLevelOn = 0;

} // namespace

DpmsPower::DpmsPower()
{
#ifdef VRILLANE_HAVE_XCB_DPMS
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    // xcb caches this answer and owns it, so it is not freed.
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_dpms_id);
    if (extension && extension->present)
        m_connection = connection;
#endif
}

bool DpmsPower::isOn()
{
#ifdef VRILLANE_HAVE_XCB_DPMS
    auto *connection = static_cast<xcb_connection_t *>(m_connection);
    if (!connection)
        return true;
    xcb_dpms_info_reply_t *info = xcb_dpms_info_reply(connection, xcb_dpms_info(connection), nullptr);
    if (!info)
        return true;
    const bool on = isOnAt(info->state != 0, info->power_level);
    // The reply is the caller's to free, and its fields are read before that.
    std::free(info);
    return on;
#else
    return true;
#endif
}

bool DpmsPower::isOnAt(bool enabled, int powerLevel)
{
    // Disabled, the server switches no monitor off, whatever level it last
    // reported.
    return !enabled || powerLevel == PowerLevelOn;
}
