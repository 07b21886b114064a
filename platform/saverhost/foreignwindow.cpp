#include "platform/saverhost/foreignwindow.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QScreen>

#ifdef VRILLANE_HAVE_XCB_SHM
#include <xcb/xcb.h>

#include <QSysInfo>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <vector>
#endif

#ifdef VRILLANE_HAVE_XCB_SHM

namespace {

// How the window's pixels lie in an image the server takes: a frame's
// 0xffRRGGBB pixels as they are, or each made anew from its three channels.
struct PixelLayout
{
    bool asIs = false;
    int bytesPerPixel = 4;
    int scanlinePad = 4; // bytes
    bool mostSignificantFirst = false;
    // Each channel's 8-bit value's part of a pixel.
    std::uint32_t red[256] = {};
    std::uint32_t green[256] = {};
    std::uint32_t blue[256] = {};
};

// The part of a pixel mask holds for an 8-bit channel value: its top bits
// where the mask is narrower, its bits repeated where wider.
void fillChannel(std::uint32_t (&table)[256], std::uint32_t mask)
{
    if (!mask)
        return;
    int shift = 0;
    while (!((mask >> shift) & 1u))
        ++shift;
    int bits = 0;
    while (shift + bits < 32 && ((mask >> (shift + bits)) & 1u))
        ++bits;
    for (std::uint32_t value = 0; value < 256; ++value) {
        std::uint32_t scaled = 0;
        if (bits <= 8) {
            scaled = value >> (8 - bits);
        } else {
            for (int have = 0; have < bits; have += 8)
                scaled = (scaled << 8) | value;
            scaled >>= (bits + 7) / 8 * 8 - bits;
        }
        table[value] = (scaled << shift) & mask;
    }
}

// The layout of a window of this depth and visual, or what keeps frames
// out of it (a visual that picks colours from a colour map).
std::optional<PixelLayout> pixelLayout(xcb_connection_t *connection, std::uint8_t depth, xcb_visualid_t visual,
                                       std::string &why)
{
    const xcb_setup_t *setup = xcb_get_setup(connection);
    const xcb_visualtype_t *type = nullptr;
    for (auto s = xcb_setup_roots_iterator(setup); s.rem && !type; xcb_screen_next(&s)) {
        for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem && !type; xcb_depth_next(&d)) {
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
                if (v.data->visual_id == visual) {
                    type = v.data;
                    break;
                }
            }
        }
    }
    int bitsPerPixel = 0;
    int scanlinePad = 0;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
        if (f.data->depth == depth) {
            bitsPerPixel = f.data->bits_per_pixel;
            scanlinePad = f.data->scanline_pad;
        }
    }
    static const char *const classes[] = { "static grey", "grey scale", "static colour", "pseudo-colour",
                                           "true colour", "direct colour" };
    if (!type || type->_class != XCB_VISUAL_CLASS_TRUE_COLOR || (bitsPerPixel != 8 && bitsPerPixel != 16
        && bitsPerPixel != 24 && bitsPerPixel != 32) || scanlinePad % 8 || !scanlinePad) {
        why = QStringLiteral("its %1-bit %2 visual picks colours from a colour map, and the saver draws only "
                             "in true colour (15, 16, 24 or 32 bits)")
                      .arg(depth)
                      .arg(QLatin1String(type && type->_class < std::size(classes) ? classes[type->_class]
                                                                                   : "unknown"))
                      .toStdString();
        if (type && type->_class == XCB_VISUAL_CLASS_TRUE_COLOR)
            why = QStringLiteral("its %1-bit visual takes %2 bits a pixel, which the saver can't draw in")
                          .arg(depth)
                          .arg(bitsPerPixel)
                          .toStdString();
        return std::nullopt;
    }
    PixelLayout layout;
    layout.bytesPerPixel = bitsPerPixel / 8;
    layout.scanlinePad = scanlinePad / 8;
    layout.mostSignificantFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    const bool littleEndian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    layout.asIs = bitsPerPixel == 32 && layout.mostSignificantFirst != littleEndian && type->red_mask == 0xff0000u
            && type->green_mask == 0xff00u && type->blue_mask == 0xffu;
    fillChannel(layout.red, type->red_mask);
    fillChannel(layout.green, type->green_mask);
    fillChannel(layout.blue, type->blue_mask);
    return layout;
}

// One row of a frame's pixels in the window's layout.
void convertRow(const PixelLayout &layout, const QRgb *from, int width, std::uint8_t *to)
{
    const int bytes = layout.bytesPerPixel;
    for (int x = 0; x < width; ++x) {
        const QRgb rgb = from[x];
        const std::uint32_t pixel = layout.red[qRed(rgb)] | layout.green[qGreen(rgb)] | layout.blue[qBlue(rgb)];
        for (int i = 0; i < bytes; ++i) {
            const int shift = 8 * (layout.mostSignificantFirst ? bytes - 1 - i : i);
            to[i] = std::uint8_t(pixel >> shift);
        }
        to += bytes;
    }
}

} // namespace

