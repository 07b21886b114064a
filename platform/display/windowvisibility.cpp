/*
 * Combines Qt's own window state, polled at each isSeen() call, with X11 cover state that arrives
 * through a native event filter. isSeen() calls watch() once Qt's checks pass, and watch()
 * subscribes to visibility events when the window id changes. The filter then updates m_covered
 * between calls; without VRILLANE_HAVE_XCB_SHM it stays false.
 */
#include "platform/display/windowvisibility.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#ifdef VRILLANE_HAVE_XCB_SHM
#include <xcb/xcb.h>

#include <cstdlib>
#endif

WindowVisibility::WindowVisibility(QWidget *window)
    : m_window(window)
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

WindowVisibility::~WindowVisibility()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool WindowVisibility::isSeen()
{
    // The QPointer turns null when the widget is deleted, so a destroyed window counts as unseen.
    if (!m_window || !m_window->isVisible() || m_window->isMinimized())
        return false;
    const QWindow *handle = m_window->windowHandle();
    // This must come before watch(), whose winId() would create a native window if there were
    // none.
    if (!handle || !handle->isExposed())
        return false;
    watch();
    return !m_covered && !m_stacking.isCovered(m_watched);
}

void WindowVisibility::watch()
{
#ifdef VRILLANE_HAVE_XCB_SHM
    const unsigned long id = m_window->winId();
    if (id == m_watched || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    m_watched = id;
    // The old state belonged to the previous native window.
    m_covered = false;
    // Added to the events Qt asks for, which it keeps as they are.
    xcb_get_window_attributes_reply_t *attributes
            = xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr);
    if (!attributes)
        return;
    const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
    std::free(attributes);
    xcb_change_window_attributes(connection, id, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
#endif
}

bool WindowVisibility::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result)
{
    Q_UNUSED(result);
#ifdef VRILLANE_HAVE_XCB_SHM
    if (m_watched == 0 || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks events sent by another client: 0x8f & 0x7f gives 15, VisibilityNotify.
    if ((event->response_type & 0x7f) == XCB_VISIBILITY_NOTIFY) {
        const auto *visibility = static_cast<const xcb_visibility_notify_event_t *>(message);
        // A partly obscured window still counts as seen.
        if (visibility->window == m_watched)
            m_covered = visibility->state == XCB_VISIBILITY_FULLY_OBSCURED;
    }
#else
    Q_UNUSED(eventType);
    Q_UNUSED(message);
#endif
    // Qt handles every event as before.
    return false;
}
