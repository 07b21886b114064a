#include "platform/display/waylandpresenter.h"

#include <QGuiApplication>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <QWindow>

#ifdef VRILLANE_HAVE_WAYLAND
#include "platform/display/waylandframes.h"

#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#endif

#ifdef VRILLANE_HAVE_WAYLAND

struct WaylandPresenter::Private
{
    // Set for good once the compositor turned out not to take these frames.
    bool declined = false;
    wl_display *display = nullptr;
    // The presenter's own queue, so its events are handled here, between
    // two frames, and never by Qt.
    wl_event_queue *queue = nullptr;
    wl_display *displayOnQueue = nullptr;
    wl_registry *registry = nullptr;
    wl_compositor *compositor = nullptr;
    wl_subcompositor *subcompositor = nullptr;
    wl_shm *shm = nullptr;

    wl_surface *parent = nullptr;
    wl_surface *surface = nullptr;
    wl_subsurface *subsurface = nullptr;
    std::unique_ptr<WaylandFrames> frames;
    QPoint position;
    bool positioned = false;

    bool connect();
    bool useParent(wl_surface *surface);
    // Whether a frame of this image can go up over window at offset; takes
    // the frames' surface off the window when not.
    bool usable(QWidget *window, const QImage &image, const QRect &rect, const QPoint &offset);
    wl_surface *parentSurface(QWidget *window) const;
    // Moves the frames' surface to offset in the window's client area.
    void place(QWidget *window, const QPoint &offset);
    // Takes the frames' surface off the window, which Qt then paints whole.
    void hide(QWidget *window);
    void freeSurface();
    void freeAll();

    static void global(void *data, wl_registry *registry, std::uint32_t name, const char *interface,
                       std::uint32_t version);
    static void globalRemove(void *, wl_registry *, std::uint32_t) {}
    static const wl_registry_listener registryListener;
};

const wl_registry_listener WaylandPresenter::Private::registryListener = { global, globalRemove };

void WaylandPresenter::Private::global(void *data, wl_registry *registry, std::uint32_t name, const char *interface,
                                       std::uint32_t version)
{
    auto *d = static_cast<Private *>(data);
    const auto bind = [&](const wl_interface *wanted, std::uint32_t upTo) {
        return wl_registry_bind(registry, name, wanted, std::min(version, upTo));
    };
    // Version 4 for damage in buffer coordinates.
    if (std::strcmp(interface, wl_compositor_interface.name) == 0 && version >= 4)
        d->compositor = static_cast<wl_compositor *>(bind(&wl_compositor_interface, 4));
    else if (std::strcmp(interface, wl_subcompositor_interface.name) == 0)
        d->subcompositor = static_cast<wl_subcompositor *>(bind(&wl_subcompositor_interface, 1));
    else if (std::strcmp(interface, wl_shm_interface.name) == 0)
        d->shm = static_cast<wl_shm *>(bind(&wl_shm_interface, 1));
}

bool WaylandPresenter::Private::connect()
{
    if (queue)
        return compositor && subcompositor && shm;
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return false;
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    display = native ? static_cast<wl_display *>(native->nativeResourceForIntegration("wl_display")) : nullptr;
    if (!display)
        return false;
    queue = wl_display_create_queue(display);
    displayOnQueue = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(displayOnQueue), queue);
    registry = wl_display_get_registry(displayOnQueue);
    wl_registry_add_listener(registry, &registryListener, this);
    // Once, at the first frame: the globals the presenter needs.
    wl_display_roundtrip_queue(display, queue);
    return compositor && subcompositor && shm;
}

bool WaylandPresenter::Private::useParent(wl_surface *window)
{
    if (window == parent && surface)
        return true;
    freeSurface();
    parent = window;
    surface = wl_compositor_create_surface(compositor);
    subsurface = wl_subcompositor_get_subsurface(subcompositor, surface, parent);
    if (!surface || !subsurface)
        return false;
    // Frames go up as they come, not with the window's own commits.
    wl_subsurface_set_desync(subsurface);
    // Input goes to the window below: an empty input region.
    wl_region *none = wl_compositor_create_region(compositor);
    wl_surface_set_input_region(surface, none);
    wl_region_destroy(none);
    frames = std::make_unique<WaylandFrames>(compositor, shm, surface);
    positioned = false;
    return true;
}

bool WaylandPresenter::Private::usable(QWidget *window, const QImage &image, const QRect &rect, const QPoint &offset)
{
    const bool fits = window && window->isVisible() && image.format() == QImage::Format_RGB32
            && window->devicePixelRatioF() == 1.0 && image.rect().contains(rect) && !rect.isEmpty()
            && window->windowHandle();
    // Over the decorations it would not be: only a frame wholly inside the
    // window's client area goes up on its own.
    if (fits && QRect(QPoint(), window->size()).contains(QRect(offset, image.size())))
        return true;
    hide(window);
    return false;
}

