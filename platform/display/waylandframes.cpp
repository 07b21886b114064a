/*
 * Keeps three shared-memory buffers for one Wayland surface and sends frames at the pace the
 * compositor asks for them. A frame is copied into a buffer the compositor doesn't hold, then
 * either committed at once or, while a frame callback is outstanding, kept in m_ready until
 * frameDone() commits it. Each buffer's stale rectangle records what it has missed, while m_damage
 * records what the surface has missed since its last commit. The busy flags and m_frame change
 * only as the compositor's events are dispatched, so the caller has to dispatch their queue
 * between frames.
 */
#include "platform/display/waylandframes.h"

#include <QImage>

#include <wayland-client.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

// The one on screen, one the compositor may still be reading after it was
// replaced, and one to fill.
constexpr int BufferCount = 3;
// A frame callback unanswered this long: the compositor draws the surface no
// more.
constexpr std::chrono::milliseconds UnshownAfter(500);

} // namespace

WaylandFrames::WaylandFrames(wl_compositor *compositor, wl_shm *shm, wl_surface *surface)
    : m_compositor(compositor)
    , m_shm(shm)
    , m_surface(surface)
{
}

WaylandFrames::~WaylandFrames()
{
    // The callback carries this object as its data, so it must not outlive it. The surface,
    // compositor and shm are not destroyed here; they stay the caller's.
    if (m_frame)
        wl_callback_destroy(m_frame);
    freeBuffers();
}

void WaylandFrames::released(void *data, wl_buffer *buffer)
{
    auto *frames = static_cast<WaylandFrames *>(data);
    for (Buffer &b : frames->m_buffers) {
        if (b.buffer == buffer)
            b.busy = false;
    }
}

void WaylandFrames::frameDone(void *data, wl_callback *callback, std::uint32_t)
{
    auto *frames = static_cast<WaylandFrames *>(data);
    wl_callback_destroy(callback);
    if (frames->m_frame != callback)
        return;
    // Cleared before the commit below, which stores the next callback in the same field.
    frames->m_frame = nullptr;
    // The compositor asks for the next frame: the one held, if any.
    if (frames->m_ready)
        frames->commit(*frames->m_ready);
}

bool WaylandFrames::reserve(const QSize &size)
{
    if (m_pool && size == m_size)
        return true;
    freeBuffers();
    const std::size_t stride = std::size_t(size.width()) * 4;
    const std::size_t bytes = stride * std::size_t(size.height());
    // One mapping holds all buffers back to back: at 800x600 a row is 3200 bytes, a buffer 1920000
    // and the pool 5760000, with buffers starting at 0, 1920000 and 3840000.
    const std::size_t total = bytes * BufferCount;
    const int fd = memfd_create("vrillane-frames", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    // A new memfd is empty; without a length, touching the mapping would raise SIGBUS.
    if (ftruncate(fd, off_t(total)) != 0) {
        close(fd);
        return false;
    }
    void *mapped = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
        close(fd);
        return false;
    }
    m_pool = wl_shm_create_pool(m_shm, fd, std::int32_t(total));
    // The compositor has its own handle on the memory now.
    close(fd);
    m_poolMemory = static_cast<unsigned char *>(mapped);
    m_poolSize = total;
    m_size = size;
    // Sized once here: m_ready points into this vector, so it must not grow while a frame is held.
    m_buffers.assign(BufferCount, Buffer());
    for (int i = 0; i < BufferCount; ++i) {
        Buffer &b = m_buffers[std::size_t(i)];
        const std::size_t offset = bytes * std::size_t(i);
        b.memory = m_poolMemory + offset;
        b.stale = QRect(QPoint(), size);
        // Opaque: nothing below shows through, nothing to blend.
        b.buffer = wl_shm_pool_create_buffer(m_pool, std::int32_t(offset), size.width(), size.height(),
                                             std::int32_t(stride), WL_SHM_FORMAT_XRGB8888);
        // Static because libwayland keeps the pointer to the listener, not a copy of it.
        static const wl_buffer_listener listener = { released };
        wl_buffer_add_listener(b.buffer, &listener, this);
    }
    m_damageWhole = true;
    return true;
}

WaylandFrames::Buffer *WaylandFrames::freeBuffer()
{
    // A held frame has not been attached yet, so a newer one may overwrite it; only the latest
    // goes up.
    if (m_ready)
        return m_ready;
    for (Buffer &b : m_buffers) {
        if (!b.busy)
            return &b;
    }
    return nullptr;
}

bool WaylandFrames::present(const QImage &image, const QRect &changed, int scale)
{
    return present(image, QPoint(), image.size(), changed, scale);
}

// Expects rect inside the buffer and four bytes per pixel in picture. For a 100-pixel-wide rect
// and a picture 60 wide at x 20, a row gets 20 black pixels, 60 copied ones from column 20, and 20
// black ones from column 80.
void WaylandFrames::fill(Buffer &buffer, const QImage &picture, const QPoint &at, const QRect &rect) const
{
    const std::size_t stride = std::size_t(m_size.width()) * 4;
    const QRect from = rect.intersected(QRect(at, picture.size()));
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        unsigned char *row = buffer.memory + std::size_t(y) * stride;
        if (from.isEmpty() || y < from.top() || y > from.bottom()) {
            std::memset(row + std::size_t(rect.left()) * 4, 0, std::size_t(rect.width()) * 4);
            continue;
        }
        // Black left and right of the picture, the picture between.
        std::memset(row + std::size_t(rect.left()) * 4, 0, std::size_t(from.left() - rect.left()) * 4);
        std::memcpy(row + std::size_t(from.left()) * 4,
                    picture.constScanLine(y - at.y()) + std::size_t(from.left() - at.x()) * 4,
                    std::size_t(from.width()) * 4);
        std::memset(row + std::size_t(from.right() + 1) * 4, 0, std::size_t(rect.right() - from.right()) * 4);
    }
}

