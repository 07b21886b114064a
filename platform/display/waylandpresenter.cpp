#include "platform/display/waylandpresenter.h"

#include <QGuiApplication>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <QWindow>

#ifdef VRILLANE_HAVE_WAYLAND
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>
#endif

#ifdef VRILLANE_HAVE_WAYLAND

namespace {

// Buffers in turn: the one on screen, those given up and not yet known to
// be let go of, and one to fill. More let the compositor's answers come
// further apart; the memory they take is kept within a budget.
constexpr int MinBufferCount = 3;
constexpr int MaxBufferCount = 16;
constexpr std::size_t BufferBudget = 16u << 20;
// The longest a frame waits for the compositor's answer that frees a
// buffer, a few of its refreshes; past that the frame's changes go with the next one.
constexpr std::chrono::milliseconds ReleaseWait(100);
// A commit now and then asks to hear when the compositor has drawn it; an
// answer this long in coming means it draws the window no more (minimised,
// hidden, on another workspace). Every frame would cost thread switches.
constexpr std::chrono::milliseconds FrameAskInterval(250);
constexpr std::chrono::milliseconds UnshownAfter(500);

} // namespace

struct WaylandPresenter::Private
{
    // A part of the pool that holds one frame. Each time it goes up it gets
    // a wl_buffer of its own, given up again (destroyed) just before the
    // next frame replaces it: a buffer replaced while the compositor still
    // had it would come back with a release, an answer at every frame, and
    // each answer wakes Qt's two threads reading the display and, through
    // them, the program. Its memory is filled again only once the
    // compositor has answered a sync sent after it was given up: the
    // compositor has then seen the frame that replaced it.
    struct Buffer
    {
        wl_buffer *buffer = nullptr;
        unsigned char *memory = nullptr;
        std::int32_t offset = 0;
        // Released by the compositor while still on screen (one that copies
        // frames): free as soon as it is replaced.
        bool released = false;
        // The answer that frees the memory: free once the compositor has
        // answered a question numbered this or later; 0 for free now.
        std::uint64_t freeAfter = 0;
        // What changed in the frames since this buffer was last filled.
        QRect stale;
    };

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
    QPoint position;
    bool positioned = false;
    bool mapped = false;
    // What changed since the last commit.
    QRect unsent;
    wl_callback *frame = nullptr;
    std::chrono::steady_clock::time_point frameAsked {};

    wl_shm_pool *pool = nullptr;
    unsigned char *poolMemory = nullptr;
    std::size_t poolSize = 0;
    QSize bufferSize;
    std::vector<Buffer> buffers;
    // The one on screen, if any.
    Buffer *current = nullptr;
    // The questions whose answers say the compositor has handled everything
    // sent before them: syncs, and frame callbacks (a frame is drawn only
    // after its commit, and what came before it, is handled). Numbered as
    // sent; the highest answered frees every buffer given up before it,
    // whatever the order the answers come in.
    std::uint64_t asked = 0;
    std::uint64_t answered = 0;
    struct Question
    {
        wl_callback *callback = nullptr;
        std::uint64_t number = 0;
    };
    // Syncs not yet answered, in the order asked: the compositor answers
    // them at once, where a frame callback waits for the window to be drawn.
    std::vector<Question> syncs;
    // The number of the frame callback asked, if one is.
    std::uint64_t frameNumber = 0;

    bool connect();
    bool useParent(wl_surface *surface);
    bool reserve(const QSize &size);
    bool isFree(const Buffer &b) const { return &b != current && b.freeAfter <= answered; }
    int freeCount() const;
    // Gives up the buffer on screen, before what replaces it goes up.
    void retire();
    // Asks the compositor to answer at once when it has handled everything
    // sent so far, if a buffer given up waits for that and no sync asked
    // since will tell.
    void syncIfWaiting();
    // Whether a buffer given up waits for an answer to a question asked
    // after the one numbered after.
    bool waitsPast(std::uint64_t after) const;
    // A buffer the compositor has let go of, waiting a while for one.
    Buffer *freeBuffer();
    // Takes the frames' surface off the window, which Qt then paints whole.
    void hide(QWidget *window);
    void freeBuffers();
    void freeSurface();
    void freeAll();

