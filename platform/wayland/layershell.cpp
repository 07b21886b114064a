/*
 * Keeps one layer surface on each output of a Wayland compositor and passes pictures to it.
 * connect() binds the globals and makes the surfaces; from then on readEvents() drives everything,
 * as the listeners below record sizes, scales, closings and input in the Output and LayerShell
 * objects. The front end polls that state through outputs(), closedByCompositor() and
 * inputEnded(), and draws with present(). An output can be drawn on only after its first configure
 * and until it is closed or removed.
 */
#include "platform/wayland/layershell.h"

#include "platform/display/waylandframes.h"

// The protocol names an argument "namespace", a word C++ keeps for itself.
#define namespace surfaceNamespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace

#include <wayland-client.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A surface closed with its output still there for this long was closed by
// the compositor, not with the output.
constexpr std::chrono::milliseconds ClosedForGood(500);
constexpr char Namespace[] = "vrillane";

} // namespace

// The frames go first, as they were made for this surface, then the layer role, then the surface
// that carries it. Releasing an output is a request that exists only from version 3; before that
// only the local proxy can be dropped.
LayerShell::Output::~Output()
{
    frames.reset();
    if (layer)
        zwlr_layer_surface_v1_destroy(layer);
    if (surface)
        wl_surface_destroy(surface);
    if (output) {
        if (wl_proxy_get_version(reinterpret_cast<wl_proxy *>(output)) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
            wl_output_release(output);
        else
            wl_output_destroy(output);
    }
}

// The callbacks libwayland runs while events are dispatched. Events of no interest still need an
// empty function, because libwayland aborts the program when an event arrives for a null entry.
struct LayerShell::Listeners
{
    static void outputGeometry(void *, wl_output *, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                               std::int32_t, const char *, const char *, std::int32_t)
    {
    }
    static void outputMode(void *, wl_output *, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {}
    // A scale takes effect only here, at the end of a batch of output events, so the front end
    // sees one change and not the steps between. An unchanged scale does not ask for a new layout.
    static void outputDone(void *data, wl_output *)
    {
        auto *output = static_cast<Output *>(data);
        if (output->pendingScale != output->scale) {
            output->scale = output->pendingScale;
            output->changed = true;
        }
    }
    static void outputScale(void *data, wl_output *, std::int32_t factor)
    {
        // Kept at 1 or more, since pixelSize() multiplies by it and 0 would leave an empty
        // picture.
        static_cast<Output *>(data)->pendingScale = std::max(1, int(factor));
    }
    static void outputName(void *, wl_output *, const char *) {}
    static void outputDescription(void *, wl_output *, const char *) {}

    static void configure(void *data, zwlr_layer_surface_v1 *layer, std::uint32_t serial, std::uint32_t width,
                          std::uint32_t height)
    {
        auto *output = static_cast<Output *>(data);
        // The protocol wants a configure acknowledged before the next commit that answers it, so
        // this happens even when the size is the same as before.
        zwlr_layer_surface_v1_ack_configure(layer, serial);
        const QSize size { int(width), int(height) };
        if (size != output->logicalSize) {
            output->logicalSize = size;
            output->changed = true;
        }
    }
    // Dropping the frames makes present() do nothing for this output, and outputs() leaves it out.
    // The surface itself stays until the Output is destroyed; the time noted here lets
    // closedByCompositor() tell an unplugged output from a closed surface.
    static void closed(void *data, zwlr_layer_surface_v1 *)
    {
        auto *output = static_cast<Output *>(data);
        output->closed = true;
        output->closedAt = std::chrono::steady_clock::now();
        output->frames.reset();
    }

    // The compositor may send this again whenever devices come or go; the null checks keep it to
    // one keyboard and one pointer.
    static void seatCapabilities(void *data, wl_seat *seat, std::uint32_t capabilities)
    {
        auto *shell = static_cast<LayerShell *>(data);
        if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && !shell->m_keyboard) {
            shell->m_keyboard = wl_seat_get_keyboard(seat);
            wl_keyboard_add_listener(shell->m_keyboard, &keyboardListener, shell);
        }
        if ((capabilities & WL_SEAT_CAPABILITY_POINTER) && !shell->m_pointer) {
            shell->m_pointer = wl_seat_get_pointer(seat);
            wl_pointer_add_listener(shell->m_pointer, &pointerListener, shell);
        }
    }
    static void seatName(void *, wl_seat *, const char *) {}

    // The descriptor belongs to the receiver, so it must be closed even though the keymap is not
    // used; otherwise each keymap event would leak one.
    static void keymap(void *, wl_keyboard *, std::uint32_t, std::int32_t fd, std::uint32_t) { ::close(fd); }
    static void keyboardEnter(void *, wl_keyboard *, std::uint32_t, wl_surface *, wl_array *) {}
    static void keyboardLeave(void *, wl_keyboard *, std::uint32_t, wl_surface *) {}
    // Any key counts, whichever it is, so no keymap is needed. Releases are ignored, so letting go
    // of a key that was down beforehand does not end anything.
    static void key(void *data, wl_keyboard *, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t state)
    {
        if (state == WL_KEYBOARD_KEY_STATE_PRESSED)
            static_cast<LayerShell *>(data)->m_inputEnded = true;
    }
    static void modifiers(void *, wl_keyboard *, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                          std::uint32_t)
    {
    }
    static void repeatInfo(void *, wl_keyboard *, std::int32_t, std::int32_t) {}

    static void pointerEnter(void *data, wl_pointer *, std::uint32_t, wl_surface *, wl_fixed_t x, wl_fixed_t y)
    {
        auto *shell = static_cast<LayerShell *>(data);
        // Positions come in 1/256 of a unit and are rounded to the nearest whole one: a raw 2688
        // is 10.5 and becomes 11. They are in the surface's logical coordinates, not in output
        // pixels.
        if (shell->pointerMoved)
            shell->pointerMoved(int(std::lround(wl_fixed_to_double(x))), int(std::lround(wl_fixed_to_double(y))),
                                true);
    }
    static void pointerLeave(void *, wl_pointer *, std::uint32_t, wl_surface *) {}
    static void motion(void *data, wl_pointer *, std::uint32_t, wl_fixed_t x, wl_fixed_t y)
    {
        auto *shell = static_cast<LayerShell *>(data);
        if (shell->pointerMoved)
            shell->pointerMoved(int(std::lround(wl_fixed_to_double(x))), int(std::lround(wl_fixed_to_double(y))),
                                false);
    }
    static void button(void *data, wl_pointer *, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t state)
    {
        if (state == WL_POINTER_BUTTON_STATE_PRESSED)
            static_cast<LayerShell *>(data)->m_inputEnded = true;
    }
    static void axis(void *, wl_pointer *, std::uint32_t, std::uint32_t, wl_fixed_t) {}
    // The seat is bound at version 1, so this event and those after it, which came with later
    // versions, are not sent; their entries are filled all the same.
    static void frame(void *, wl_pointer *) {}
    static void axisSource(void *, wl_pointer *, std::uint32_t) {}
    static void axisStop(void *, wl_pointer *, std::uint32_t, std::uint32_t) {}
    static void axisDiscrete(void *, wl_pointer *, std::uint32_t, std::int32_t) {}
    static void axisValue120(void *, wl_pointer *, std::uint32_t, std::int32_t) {}

    static const wl_output_listener outputListener;
    static const zwlr_layer_surface_v1_listener layerListener;
    static const wl_seat_listener seatListener;
    static const wl_keyboard_listener keyboardListener;
    static const wl_pointer_listener pointerListener;
    static const wl_registry_listener registryListener;
};

// These tables are filled by position, so the functions must stand in the order in which the
// protocol header declares the events.
const wl_output_listener LayerShell::Listeners::outputListener = { outputGeometry, outputMode, outputDone,
                                                                   outputScale, outputName, outputDescription };
const zwlr_layer_surface_v1_listener LayerShell::Listeners::layerListener = { configure, closed };
const wl_seat_listener LayerShell::Listeners::seatListener = { seatCapabilities, seatName };
const wl_keyboard_listener LayerShell::Listeners::keyboardListener = { keymap,    keyboardEnter, keyboardLeave,
                                                                       key,       modifiers,     repeatInfo };
const wl_pointer_listener LayerShell::Listeners::pointerListener = {
    pointerEnter, pointerLeave, motion, button, axis, frame, axisSource, axisStop, axisDiscrete, axisValue120
};
const wl_registry_listener LayerShell::Listeners::registryListener = { LayerShell::global, LayerShell::globalRemove };

LayerShell::LayerShell(Layer layer)
    : m_layer(layer)
{
}

LayerShell::~LayerShell()
{
    // Without a connection none of the objects below were made.
    if (!m_display)
        return;
    // Outputs must go while the connection is still open, because destroying them sends requests
    // on it. The flush at the end sends those out before the disconnect.
    m_outputs.clear();
    if (m_keyboard)
        wl_keyboard_destroy(m_keyboard);
    if (m_pointer)
        wl_pointer_destroy(m_pointer);
    if (m_seat)
        wl_seat_destroy(m_seat);
    if (m_shell)
        zwlr_layer_shell_v1_destroy(m_shell);
    if (m_shm)
        wl_shm_destroy(m_shm);
    if (m_compositor)
        wl_compositor_destroy(m_compositor);
    if (m_registry)
        wl_registry_destroy(m_registry);
    wl_display_flush(m_display);
    wl_display_disconnect(m_display);
}

void LayerShell::global(void *data, wl_registry *registry, std::uint32_t name, const char *interface,
                        std::uint32_t version)
{
    auto *shell = static_cast<LayerShell *>(data);
    const auto bind = [&](const wl_interface *wanted, std::uint32_t upTo) {
        // Binds at the lower of the offered version and the one this code is written for: a seat
        // offered at 7 is bound at 1. A higher version could bring events the listeners do not
        // expect.
        return wl_registry_bind(registry, name, wanted, std::min(version, upTo));
    };
    // Version 4 for damage in buffer coordinates.
    if (std::strcmp(interface, wl_compositor_interface.name) == 0 && version >= 4) {
        // An older compositor global is passed over, which leaves m_compositor null and makes
        // connect() answer NotOffered.
        shell->m_compositor = static_cast<wl_compositor *>(bind(&wl_compositor_interface, 4));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        shell->m_shm = static_cast<wl_shm *>(bind(&wl_shm_interface, 1));
    } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
        shell->m_shell = static_cast<zwlr_layer_shell_v1 *>(bind(&zwlr_layer_shell_v1_interface, 1));
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        shell->addOutput(name, version);
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !shell->m_seat
               && shell->m_layer == Layer::Overlay) {
        // Only an overlay listens for input, and only on the first seat announced.
        shell->m_seat = static_cast<wl_seat *>(bind(&wl_seat_interface, 1));
        shell->m_seatName = name;
        wl_seat_add_listener(shell->m_seat, &Listeners::seatListener, shell);
    }
}

