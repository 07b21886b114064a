#ifndef VRILLANE_LAYERSAVER_H
#define VRILLANE_LAYERSAVER_H

#include "helix/animationturn.h"
#include "helix/helixmodel.h"
#include "platform/display/surface.h"
#include "saver/pointerwatch.h"

#include <QImage>

#include <map>
#include <memory>
#include <optional>

class LayerShell;

// The saver (--overlay) and the wallpaper (--background) on a Wayland
// compositor's layer shell: black on every output, with the helix centred
// at the saver's zoom, as --root lays it out on each monitor. It reads the
// options and never writes them. The overlay ends at the first key, button
// or real move of the pointer; the background when told to end, or when the
// compositor closes its surfaces.
class LayerSaver : private AnimationTarget
{
public:
    enum class Mode { Overlay, Background };

    // The whole run of the program in this mode, from the application
    // object on; the exit status. On Wayland through the layer shell, or,
    // where the compositor offers none, the overlay as a window of Qt's on
    // each monitor and the background not at all (status 2). On X11 the
    // overlay is such windows too, and the background the root window.
    static int start(int &argc, char **argv, Mode mode, int zoom);
    // Through the layer shell alone: nothing where no compositor offers one.
    static std::optional<int> run(int &argc, char **argv, Mode mode, int zoom);

    LayerSaver(LayerShell &shell, Mode mode, int zoom);
    ~LayerSaver() override;

    int exec();

private:
    bool hasEnded() override;
    // Seen while any output's surface is drawn by the compositor.
    bool isSeen() override;
    double refreshRate() override { return 0; }
    void draw(double advance) override;
    void present() override;
    int sleepAfterFrame() override { return m_model.Sov(); }
    // Until the compositor asks for a frame on some output it draws.
    bool awaitsCompositor() override;
    // The picture's size and the helix's place in it, for the options and
    // the outputs there are now.
    void fitPicture();
    // The zoomed picture for the zoom, made and kept while an output uses it.
    const QImage &zoomed(int zoom);

    LayerShell &m_shell;
    Mode m_mode;
    int m_zoom = 0;
    bool m_randomColors = false;
    HelixModel m_model;
    Surface m_backBuffer;
    std::int16_t m_centerX = 0;
    std::int16_t m_rowShift = 0;
    AnimationTurn m_turn;
    // What the last frame drew, for present() to show.
    QRect m_changed;
    PointerWatch m_pointer;
    bool m_pointerEnded = false;
    std::map<int, QImage> m_zoomed;
};

#endif