wl_surface *WaylandPresenter::Private::parentSurface(QWidget *window) const
{
    return static_cast<wl_surface *>(
            QGuiApplication::platformNativeInterface()->nativeResourceForWindow("surface", window->windowHandle()));
}

void WaylandPresenter::Private::place(QWidget *window, const QPoint &offset)
{
    // The window's surface holds its decorations too: the client area
    // starts past their margins.
    const QMargins margins = window->windowHandle()->frameMargins();
    const QPoint at = offset + QPoint(margins.left(), margins.top());
    if (positioned && at == position)
        return;
    wl_subsurface_set_position(subsurface, at.x(), at.y());
    position = at;
    positioned = true;
    // A new place takes effect with the window's own next commit.
    window->update();
}

void WaylandPresenter::Private::hide(QWidget *window)
{
    if (!frames || !frames->isMapped())
        return;
    frames->hide();
    wl_display_flush(display);
    if (window)
        window->update();
}

void WaylandPresenter::Private::freeSurface()
{
    frames.reset();
    if (subsurface)
        wl_subsurface_destroy(subsurface);
    subsurface = nullptr;
    if (surface)
        wl_surface_destroy(surface);
    surface = nullptr;
    parent = nullptr;
    positioned = false;
}

void WaylandPresenter::Private::freeAll()
{
    if (!queue)
        return;
    if (!qGuiApp) {
        // The connection went with the application, and the compositor let
        // go of everything with it; the frames' memory is still the program's.
        if (frames)
            frames->abandon();
        frames.reset();
        return;
    }
    freeSurface();
    if (shm)
        wl_shm_destroy(shm);
    if (subcompositor)
        wl_subcompositor_destroy(subcompositor);
    if (compositor)
        wl_compositor_destroy(compositor);
    if (registry)
        wl_registry_destroy(registry);
    shm = nullptr;
    subcompositor = nullptr;
    compositor = nullptr;
    registry = nullptr;
    wl_proxy_wrapper_destroy(displayOnQueue);
    displayOnQueue = nullptr;
    wl_display_flush(display);
    wl_event_queue_destroy(queue);
    queue = nullptr;
}

#else

struct WaylandPresenter::Private
{
    void freeAll() {}
};

#endif

WaylandPresenter::WaylandPresenter()
    : d(std::make_unique<Private>())
{
}

WaylandPresenter::~WaylandPresenter()
{
    d->freeAll();
}

void WaylandPresenter::release()
{
    d->freeAll();
    d = std::make_unique<Private>();
}

bool WaylandPresenter::isShown()
{
#ifdef VRILLANE_HAVE_WAYLAND
    if (!d->queue || !d->frames || !d->frames->isMapped())
        return true;
    // The compositor's answers since the last frame; a frame held for its
    // asking goes up from here.
    wl_display_dispatch_queue_pending(d->display, d->queue);
    wl_display_flush(d->display);
    return d->frames->isShown();
#else
    return true;
#endif
}

bool WaylandPresenter::awaitsCompositor()
{
#ifdef VRILLANE_HAVE_WAYLAND
    if (!d->queue || !d->frames || !d->frames->isMapped())
        return false;
    // Qt's thread has read them off the connection; they wait on this queue.
    wl_display_dispatch_queue_pending(d->display, d->queue);
    wl_display_flush(d->display);
    return d->frames->awaitsRequest();
#else
    return false;
#endif
}

bool WaylandPresenter::present(QWidget *window, const QImage &image, const QRect &rect, const QPoint &offset)
{
#ifdef VRILLANE_HAVE_WAYLAND
    if (d->declined || !d->usable(window, image, rect, offset))
        return false;
    if (!d->connect()) {
        d->declined = true;
        return false;
    }
    wl_surface *parent = d->parentSurface(window);
    if (!parent)
        return false;
    if (!d->useParent(parent)) {
        d->declined = true;
        d->freeSurface();
        return false;
    }
    d->place(window, offset);
    // The compositor's answers first: the buffers it let go of, and whether
    // it has asked for the next frame.
    wl_display_dispatch_queue_pending(d->display, d->queue);
    if (!d->frames->present(image, rect)) {
        d->declined = true;
        d->freeSurface();
        return false;
    }
    wl_display_flush(d->display);
    return true;
#else
    Q_UNUSED(window);
    Q_UNUSED(image);
    Q_UNUSED(rect);
    Q_UNUSED(offset);
    return false;
#endif
}
