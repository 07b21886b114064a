#ifndef VRILLANE_LAYERSHELL_H
#define VRILLANE_LAYERSHELL_H

#include <QImage>
#include <QRect>
#include <QSize>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class WaylandFrames;
struct wl_compositor;
struct wl_display;
struct wl_keyboard;
struct wl_output;
struct wl_pointer;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct wl_surface;
struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;

// A picture on every output of a Wayland compositor through its layer shell
// (wlr-layer-shell): one layer surface per output, anchored to all four
// edges, sized by the compositor, following outputs that come, go or change.
// On a connection of its own, not Qt's (none is made), found as libwayland
// finds it: the one handed over in WAYLAND_SOCKET, else WAYLAND_DISPLAY's.
// As an overlay it takes the keyboard and notes the first key, button or
// move of the pointer of more than a few pixels; as a background it takes
// no input at all.
class LayerShell
{
public:
    enum class Layer { Overlay, Background };
    enum class Availability { Offered, NotOffered, NoCompositor };

    // One output's surface.
    struct Output
    {
        std::uint32_t name = 0;
        wl_output *output = nullptr;
        int scale = 1;
        int pendingScale = 1;
        wl_surface *surface = nullptr;
        zwlr_layer_surface_v1 *layer = nullptr;
        std::unique_ptr<WaylandFrames> frames;
        // In the surface's own coordinates, as configured; empty until then.
        QSize logicalSize;
        bool closed = false;
        std::chrono::steady_clock::time_point closedAt {};
        // Changed size or scale since the front end last laid it out.
        bool changed = true;

        QSize pixelSize() const { return logicalSize * scale; }
        ~Output();
    };

    explicit LayerShell(Layer layer);
    ~LayerShell();
    LayerShell(const LayerShell &) = delete;
    LayerShell &operator=(const LayerShell &) = delete;

    // Connects and learns the compositor's globals.
    Availability connect();
    int fileDescriptor() const;
    // Reads what came and handles it; then everything queued.
    void readEvents();
    void dispatchPending();
    void flush();
    bool connectionLost() const;

    // Every output with a configured surface, whether or not it is drawn.
    std::vector<Output *> outputs();
    // Puts the part changed of the output's picture up (black but for
    // picture at at, in the output's pixels).
    void present(Output &output, const QImage &picture, const QPoint &at, const QRect &changed);
    bool isShown(const Output &output) const;
    // The output's last frame committed and the compositor yet to ask for
    // its next.
    bool awaitsRequest(const Output &output) const;
    // An overlay's key or button.
    bool inputEnded() const { return m_inputEnded; }
    // The pointer at (x, y) on an output's surface; entered tells it came
    // onto that surface just now, where an earlier place says nothing.
    std::function<void(int x, int y, bool entered)> pointerMoved;
    // The compositor closed every surface, with its outputs still there.
    bool closedByCompositor() const;

private:
    void addOutput(std::uint32_t name, std::uint32_t version);
    void makeSurface(Output &output);
    void removeOutput(std::uint32_t name);

    static void global(void *data, wl_registry *registry, std::uint32_t name, const char *interface,
                       std::uint32_t version);
    static void globalRemove(void *data, wl_registry *registry, std::uint32_t name);

    struct Listeners;
    friend struct Listeners;

    Layer m_layer;
    wl_display *m_display = nullptr;
    wl_registry *m_registry = nullptr;
    wl_compositor *m_compositor = nullptr;
    wl_shm *m_shm = nullptr;
    zwlr_layer_shell_v1 *m_shell = nullptr;
    wl_seat *m_seat = nullptr;
    std::uint32_t m_seatName = 0;
    wl_keyboard *m_keyboard = nullptr;
    wl_pointer *m_pointer = nullptr;
    std::vector<std::unique_ptr<Output>> m_outputs;
    bool m_inputEnded = false;
};

#endif
