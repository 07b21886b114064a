#include "platform/display/windowpresenter.h"

#include "platform/display/waylandpresenter.h"

#include <QGuiApplication>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#ifdef VRILLANE_HAVE_XCB_SHM
#include <QEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QRegion>
#include <QWindow>

#include "platform/display/pixellayout.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#endif

#ifdef VRILLANE_HAVE_XCB_SHM

namespace {

// Marks region of widget, in its coordinates, for repainting, and the same
// of every child widget under it: Qt leaves an opaque child out of its
// parent's repaint, taking it to be unchanged.
void markForRepaint(QWidget *widget, const QRegion &region)
{
    widget->update(region);
    for (QObject *object : widget->children()) {
        auto *child = qobject_cast<QWidget *>(object);
        if (!child || child->isWindow() || !child->isVisible())
            continue;
        const QRegion under = region.translated(-child->pos()) & child->rect();
        if (!under.isEmpty())
            markForRepaint(child, under);
    }
}

// Qt answers an expose from its backing store, which the frames put
// straight into the window never reach: left alone it would put back
// whatever it last painted there itself. The exposed part is marked for
// repainting first, so that what Qt puts back is the window's current
// frame, painted anew from its back buffer.
class ExposeWatcher : public QObject
{
public:
    void watch(QWidget *widget)
    {
        QWindow *window = widget->windowHandle();
        if (window == m_window && widget == m_widget)
            return;
        if (m_window)
            m_window->removeEventFilter(this);
        m_widget = widget;
        m_window = window;
        m_exposed = window && window->isExposed();
        if (window)
            window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window || !m_widget)
            return false;
        if (event->type() == QEvent::Expose) {
            // Shown again after being off the screen (minimised, unmapped):
            // all of it is new.
            const bool exposed = m_window->isExposed();
            if (exposed && !m_exposed)
                markForRepaint(m_widget, m_widget->rect());
            m_exposed = exposed;
        } else if (event->type() == QEvent::Paint) {
            // An expose of a window already on screen, in the window's
            // coordinates; Qt's own handling of it comes next.
            markForRepaint(m_widget, static_cast<QPaintEvent *>(event)->region());
        }
        return false;
    }

private:
    QPointer<QWidget> m_widget;
    QPointer<QWindow> m_window;
    bool m_exposed = false;
};

} // namespace

struct WindowPresenter::Private
{
    // A shared segment, laid out as the image is, and its last upload.
    struct Segment
    {
        xcb_shm_seg_t id = 0;
        void *memory = nullptr;
        std::size_t size = 0;
        bool pending = false;
        xcb_void_cookie_t upload {};
        // The request after the upload whose answer tells that the server
        // has read the segment; none sent yet while unfenced.
        bool fenced = false;
        unsigned int fence = 0;
    };

    // Set for good once the display turned out not to take these frames.
    bool declined = false;
    xcb_connection_t *connection = nullptr;
    xcb_window_t window = 0;
    std::uint8_t depth = 0;
    // The window's pixels, which the frames are put in.
    std::optional<PixelLayout> layout;
    xcb_gcontext_t gc = 0;
    // Frames take turns, so that one answer from the server covers two of
    // them and the answer wanted is in long before it is needed.
    Segment segments[2];
    int next = 0;
    bool fenceOutstanding = false;
    xcb_get_input_focus_cookie_t fence {};
    ExposeWatcher exposes;

    enum class Put { Shown, Declined, Lost };

    bool connect();
    bool useWindow(xcb_window_t id);
    // One frame's part into the window: shown, declined for good, or lost
    // on its way (the window needs all of it again).
    Put put(xcb_window_t target, const QImage &image, const QRect &rect, const QPoint &offset);
    bool reserve(Segment &segment, std::size_t bytes);
    void sendFence();
    // Waits for the segment's last upload to have been read; false if the
    // upload failed.
    bool settle(Segment &segment);
    void freeSegment(Segment &segment);
    void freeAll();
};

bool WindowPresenter::Private::connect()
{
    if (connection)
        return !xcb_connection_has_error(connection);
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    const xcb_query_extension_reply_t *shm = xcb_get_extension_data(connection, &xcb_shm_id);
    return shm && shm->present;
}

