/*
 * Draws into an X window given by its id, over Qt's own xcb connection, and follows the window's
 * geometry, visibility and end. open() looks the window up, finds its pixel layout, installs a
 * native event filter and selects events; from then on nativeEventFilter() updates the state and
 * emits the signals, while fillBlack() and putImage() send drawing requests. Once the window is
 * marked gone, drawing and event handling stop for good. Without xcb support compiled in, open()
 * fails and the drawing methods do nothing.
 */
#include "platform/saverhost/foreignwindow.h"

#include "app/rounding.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QScreen>

#ifdef VRILLANE_HAVE_XCB_SHM
#include "platform/display/pixellayout.h"

#include <xcb/xcb.h>

#ifdef VRILLANE_HAVE_QPA
#include <qpa/qplatformscreen.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <vector>
#endif

#ifdef VRILLANE_HAVE_XCB_SHM

// The connection is borrowed from Qt and not closed here; gc is the one X resource created for the
// window, and the destructor frees it. layout is filled before open() hands out an object, so
// putImage() dereferences it without a check.
struct ForeignWindow::Private
{
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;
    std::uint8_t depth = 0;
    xcb_gcontext_t gc = 0;
    std::optional<PixelLayout> layout;
    // Exposures come in runs; the region is painted once the last is in.
    QRegion exposed;
};

namespace {

// Null when Qt runs on another platform plugin, such as Wayland, where there is no xcb connection
// to share.
xcb_connection_t *qtConnection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

} // namespace

bool ForeignWindow::displayReachable(const QByteArray &name)
{
    // Opens a connection of its own, so it needs no running Qt application. xcb_connect() does not
    // return null on failure: the error is asked for separately, and even a failed connection must
    // be disconnected. A null name means the DISPLAY variable.
    xcb_connection_t *connection = xcb_connect(name.isEmpty() ? nullptr : name.constData(), nullptr);
    const bool reachable = !xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    return reachable;
}

std::unique_ptr<ForeignWindow> ForeignWindow::open(unsigned long id, std::string &error)
{
    xcb_connection_t *connection = qtConnection();
    if (!connection) {
        error = "no X display";
        return nullptr;
    }
    xcb_window_t window = xcb_window_t(id);
    // An id of 0 stands for the root window of the display's first screen.
    if (!window) {
        const xcb_setup_t *setup = xcb_get_setup(connection);
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
        if (!screens.rem) {
            error = "the X display has no screen";
            return nullptr;
        }
        window = screens.data->root;
    }
    // Replies and errors are allocated by xcb and freed by the caller. A failed request gives a
    // null reply, and free() accepts null, so both paths share the same calls.
    xcb_generic_error_t *failure = nullptr;
    xcb_get_geometry_reply_t *geometry
            = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), &failure);
    std::free(failure);
    failure = nullptr;
    xcb_get_window_attributes_reply_t *attributes
            = xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), &failure);
    std::free(failure);
    // An input-only window exists but has no pixels, so it is turned down with a message of its
    // own.
    if (!geometry || !attributes || attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) {
        const bool exists = geometry && attributes;
        std::free(geometry);
        std::free(attributes);
        error = QStringLiteral("no X window 0x%1%2")
                        .arg(qulonglong(window), 0, 16)
                        .arg(exists ? QStringLiteral(" that can be drawn into") : QString())
                        .toStdString();
        return nullptr;
    }

    std::string why;
    const std::optional<PixelLayout> layout = PixelLayout::of(connection, geometry->depth, attributes->visual, why);
    if (!layout) {
        std::free(geometry);
        std::free(attributes);
        error = QStringLiteral("can't draw into X window 0x%1: ").arg(qulonglong(window), 0, 16).toStdString() + why;
        return nullptr;
    }

    std::unique_ptr<ForeignWindow> foreign(new ForeignWindow);
    foreign->d = std::make_unique<Private>();
    Private &d = *foreign->d;
    d.layout = layout;
    d.connection = connection;
    d.root = geometry->root;
    d.depth = geometry->depth;
    foreign->m_id = window;
    foreign->m_viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    // Added to what this connection already asks of the window (nothing,
    // for a window of someone else's); never the owner's keys or buttons.
    const std::uint32_t events = attributes->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY
            | XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_VISIBILITY_CHANGE;
    std::free(geometry);
    std::free(attributes);
    // The filter reads d and m_id, so it goes in after they are set. It goes in before the
    // requests below because those are unchecked: their errors arrive as events, and the filter
    // has to see them.
    QCoreApplication::instance()->installNativeEventFilter(foreign.get());
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &events);
    d.gc = xcb_generate_id(connection);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // The black pixel value belongs to a screen, so it is taken from the one whose root is the
    // window's.
    std::uint32_t black = 0;
    for (; screens.rem; xcb_screen_next(&screens)) {
        if (screens.data->root == d.root)
            black = screens.data->black_pixel;
    }
    // The values must follow the order of the mask bits: foreground first, then graphics
    // exposures, switched off by the 0.
    const std::uint32_t values[] = { black, 0 };
    xcb_create_gc(connection, d.gc, window, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, values);
    // Waiting for the replies in here also sends the requests queued above.
    foreign->updateGeometry();
    return foreign;
}