void LayerShell::globalRemove(void *data, wl_registry *, std::uint32_t name)
{
    // Removals name a global by number alone, whatever its kind; removeOutput() sorts out which it
    // was.
    static_cast<LayerShell *>(data)->removeOutput(name);
}

void LayerShell::addOutput(std::uint32_t name, std::uint32_t version)
{
    // Held by pointer because the listeners keep its address, which must not move when m_outputs
    // grows.
    auto output = std::make_unique<Output>();
    output->name = name;
    // Version 2 for its scale, 3 to let go of it.
    output->output = static_cast<wl_output *>(
            wl_registry_bind(m_registry, name, &wl_output_interface, std::min<std::uint32_t>(version, 3)));
    wl_output_add_listener(output->output, &Listeners::outputListener, output.get());
    // Globals may arrive in any order. An output announced before the other three is left without
    // a surface until connect() makes one; an output plugged in later gets its surface here.
    if (m_shell && m_compositor && m_shm)
        makeSurface(*output);
    m_outputs.push_back(std::move(output));
}

void LayerShell::makeSurface(Output &output)
{
    output.surface = wl_compositor_create_surface(m_compositor);
    const std::uint32_t layer = m_layer == Layer::Overlay ? ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY
                                                          : ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND;
    output.layer = zwlr_layer_shell_v1_get_layer_surface(m_shell, output.surface, output.output, layer, Namespace);
    zwlr_layer_surface_v1_add_listener(output.layer, &Listeners::layerListener, &output);
    zwlr_layer_surface_v1_set_anchor(output.layer,
                                     ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM
                                             | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT
                                             | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    // A size of 0 by 0 leaves both to the compositor, which is allowed only because the surface is
    // anchored to opposite edges.
    zwlr_layer_surface_v1_set_size(output.layer, 0, 0);
    // Over or under panels too, to the output's edges.
    zwlr_layer_surface_v1_set_exclusive_zone(output.layer, -1);
    if (m_layer == Layer::Overlay) {
        zwlr_layer_surface_v1_set_keyboard_interactivity(output.layer, 1);
    } else {
        // A wallpaper takes no input: clicks go to the desktop.
        wl_region *none = wl_compositor_create_region(m_compositor);
        // The surface takes a copy of the region, so it can be destroyed right away. An empty
        // region lets no input through, whereas setting none at all would accept input everywhere.
        wl_surface_set_input_region(output.surface, none);
        wl_region_destroy(none);
    }
    output.frames = std::make_unique<WaylandFrames>(m_compositor, m_shm, output.surface);
    // The first commit, without a buffer, asks for the configure.
    wl_surface_commit(output.surface);
}

void LayerShell::removeOutput(std::uint32_t name)
{
    // Global numbers are unique, so a match with the seat cannot be an output. The seat object
    // stays until the destructor; only its number is forgotten.
    if (name == m_seatName && m_seat) {
        m_seatName = 0;
        return;
    }
    // Erasing runs ~Output(), which ends any pointer to this output that outputs() gave out
    // earlier.
    m_outputs.erase(std::remove_if(m_outputs.begin(), m_outputs.end(),
                                   [name](const std::unique_ptr<Output> &o) { return o->name == name; }),
                    m_outputs.end());
}

// On NotOffered the connection stays open until the destructor closes it. Events are already
// dispatched in here, so the listeners run before this returns.
LayerShell::Availability LayerShell::connect()
{
    m_display = wl_display_connect(nullptr);
    if (!m_display)
        return Availability::NoCompositor;
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &Listeners::registryListener, this);
    // The globals, then the outputs' own first events.
    wl_display_roundtrip(m_display);
    if (!m_shell || !m_compositor || !m_shm)
        return Availability::NotOffered;
    // Outputs announced before the shell was known get their surfaces now.
    for (const std::unique_ptr<Output> &output : m_outputs) {
        if (!output->surface)
            makeSurface(*output);
    }
    // Their scales and first configures.
    wl_display_roundtrip(m_display);
    // Even now an output may lack a size; outputs() leaves it out until its configure has come.
    return Availability::Offered;
}