bool WindowPresenter::Private::useWindow(xcb_window_t id)
{
    if (id == window)
        return true;
    if (gc)
        xcb_free_gc(connection, gc);
    gc = 0;
    window = 0;
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr);
    xcb_get_window_attributes_reply_t *attributes
            = xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr);
    std::string whyNot;
    layout = geometry && attributes ? PixelLayout::of(connection, geometry->depth, attributes->visual, whyNot)
                                    : std::nullopt;
    const bool usable = layout.has_value();
    if (usable)
        depth = geometry->depth;
    std::free(geometry);
    std::free(attributes);
    if (!usable)
        return false;
    gc = xcb_generate_id(connection);
    // Nothing is copied between drawables, so no expose events to ask for.
    const std::uint32_t noExposures = 0;
    xcb_create_gc(connection, gc, id, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    window = id;
    return true;
}

bool WindowPresenter::Private::reserve(Segment &segment, std::size_t bytes)
{
    if (segment.memory && segment.size >= bytes)
        return true;
    freeSegment(segment);
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0)
        return false;
    void *mapped = shmat(id, nullptr, 0);
    xcb_generic_error_t *error = nullptr;
    xcb_shm_seg_t seg = 0;
    if (mapped != reinterpret_cast<void *>(-1)) {
        seg = xcb_generate_id(connection);
        error = xcb_request_check(connection, xcb_shm_attach_checked(connection, seg, std::uint32_t(id), 0));
    }
    // Marked for removal at once: it goes when the server and this process
    // have both let go of it, however the process ends.
    shmctl(id, IPC_RMID, nullptr);
    if (mapped == reinterpret_cast<void *>(-1))
        return false;
    if (error) {
        // A server on another machine can't reach the segment.
        std::free(error);
        shmdt(mapped);
        return false;
    }
    segment.memory = mapped;
    segment.id = seg;
    segment.size = bytes;
    return true;
}

void WindowPresenter::Private::sendFence()
{
    if (fenceOutstanding)
        std::free(xcb_get_input_focus_reply(connection, fence, nullptr));
    fence = xcb_get_input_focus(connection);
    fenceOutstanding = true;
    for (Segment &segment : segments) {
        if (segment.pending && !segment.fenced) {
            segment.fenced = true;
            segment.fence = fence.sequence;
        }
    }
}

bool WindowPresenter::Private::settle(Segment &segment)
{
    if (!segment.pending)
        return true;
    if (!segment.fenced) {
        sendFence();
        xcb_flush(connection);
    }
    if (fenceOutstanding && fence.sequence == segment.fence) {
        std::free(xcb_get_input_focus_reply(connection, fence, nullptr));
        fenceOutstanding = false;
    }
    segment.pending = false;
    segment.fenced = false;
    // Answered at once: the fence's answer came after the upload's.
    xcb_generic_error_t *error = xcb_request_check(connection, segment.upload);
    std::free(error);
    return error == nullptr;
}

void WindowPresenter::Private::freeSegment(Segment &segment)
{
    if (!segment.memory)
        return;
    settle(segment);
    xcb_shm_detach(connection, segment.id);
    shmdt(segment.memory);
    segment.memory = nullptr;
    segment.size = 0;
}

void WindowPresenter::Private::freeAll()
{
    if (!connection)
        return;
    if (!qGuiApp) {
        // The connection went with the application; the server let go of
        // the segments and the context when it closed.
        for (Segment &segment : segments) {
            if (segment.memory)
                shmdt(segment.memory);
            segment = Segment();
        }
        connection = nullptr;
        return;
    }
    for (Segment &segment : segments)
        freeSegment(segment);
    if (fenceOutstanding)
        std::free(xcb_get_input_focus_reply(connection, fence, nullptr));
    fenceOutstanding = false;
    if (gc)
        xcb_free_gc(connection, gc);
    gc = 0;
    window = 0;
    xcb_flush(connection);
}

#else

struct WindowPresenter::Private
{
    void freeAll() {}
};

#endif

WindowPresenter::WindowPresenter()
    : d(std::make_unique<Private>()),
      m_wayland(std::make_unique<WaylandPresenter>())
{
}