ForeignWindow::~ForeignWindow()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    // The connection ends with Qt's application, so the context is freed only while that still
    // exists. The flush sends the request now, as no later one may follow.
    if (d && d->gc && qGuiApp) {
        xcb_free_gc(d->connection, d->gc);
        xcb_flush(d->connection);
    }
}

QList<QRect> ForeignWindow::monitors()
{
    // In the X server's pixels, as the window's geometry is: Qt's own
    // geometry of a screen is scaled by QT_SCALE_FACTOR and the like.
    QList<QRect> areas;
    for (const QScreen *screen : QGuiApplication::screens()) {
#ifdef VRILLANE_HAVE_QPA
        if (const QPlatformScreen *native = screen->handle()) {
            areas.append(native->geometry());
            continue;
        }
#endif
        // Without the native geometry the size is scaled back by the pixel ratio: 1280 by 720 at
        // 1.5 becomes 1920 by 1080. The corner is used as Qt gives it.
        const QRect logical = screen->geometry();
        const qreal ratio = screen->devicePixelRatio();
        areas.append(QRect(logical.topLeft(), QSize(RoundToInt32(logical.width() * ratio),
                                                     RoundToInt32(logical.height() * ratio))));
    }
    return areas;
}

void ForeignWindow::updateGeometry()
{
    if (m_gone)
        return;
    xcb_generic_error_t *failure = nullptr;
    xcb_get_geometry_reply_t *geometry
            = xcb_get_geometry_reply(d->connection, xcb_get_geometry(d->connection, m_id), &failure);
    std::free(failure);
    failure = nullptr;
    // xcb_get_geometry() gives a position relative to the parent, which may be a window manager's
    // frame. Translating the window's own (0, 0) to the root gives its place on the screen.
    xcb_translate_coordinates_reply_t *place = xcb_translate_coordinates_reply(
            d->connection, xcb_translate_coordinates(d->connection, m_id, d->root, 0, 0), &failure);
    std::free(failure);
    if (geometry && place)
        m_geometry = QRect(place->dst_x, place->dst_y, geometry->width, geometry->height);
    else
        markGone();
    std::free(geometry);
    std::free(place);
}

void ForeignWindow::markGone()
{
    if (m_gone)
        return;
    // Set before the signal, so that a slot calling back in finds drawing already stopped, and
    // gone() is emitted at most once.
    m_gone = true;
    Q_EMIT gone();
}

void ForeignWindow::fillBlack(const QRegion &region)
{
    if (m_gone || region.isEmpty())
        return;
    std::vector<xcb_rectangle_t> rectangles;
    // The region is in window coordinates; parts outside the window are cut off before the numbers
    // are narrowed to 16 bits.
    for (const QRect &r : region.intersected(QRect(QPoint(0, 0), m_geometry.size()))) {
        rectangles.push_back({ std::int16_t(r.x()), std::int16_t(r.y()), std::uint16_t(r.width()),
                               std::uint16_t(r.height()) });
    }
    if (rectangles.empty())
        return;
    xcb_poly_fill_rectangle(d->connection, m_id, d->gc, std::uint32_t(rectangles.size()), rectangles.data());
    xcb_flush(d->connection);
}

// Copies rect of the image to the same place in the window, moved by offset: a rect at (10, 20)
// with offset (5, 5) lands at (15, 25). Other formats are refused because the rows are read as
// 32-bit QRgb values.
void ForeignWindow::putImage(const QImage &image, const QRect &rect, const QPoint &offset)
{
    if (m_gone || rect.isEmpty() || image.format() != QImage::Format_RGB32 || !image.rect().contains(rect))
        return;
    // As many rows a request as the server takes, each in the window's own
    // pixel layout, padded as the server wants.
    const PixelLayout &layout = *d->layout;
    const std::size_t rowBytes = layout.rowBytes(rect.width());
    // The server states its limit in units of 4 bytes; 64 bytes are kept back for the request's
    // header. A limit of 65535 units leaves 262076 bytes, which is 34 rows of 7680 bytes.
    const std::size_t largest = std::size_t(xcb_get_maximum_request_length(d->connection)) * 4 - 64;
    // At least one row, since a step of 0 would keep the loop from ending.
    const int rowsAtOnce = std::max(1, int(largest / rowBytes));
    std::vector<std::uint8_t> rows;
    for (int top = rect.top(); top <= rect.bottom(); top += rowsAtOnce) {
        // The last band may be shorter; QRect's bottom() is the last row inside it, hence the + 1.
        const int count = std::min(rowsAtOnce, rect.bottom() + 1 - top);
        rows.assign(rowBytes * std::size_t(count), 0);
        for (int y = 0; y < count; ++y) {
            const auto *from = reinterpret_cast<const QRgb *>(image.constScanLine(top + y)) + rect.left();
            std::uint8_t *to = rows.data() + rowBytes * std::size_t(y);
            layout.convertRow(from, rect.width(), to);
        }
        xcb_put_image(d->connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_id, d->gc, std::uint16_t(rect.width()),
                      std::uint16_t(count), std::int16_t(rect.left() + offset.x()), std::int16_t(top + offset.y()), 0,
                      d->depth, std::uint32_t(rows.size()), rows.data());
    }
    xcb_flush(d->connection);
}