int LayerShell::fileDescriptor() const
{
    return m_display ? wl_display_get_fd(m_display) : -1;
}

void LayerShell::readEvents()
{
    if (!m_display)
        return;
    // Reading can be prepared only when no events wait in the queue, so those are handled first,
    // and again if more turn up.
    while (wl_display_prepare_read(m_display) != 0)
        wl_display_dispatch_pending(m_display);
    // A timeout of 0 keeps this from blocking. A prepared read must end in either a read or a
    // cancel. A hang-up also makes poll() return more than 0, so the read meets the error and
    // connectionLost() can report it.
    pollfd readable = { wl_display_get_fd(m_display), POLLIN, 0 };
    if (poll(&readable, 1, 0) > 0)
        wl_display_read_events(m_display);
    else
        wl_display_cancel_read(m_display);
    wl_display_dispatch_pending(m_display);
    // Frames the compositor asked for went up from its answers.
    wl_display_flush(m_display);
}

void LayerShell::dispatchPending()
{
    // Handles only events already taken off the socket; it reads no new ones.
    if (m_display)
        wl_display_dispatch_pending(m_display);
}

void LayerShell::flush()
{
    if (m_display)
        wl_display_flush(m_display);
}

bool LayerShell::connectionLost() const
{
    // Errors on a Wayland connection are final, so once this is true only a new connection helps.
    return !m_display || wl_display_get_error(m_display) != 0;
}