    static void global(void *data, wl_registry *registry, std::uint32_t name, const char *interface,
                       std::uint32_t version);
    static void globalRemove(void *, wl_registry *, std::uint32_t) {}
    static void released(void *data, wl_buffer *buffer);
    static void frameDone(void *data, wl_callback *callback, std::uint32_t time);
    static void synced(void *data, wl_callback *callback, std::uint32_t serial);
    static const wl_callback_listener frameListener;
    static const wl_callback_listener syncListener;
    static const wl_registry_listener registryListener;
    static const wl_buffer_listener bufferListener;
};

const wl_registry_listener WaylandPresenter::Private::registryListener = { global, globalRemove };
const wl_buffer_listener WaylandPresenter::Private::bufferListener = { released };
const wl_callback_listener WaylandPresenter::Private::frameListener = { frameDone };
const wl_callback_listener WaylandPresenter::Private::syncListener = { synced };

void WaylandPresenter::Private::synced(void *data, wl_callback *callback, std::uint32_t)
{
    auto *d = static_cast<Private *>(data);
    wl_callback_destroy(callback);
    const auto it = std::find_if(d->syncs.begin(), d->syncs.end(),
                                 [callback](const Question &q) { return q.callback == callback; });
    if (it == d->syncs.end())
        return;
    d->answered = std::max(d->answered, it->number);
    d->syncs.erase(it);
}

void WaylandPresenter::Private::frameDone(void *data, wl_callback *callback, std::uint32_t)
{
    auto *d = static_cast<Private *>(data);
    wl_callback_destroy(callback);
    if (d->frame == callback) {
        d->frame = nullptr;
        d->answered = std::max(d->answered, d->frameNumber);
    }
}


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

void WaylandPresenter::Private::released(void *data, wl_buffer *buffer)
{
    auto *d = static_cast<Private *>(data);
    for (Buffer &b : d->buffers) {
        if (b.buffer == buffer)
            b.released = true;
    }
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
    positioned = false;
    mapped = false;
    return true;
}