// Events of the window are noted and left to Qt too, which may watch the
// same window (the root window) for its own reasons; only the errors its
// end causes are taken out, so that Qt does not report them.
bool ForeignWindow::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result)
{
    Q_UNUSED(result);
    if (eventType != "xcb_generic_event_t" || m_gone)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit only marks an event sent by another client, so it is masked off before the type
    // is compared.
    switch (event->response_type & ~0x80) {
    case 0: {
        // Requests on a window that has just gone away fail; that is the
        // window's end, not a fault to report.
        const auto *error = reinterpret_cast<const xcb_generic_error_t *>(event);
        if (error->resource_id != m_id && error->resource_id != d->gc)
            return false;
        // These two constants are the error codes for a bad window and a bad drawable. Other
        // errors on the window or its context are swallowed without ending it.
        if (error->error_code == XCB_WINDOW || error->error_code == XCB_DRAWABLE)
            markGone();
        return true;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto *destroyed = reinterpret_cast<const xcb_destroy_notify_event_t *>(event);
        if (destroyed->window == m_id)
            markGone();
        return false;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto *configured = reinterpret_cast<const xcb_configure_notify_event_t *>(event);
        if (configured->window != m_id)
            return false;
        // A configure event can also report a mere restacking, so the old geometry is kept to
        // signal real changes only. updateGeometry() asks the server again and may find the window
        // gone.
        const QRect before = m_geometry;
        updateGeometry();
        if (!m_gone && m_geometry != before)
            Q_EMIT geometryChanged();
        return false;
    }
    case XCB_EXPOSE: {
        const auto *expose = reinterpret_cast<const xcb_expose_event_t *>(event);
        if (expose->window != m_id)
            return false;
        d->exposed += QRect(expose->x, expose->y, expose->width, expose->height);
        // count tells how many expose events of this run are still to come; 0 marks the last.
        if (expose->count == 0) {
            // Taken out and cleared before the signal, so that exposures handled while a slot runs
            // start a new region.
            const QRegion region = d->exposed;
            d->exposed = QRegion();
            Q_EMIT exposed(region);
        }
        return false;
    }
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY: {
        // Map and unmap events have the window field at the same place, so one type reads both.
        const auto *mapping = reinterpret_cast<const xcb_map_notify_event_t *>(event);
        if (mapping->window != m_id)
            return false;
        const bool shown = isShown();
        m_viewable = (event->response_type & ~0x80) == XCB_MAP_NOTIFY;
        // An earlier obscured state says nothing about a newly mapped window; a visibility event
        // reports it anew.
        if (m_viewable)
            m_obscured = false;
        if (shown != isShown())
            Q_EMIT shownChanged();
        return false;
    }
    case XCB_VISIBILITY_NOTIFY: {
        const auto *visibility = reinterpret_cast<const xcb_visibility_notify_event_t *>(event);
        if (visibility->window != m_id)
            return false;
        const bool shown = isShown();
        // A partly covered window does not count as obscured.
        m_obscured = visibility->state == XCB_VISIBILITY_FULLY_OBSCURED;
        if (shown != isShown())
            Q_EMIT shownChanged();
        return false;
    }
    default:
        return false;
    }
}

#else

// Empty, but defined, because destroying the owning pointer d needs a complete type.
struct ForeignWindow::Private
{
};

bool ForeignWindow::displayReachable(const QByteArray &)
{
    return false;
}

std::unique_ptr<ForeignWindow> ForeignWindow::open(unsigned long, std::string &error)
{
    error = "this build of the program draws into no other window";
    return nullptr;
}

ForeignWindow::~ForeignWindow() = default;

QList<QRect> ForeignWindow::monitors()
{
    return {};
}

void ForeignWindow::updateGeometry() {}
void ForeignWindow::markGone() {}
void ForeignWindow::fillBlack(const QRegion &) {}
void ForeignWindow::putImage(const QImage &, const QRect &, const QPoint &) {}

bool ForeignWindow::nativeEventFilter(const QByteArray &, void *, qintptr *)
{
    return false;
}

#endif