bool WaylandFrames::present(const QImage &picture, const QPoint &at, const QSize &bufferSize, const QRect &changed,
                            int scale)
{
    if (bufferSize.isEmpty() || !reserve(bufferSize))
        return false;
    if (scale != m_scale) {
        m_scale = scale;
        wl_surface_set_buffer_scale(m_surface, scale);
        for (Buffer &b : m_buffers)
            b.stale = QRect(QPoint(), m_size);
        m_damageWhole = true;
    }
    const QRect change = changed.intersected(QRect(QPoint(), m_size));
    Buffer *target = freeBuffer();
    if (!target) {
        // Every buffer still the compositor's: the changes wait in each.
        for (Buffer &b : m_buffers)
            b.stale |= change;
        m_damage |= change;
        return true;
    }
    // The bounding box of both: a missed 10x10 at (0,0) and a change of 10x10 at (20,0) refill
    // 30x10. So picture must be right outside changed too.
    const QRect rect = target->stale | change;
    if (!rect.isEmpty())
        fill(*target, picture, at, rect);
    // What the target had missed was damaged with the frames that brought it.
    m_damage |= change;
    for (Buffer &b : m_buffers) {
        if (&b != target)
            b.stale |= change;
    }
    target->stale = QRect();
    // An unchanged frame on a mapped surface costs no commit.
    const bool news = !m_damage.isEmpty() || m_damageWhole || !m_mapped;
    if (m_frame) {
        if (news)
            m_ready = target;
        return true;
    }
    if (!news)
        return true;
    commit(*target);
    return true;
}

void WaylandFrames::commit(Buffer &buffer)
{
    m_ready = nullptr;
    wl_surface_attach(m_surface, buffer.buffer, 0, 0);
    const QRect damage = m_mapped && !m_damageWhole ? m_damage : QRect(QPoint(), m_size);
    if (m_damageWhole) {
        // Opaque, in the surface's own coordinates.
        wl_region *opaque = wl_compositor_create_region(m_compositor);
        // Surface coordinates are buffer pixels divided by the scale: an 800x600 buffer at scale 2
        // gives a 400x300 region.
        wl_region_add(opaque, 0, 0, m_size.width() / m_scale, m_size.height() / m_scale);
        wl_surface_set_opaque_region(m_surface, opaque);
        wl_region_destroy(opaque);
    }
    m_damageWhole = false;
    if (!damage.isEmpty())
        wl_surface_damage_buffer(m_surface, damage.x(), damage.y(), damage.width(), damage.height());
    static const wl_callback_listener listener = { frameDone };
    // The callback request, like the attach and the damage, is pending state that the commit
    // applies, so it has to come before it.
    m_frame = wl_surface_frame(m_surface);
    wl_callback_add_listener(m_frame, &listener, this);
    m_frameAsked = std::chrono::steady_clock::now();
    wl_surface_commit(m_surface);
    // From here the memory is the compositor's to read, and freeBuffer() passes it over until
    // released() clears the flag.
    buffer.busy = true;
    m_damage = QRect();
    m_mapped = true;
}

void WaylandFrames::hide()
{
    m_ready = nullptr;
    m_damage = QRect();
    if (m_frame)
        wl_callback_destroy(m_frame);
    // With no callback outstanding, the next present() commits straight away instead of holding
    // its frame.
    m_frame = nullptr;
    if (m_mapped) {
        // Committing a null buffer unmaps the surface.
        wl_surface_attach(m_surface, nullptr, 0, 0);
        wl_surface_commit(m_surface);
    }
    m_mapped = false;
    for (Buffer &b : m_buffers)
        b.stale = QRect(QPoint(), m_size);
}

bool WaylandFrames::isShown() const
{
    // With a callback outstanding, 499 ms still counts as shown and 500 ms does not. A late answer
    // makes it true again, as frameDone() clears m_frame or commits a held frame, which restarts
    // the clock.
    return !m_frame || std::chrono::steady_clock::now() - m_frameAsked < UnshownAfter;
}

// Leaves every field as if nothing had been reserved, so it can run again, and reserve() starts
// from it on a change of size.
void WaylandFrames::freeBuffers()
{
    for (Buffer &b : m_buffers) {
        if (b.buffer)
            wl_buffer_destroy(b.buffer);
    }
    m_buffers.clear();
    m_ready = nullptr;
    if (m_pool)
        wl_shm_pool_destroy(m_pool);
    m_pool = nullptr;
    if (m_poolMemory)
        munmap(m_poolMemory, m_poolSize);
    m_poolMemory = nullptr;
    m_poolSize = 0;
    m_size = QSize();
}

void WaylandFrames::abandon()
{
    // Dropped without destroy requests, since the proxies went with the connection. The cleared
    // fields leave the destructor nothing to free.
    m_buffers.clear();
    m_frame = nullptr;
    m_pool = nullptr;
    if (m_poolMemory)
        munmap(m_poolMemory, m_poolSize);
    m_poolMemory = nullptr;
}