bool WaylandPresenter::Private::reserve(const QSize &size)
{
    if (pool && size == bufferSize)
        return true;
    freeBuffers();
    const std::size_t stride = std::size_t(size.width()) * 4;
    const std::size_t bytes = stride * std::size_t(size.height());
    const int count = int(std::clamp<std::size_t>(BufferBudget / std::max<std::size_t>(bytes, 1), MinBufferCount,
                                                  MaxBufferCount));
    const int fd = memfd_create("vrillane-frames", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    if (ftruncate(fd, off_t(bytes * std::size_t(count))) != 0) {
        close(fd);
        return false;
    }
    void *mapped = mmap(nullptr, bytes * std::size_t(count), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
        close(fd);
        return false;
    }
    pool = wl_shm_create_pool(shm, fd, std::int32_t(bytes * std::size_t(count)));
    // The compositor has its own handle on the memory now.
    close(fd);
    poolMemory = static_cast<unsigned char *>(mapped);
    poolSize = bytes * std::size_t(count);
    bufferSize = size;
    buffers.assign(std::size_t(count), Buffer());
    for (int i = 0; i < count; ++i) {
        Buffer &b = buffers[std::size_t(i)];
        b.offset = std::int32_t(bytes * std::size_t(i));
        b.memory = poolMemory + b.offset;
        b.stale = QRect(QPoint(), size);
    }
    wl_region *opaque = wl_compositor_create_region(compositor);
    wl_region_add(opaque, 0, 0, size.width(), size.height());
    wl_surface_set_opaque_region(surface, opaque);
    wl_region_destroy(opaque);
    return true;
}

void WaylandPresenter::Private::hide(QWidget *window)
{
    if (!surface || !mapped)
        return;
    retire();
    wl_surface_attach(surface, nullptr, 0, 0);
    wl_surface_commit(surface);
    wl_display_flush(display);
    mapped = false;
    // Off the window, the surface is drawn no more: its last question would
    // go unanswered, and say nothing of the window.
    if (frame)
        wl_callback_destroy(frame);
    frame = nullptr;
    if (window)
        window->update();
    // Shown again, every buffer is filled afresh.
    for (Buffer &b : buffers)
        b.stale = QRect(QPoint(), bufferSize);
}

void WaylandPresenter::Private::retire()
{
    if (!current)
        return;
    wl_buffer_destroy(current->buffer);
    current->buffer = nullptr;
    current->freeAfter = current->released ? 0 : asked + 1;
    current->released = false;
    current = nullptr;
}

bool WaylandPresenter::Private::waitsPast(std::uint64_t after) const
{
    return std::any_of(buffers.begin(), buffers.end(), [after](const Buffer &b) { return b.freeAfter > after; });
}

void WaylandPresenter::Private::syncIfWaiting()
{
    // The last sync asked, answered or not, covers what was given up before it.
    if (!waitsPast(syncs.empty() ? answered : std::max(answered, syncs.back().number)))
        return;
    wl_callback *sync = wl_display_sync(displayOnQueue);
    wl_callback_add_listener(sync, &syncListener, this);
    syncs.push_back({ sync, ++asked });
}

int WaylandPresenter::Private::freeCount() const
{
    return int(std::count_if(buffers.begin(), buffers.end(), [this](const Buffer &b) { return isFree(b); }));
}

WaylandPresenter::Private::Buffer *WaylandPresenter::Private::freeBuffer()
{
    const auto deadline = std::chrono::steady_clock::now() + ReleaseWait;
    for (;;) {
        // Answers that came in since the last frame.
        wl_display_dispatch_queue_pending(display, queue);
        for (Buffer &b : buffers) {
            if (isFree(b))
                return &b;
        }
        // None free: ask now for what frees them.
        syncIfWaiting();
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return nullptr;
        // Read with Qt's own reader, as libwayland has threads take turns.
        if (wl_display_prepare_read_queue(display, queue) != 0)
            continue;
        wl_display_flush(display);
        pollfd readable = { wl_display_get_fd(display), POLLIN, 0 };
        if (poll(&readable, 1, int(left.count())) > 0)
            wl_display_read_events(display);
        else
            wl_display_cancel_read(display);
    }
}

void WaylandPresenter::Private::freeBuffers()
{
    for (Buffer &b : buffers) {
        if (b.buffer)
            wl_buffer_destroy(b.buffer);
    }
    buffers.clear();
    current = nullptr;
    if (pool)
        wl_shm_pool_destroy(pool);
    pool = nullptr;
    if (poolMemory)
        munmap(poolMemory, poolSize);
    poolMemory = nullptr;
    poolSize = 0;
    bufferSize = QSize();
}

void WaylandPresenter::Private::freeSurface()
{
    if (frame)
        wl_callback_destroy(frame);
    frame = nullptr;
    freeBuffers();
    if (subsurface)
        wl_subsurface_destroy(subsurface);
    subsurface = nullptr;
    if (surface)
        wl_surface_destroy(surface);
    surface = nullptr;
    parent = nullptr;
    mapped = false;
    positioned = false;
    unsent = QRect();
}

void WaylandPresenter::Private::freeAll()
{
    if (!queue)
        return;
    if (!qGuiApp) {
        // The connection went with the application, and the compositor let
        // go of everything with it.
        if (poolMemory)
            munmap(poolMemory, poolSize);
        return;
    }
    freeSurface();
    for (const Question &sync : syncs)
        wl_callback_destroy(sync.callback);
    syncs.clear();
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
    if (!d->queue || !d->frame)
        return true;
    wl_display_dispatch_queue_pending(d->display, d->queue);
    return !d->frame || std::chrono::steady_clock::now() - d->frameAsked < UnshownAfter;
#else
    return true;
#endif
}

bool WaylandPresenter::present(QWidget *window, const QImage &image, const QRect &rect, const QPoint &offset)
{
#ifdef VRILLANE_HAVE_WAYLAND
    if (d->declined)
        return false;
    const bool usable = window && window->isVisible() && image.format() == QImage::Format_RGB32
            && window->devicePixelRatioF() == 1.0 && image.rect().contains(rect) && !rect.isEmpty()
            && window->windowHandle();
    // Over the decorations it would not be: only a frame wholly inside the
    // window's client area goes up on its own.
    if (!usable || !QRect(QPoint(), window->size()).contains(QRect(offset, image.size()))) {
        d->hide(window);
        return false;
    }
    if (!d->connect()) {
        d->declined = true;
        return false;
    }
    QWindow *handle = window->windowHandle();
    auto *parent = static_cast<wl_surface *>(
            QGuiApplication::platformNativeInterface()->nativeResourceForWindow("surface", handle));
    if (!parent)
        return false;
    if (!d->useParent(parent) || !d->reserve(image.size())) {
        d->declined = true;
        d->freeSurface();
        return false;
    }
    // The window's surface holds its decorations too: the client area
    // starts past their margins.
    const QMargins margins = handle->frameMargins();
    const QPoint position = offset + QPoint(margins.left(), margins.top());
    if (!d->positioned || position != d->position) {
        wl_subsurface_set_position(d->subsurface, position.x(), position.y());
        d->position = position;
        d->positioned = true;
        // A new place takes effect with the window's own next commit.
        window->update();
    }

    d->unsent |= rect;
    Private::Buffer *free = d->freeBuffer();
    // Every buffer still on the compositor's hands: this frame's changes go
    // with the next.
    if (!free)
        return true;

    const QRect fill = free->stale | d->unsent;
    const std::size_t stride = std::size_t(image.width()) * 4;
    const std::size_t rowBytes = std::size_t(fill.width()) * 4;
    for (int y = fill.top(); y <= fill.bottom(); ++y) {
        std::memcpy(free->memory + std::size_t(y) * stride + std::size_t(fill.left()) * 4,
                    image.constScanLine(y) + std::size_t(fill.left()) * 4, rowBytes);
    }
    free->stale = QRect();
    for (Private::Buffer &b : d->buffers) {
        if (&b != free)
            b.stale |= d->unsent;
    }
    // Opaque: nothing below the frame shows through, nothing to blend.
    free->buffer = wl_shm_pool_create_buffer(d->pool, free->offset, image.width(), image.height(),
                                             std::int32_t(stride), WL_SHM_FORMAT_XRGB8888);
    wl_buffer_add_listener(free->buffer, &Private::bufferListener, d.get());
    free->released = false;
    // Given up in the same message as its replacement, so the compositor
    // never draws the window between the two.
    d->retire();
    d->current = free;
    wl_surface_attach(d->surface, free->buffer, 0, 0);
    const QRect damage = d->mapped ? d->unsent : image.rect();
    wl_surface_damage_buffer(d->surface, damage.x(), damage.y(), damage.width(), damage.height());
    // The frame callback that tells whether the window is still drawn also
    // frees the buffers given up so far, once a quarter of them are left
    // free: its answer comes a refresh or so later, well before they run out.
    const int freeLeft = d->freeCount();
    const bool running = freeLeft <= int(d->buffers.size()) / 4 && d->waitsPast(d->asked);
    const auto now = std::chrono::steady_clock::now();
    if (!d->frame && (running || now - d->frameAsked >= FrameAskInterval)) {
        d->frame = wl_surface_frame(d->surface);
        wl_callback_add_listener(d->frame, &Private::frameListener, d.get());
        d->frameNumber = ++d->asked;
        d->frameAsked = now;
    }
    wl_surface_commit(d->surface);
    d->mapped = true;
    d->unsent = QRect();
    // A frame callback can be slow to come, or never come while the window
    // is not drawn: with at most one buffer left, a sync, which is answered
    // long before the next frame.
    if (freeLeft <= 1)
        d->syncIfWaiting();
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