// The pointers are good only until events are next dispatched, as an output may be removed then.
// Ask again after each readEvents() or dispatchPending().
std::vector<LayerShell::Output *> LayerShell::outputs()
{
    std::vector<Output *> result;
    for (const std::unique_ptr<Output> &output : m_outputs) {
        if (output->frames && !output->closed && !output->logicalSize.isEmpty())
            result.push_back(output.get());
    }
    return result;
}

void LayerShell::present(Output &output, const QImage &picture, const QPoint &at, const QRect &changed)
{
    if (!output.frames)
        return;
    // The size is in real pixels: a logical 1920 x 1080 at scale 2 is 3840 x 2160.
    output.frames->present(picture, at, output.pixelSize(), changed, output.scale);
}

bool LayerShell::isShown(const Output &output) const
{
    return output.frames && output.frames->isShown();
}

bool LayerShell::awaitsRequest(const Output &output) const
{
    return output.frames && output.frames->awaitsRequest();
}

// An unplugged output may have its surface closed shortly before its removal arrives, so a closing
// counts only after ClosedForGood: at 200 ms the answer is still false, at 500 ms true. One output
// still open makes it false. No event marks the end of the wait, so the caller has to ask again.
bool LayerShell::closedByCompositor() const
{
    // Needed because all_of is true for an empty list, and having no outputs does not mean the
    // compositor closed anything.
    if (m_outputs.empty())
        return false;
    const auto now = std::chrono::steady_clock::now();
    return std::all_of(m_outputs.begin(), m_outputs.end(), [now](const std::unique_ptr<Output> &o) {
        return o->closed && now - o->closedAt >= ClosedForGood;
    });
}