struct ForeignWindow::Private
{
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;
    std::uint8_t depth = 0;
    xcb_gcontext_t gc = 0;
    PixelLayout layout;
    // Exposures come in runs; the region is painted once the last is in.
    QRegion exposed;
};

namespace {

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
    if (!window) {
        const xcb_setup_t *setup = xcb_get_setup(connection);
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
        if (!screens.rem) {
            error = "the X display has no screen";
            return nullptr;
        }
        window = screens.data->root;
    }
    xcb_generic_error_t *failure = nullptr;
    xcb_get_geometry_reply_t *geometry
            = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), &failure);
    std::free(failure);
    failure = nullptr;
    xcb_get_window_attributes_reply_t *attributes
            = xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), &failure);
    std::free(failure);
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
    const std::optional<PixelLayout> layout = pixelLayout(connection, geometry->depth, attributes->visual, why);
    if (!layout) {
        std::free(geometry);
        std::free(attributes);
        error = QStringLiteral("can't draw into X window 0x%1: ").arg(qulonglong(window), 0, 16).toStdString() + why;
        return nullptr;
    }

    std::unique_ptr<ForeignWindow> foreign(new ForeignWindow);
    foreign->d = std::make_unique<Private>();
    Private &d = *foreign->d;
    d.layout = *layout;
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
    QCoreApplication::instance()->installNativeEventFilter(foreign.get());
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &events);
    d.gc = xcb_generate_id(connection);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    std::uint32_t black = 0;
    for (; screens.rem; xcb_screen_next(&screens)) {
        if (screens.data->root == d.root)
            black = screens.data->black_pixel;
    }
    const std::uint32_t values[] = { black, 0 };
    xcb_create_gc(connection, d.gc, window, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, values);
    foreign->updateGeometry();
    return foreign;
}

ForeignWindow::~ForeignWindow()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    if (d && d->gc && qGuiApp) {
        xcb_free_gc(d->connection, d->gc);
        xcb_flush(d->connection);
    }
}

QList<QRect> ForeignWindow::monitors()
{
    QList<QRect> areas;
    for (const QScreen *screen : QGuiApplication::screens())
        areas.append(screen->geometry());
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
    m_gone = true;
    Q_EMIT gone();
}

void ForeignWindow::fillBlack(const QRegion &region)
{
    if (m_gone || region.isEmpty())
        return;
    std::vector<xcb_rectangle_t> rectangles;
    for (const QRect &r : region.intersected(QRect(QPoint(0, 0), m_geometry.size()))) {
        rectangles.push_back({ std::int16_t(r.x()), std::int16_t(r.y()), std::uint16_t(r.width()),
                               std::uint16_t(r.height()) });
    }
    if (rectangles.empty())
        return;
    xcb_poly_fill_rectangle(d->connection, m_id, d->gc, std::uint32_t(rectangles.size()), rectangles.data());
    xcb_flush(d->connection);
}

void ForeignWindow::putImage(const QImage &image, const QRect &rect, const QPoint &offset)
{
    if (m_gone || rect.isEmpty() || image.format() != QImage::Format_RGB32 || !image.rect().contains(rect))
        return;
    // As many rows a request as the server takes, each in the window's own
    // pixel layout, padded as the server wants.
    const PixelLayout &layout = d->layout;
    const std::size_t pad = std::size_t(layout.scanlinePad);
    const std::size_t rowBytes = (std::size_t(rect.width()) * std::size_t(layout.bytesPerPixel) + pad - 1) / pad * pad;
    const std::size_t largest = std::size_t(xcb_get_maximum_request_length(d->connection)) * 4 - 64;
    const int rowsAtOnce = std::max(1, int(largest / rowBytes));
    std::vector<std::uint8_t> rows;
    for (int top = rect.top(); top <= rect.bottom(); top += rowsAtOnce) {
        const int count = std::min(rowsAtOnce, rect.bottom() + 1 - top);
        rows.assign(rowBytes * std::size_t(count), 0);
        for (int y = 0; y < count; ++y) {
            const auto *from = reinterpret_cast<const QRgb *>(image.constScanLine(top + y)) + rect.left();
            std::uint8_t *to = rows.data() + rowBytes * std::size_t(y);
            if (layout.asIs)
                std::memcpy(to, from, std::size_t(rect.width()) * 4);
            else
                convertRow(layout, from, rect.width(), to);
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
    switch (event->response_type & ~0x80) {
    case 0: {
        // Requests on a window that has just gone away fail; that is the
        // window's end, not a fault to report.
        const auto *error = reinterpret_cast<const xcb_generic_error_t *>(event);
        if (error->resource_id != m_id && error->resource_id != d->gc)
            return false;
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
        if (expose->count == 0) {
            const QRegion region = d->exposed;
            d->exposed = QRegion();
            Q_EMIT exposed(region);
        }
        return false;
    }
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY: {
        const auto *mapping = reinterpret_cast<const xcb_map_notify_event_t *>(event);
        if (mapping->window != m_id)
            return false;
        const bool shown = isShown();
        m_viewable = (event->response_type & ~0x80) == XCB_MAP_NOTIFY;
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