WindowPresenter::~WindowPresenter()
{
    d->freeAll();
}

void WindowPresenter::release()
{
    d->freeAll();
    m_wayland->release();
}

bool WindowPresenter::isShown()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland")) || m_wayland->isShown();
}

bool WindowPresenter::awaitsCompositor()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland")) && m_wayland->awaitsCompositor();
}

bool WindowPresenter::present(QWidget *window, const QImage &image, const QRect &rect, const QPoint &offset)
{
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return m_wayland->present(window, image, rect, offset);
#ifdef VRILLANE_HAVE_XCB_SHM
    if (d->declined || !window || !window->isVisible() || window->isMinimized()
        || image.format() != QImage::Format_RGB32 || window->devicePixelRatioF() != 1.0
        || !image.rect().contains(rect) || rect.isEmpty())
        return false;
    switch (d->put(xcb_window_t(window->winId()), image, rect, offset)) {
    case Private::Put::Shown:
        d->exposes.watch(window);
        return true;
    case Private::Put::Declined:
        return false;
    case Private::Put::Lost:
        // A frame did not reach the window: Qt paints it all again.
        window->update();
        return false;
    }
    return false;
#else
    Q_UNUSED(window);
    Q_UNUSED(image);
    Q_UNUSED(rect);
    Q_UNUSED(offset);
    return false;
#endif
}

bool WindowPresenter::presentInto(unsigned long nativeWindow, const QImage &image, const QRect &rect,
                                  const QPoint &offset)
{
#ifdef VRILLANE_HAVE_XCB_SHM
    if (d->declined || !nativeWindow || image.format() != QImage::Format_RGB32 || !image.rect().contains(rect)
        || rect.isEmpty())
        return false;
    return d->put(xcb_window_t(nativeWindow), image, rect, offset) == Private::Put::Shown;
#else
    Q_UNUSED(nativeWindow);
    Q_UNUSED(image);
    Q_UNUSED(rect);
    Q_UNUSED(offset);
    return false;
#endif
}

#ifdef VRILLANE_HAVE_XCB_SHM
WindowPresenter::Private::Put WindowPresenter::Private::put(xcb_window_t target, const QImage &image,
                                                            const QRect &rect, const QPoint &offset)
{
    if (!connect() || !useWindow(target)) {
        declined = true;
        return Put::Declined;
    }
    WindowPresenter::Private *d = this;
    Private::Segment &segment = d->segments[d->next];
    d->next = 1 - d->next;
    if (!d->settle(segment)) {
        d->declined = true;
        d->freeAll();
        return Put::Lost;
    }
    // The segment holds the whole image in the window's pixels, rows padded
    // as the server reads them.
    const PixelLayout &layout = *d->layout;
    const std::size_t stride = layout.rowBytes(image.width());
    const std::size_t pixel = std::size_t(layout.bytesPerPixel());
    if (image.width() > 0xffff || image.height() > 0xffff
        || !d->reserve(segment, stride * std::size_t(image.height()))) {
        d->declined = true;
        return Put::Declined;
    }
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const std::size_t at = std::size_t(y) * stride + std::size_t(rect.left()) * pixel;
        layout.convertRow(reinterpret_cast<const QRgb *>(image.constScanLine(y)) + rect.left(), rect.width(),
                          static_cast<std::uint8_t *>(segment.memory) + at);
    }
    const QPoint to = rect.topLeft() + offset;
    segment.upload = xcb_shm_put_image_checked(d->connection, d->window, d->gc, std::uint16_t(image.width()),
                                               std::uint16_t(image.height()), std::uint16_t(rect.left()),
                                               std::uint16_t(rect.top()), std::uint16_t(rect.width()),
                                               std::uint16_t(rect.height()), std::int16_t(to.x()),
                                               std::int16_t(to.y()), d->depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0,
                                               segment.id, 0);
    segment.pending = true;
    // The segment the next frame takes wants an answer by then.
    const Private::Segment &following = d->segments[d->next];
    if (following.pending && !following.fenced)
        d->sendFence();
    xcb_flush(d->connection);
    return Put::Shown;
}
#endif
