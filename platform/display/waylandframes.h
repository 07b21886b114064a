#ifndef VRILLANE_WAYLANDFRAMES_H
#define VRILLANE_WAYLANDFRAMES_H

#include <QRect>
#include <QSize>

#include <chrono>
#include <cstdint>
#include <vector>

class QImage;
struct wl_buffer;
struct wl_callback;
struct wl_compositor;
struct wl_shm;
struct wl_shm_pool;
struct wl_surface;

// An animation's frames on one Wayland surface, the way the compositor's own
// demo clients feed theirs: a fixed set of opaque shared-memory buffers,
// each reused once the compositor has released it, a frame committed only
// when the compositor has asked for one with a frame callback, and only the
// changed rectangle damaged. A frame that comes before the compositor asks is
// filled into a free buffer at once and committed when it asks, with the
// changes of every frame held since. Its events are handled by whoever
// dispatches the queue its proxies are on (the surface's).
class WaylandFrames
{
public:
    WaylandFrames(wl_compositor *compositor, wl_shm *shm, wl_surface *surface);
    ~WaylandFrames();
    WaylandFrames(const WaylandFrames &) = delete;
    WaylandFrames &operator=(const WaylandFrames &) = delete;

    // Puts the part changed of image (RGB32, the surface's buffer size) up,
    // now or when the compositor asks; the buffer scale goes with it. False
    // when the buffers can't be made.
    bool present(const QImage &image, const QRect &changed, int scale = 1);
    // The same for a buffer of bufferSize, black but for picture at at;
    // changed is in the buffer's pixels.
    bool present(const QImage &picture, const QPoint &at, const QSize &bufferSize, const QRect &changed, int scale);
    // Takes the picture off the surface; the next frame is sent whole.
    void hide();
    bool isMapped() const { return m_mapped; }
    // False once the compositor has long left a frame callback unanswered:
    // it draws the surface no more (hidden, covered, its output off).
    bool isShown() const;
    // A frame committed and the compositor yet to ask for the next.
    bool awaitsRequest() const { return m_frame != nullptr; }
    // The connection is gone, and everything on it: only the memory is
    // given back.
    void abandon();

private:
    struct Buffer
    {
        wl_buffer *buffer = nullptr;
        unsigned char *memory = nullptr;
        bool busy = false;
        // What changed in the frames since this buffer was last filled.
        QRect stale;
    };

    bool reserve(const QSize &size);
    Buffer *freeBuffer();
    void fill(Buffer &buffer, const QImage &picture, const QPoint &at, const QRect &rect) const;
    void commit(Buffer &buffer);
    void freeBuffers();

    static void released(void *data, wl_buffer *buffer);
    static void frameDone(void *data, wl_callback *callback, std::uint32_t time);

    wl_compositor *m_compositor = nullptr;
    wl_shm *m_shm = nullptr;
    wl_surface *m_surface = nullptr;
    wl_shm_pool *m_pool = nullptr;
    unsigned char *m_poolMemory = nullptr;
    std::size_t m_poolSize = 0;
    QSize m_size;
    int m_scale = 1;
    std::vector<Buffer> m_buffers;
    // Filled and waiting for the compositor to ask for a frame.
    Buffer *m_ready = nullptr;
    // What the ready buffer's commit damages: the changes since the last commit.
    QRect m_damage;
    wl_callback *m_frame = nullptr;
    std::chrono::steady_clock::time_point m_frameAsked {};
    bool m_mapped = false;
    bool m_damageWhole = true;
};

#endif
