#include "saver/layersaver.h"

#include "app/rounding.h"
#include "helix/framerenderer.h"
#include "platform/display/displayguard.h"
#include "platform/process/eventpump.h"
#include "platform/process/programend.h"
#include "platform/process/terminationsignals.h"
#include "platform/wayland/layershell.h"
#include "saver/saver.h"
#include "saver/saverlayout.h"
#include "saver/saveroptions.h"
#include "saver/saverwindows.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

// The exit status of a mode the desktop can't give, as of a wrong option.
constexpr int ExitUsage = 2;

// Where a Wayland compositor is named; Qt's X11 platform asked for means X11.
bool onWayland()
{
    if (qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(QLatin1String("xcb")))
        return false;
    return qEnvironmentVariableIsSet("WAYLAND_SOCKET") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

// The overlay as windows of Qt's own, one over each monitor, ending on input.
int runInWindows(int &argc, char **argv)
{
    DisplayGuard guard(ExitUsage);
    QGuiApplication application(argc, argv);
    guard.release();
    QGuiApplication::setApplicationName(QStringLiteral("Vrillane"));
    Platform::catchTerminationSignals();
    try {
        SaverWindows saver;
        const int status = saver.exec();
        // Qt 6.4 answers a window's frame callbacks on a thread of its own,
        // and one answered while the window is destroyed aborts in
        // libwayland: on Wayland the windows go with the process instead.
        if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
            std::fflush(nullptr);
            std::_Exit(status);
        }
        return status;
    } catch (const std::exception &failure) {
        Platform::fatalError(failure.what());
    }
}

} // namespace

int LayerSaver::start(int &argc, char **argv, Mode mode, int zoom)
{
    if (onWayland()) {
        if (const std::optional<int> status = run(argc, argv, mode, zoom))
            return *status;
        if (mode == Mode::Background) {
            std::fputs("vrillane: --background needs a compositor that offers the layer shell "
                       "(zwlr_layer_shell_v1), and this one offers none\n",
                       stderr);
            return ExitUsage;
        }
        qputenv("QT_QPA_PLATFORM", "wayland");
        return runInWindows(argc, argv);
    }
    if (mode == Mode::Background)
        return Saver::run(argc, argv, 0, zoom);
    qputenv("QT_QPA_PLATFORM", "xcb");
    return runInWindows(argc, argv);
}

std::optional<int> LayerSaver::run(int &argc, char **argv, Mode mode, int zoom)
{
#ifdef VRILLANE_HAVE_LAYER_SHELL
    LayerShell shell(mode == Mode::Overlay ? LayerShell::Layer::Overlay : LayerShell::Layer::Background);
    if (shell.connect() != LayerShell::Availability::Offered)
        return std::nullopt;
    // No window of Qt's: the compositor's connection is the shell's own.
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Vrillane"));
    Platform::catchTerminationSignals();
    QSocketNotifier readable(shell.fileDescriptor(), QSocketNotifier::Read);
    QObject::connect(&readable, &QSocketNotifier::activated, [&shell] { shell.readEvents(); });
    LayerSaver saver(shell, mode, zoom);
    return saver.exec();
#else
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    Q_UNUSED(mode);
    Q_UNUSED(zoom);
    return std::nullopt;
#endif
}

#ifdef VRILLANE_HAVE_LAYER_SHELL

LayerSaver::LayerSaver(LayerShell &shell, Mode mode, int zoom)
    : m_shell(shell)
    , m_mode(mode)
    , m_zoom(zoom)
    , m_turn(Platform::pumpEventsUntil)
{
    m_centerX = RoundToInt16(FrameRenderer::DesignClientWidth / 2.0);
    m_randomColors = SaverOptions::loadModel(m_model, m_centerX);
    fitPicture();
    m_shell.pointerMoved = [this](int x, int y, bool entered) {
        // On another output's surface the coordinates start afresh.
        if (entered) {
            m_pointer = PointerWatch();
            m_pointer.start(x, y);
        } else if (m_pointer.endsAt(x, y)) {
            m_pointerEnded = true;
        }
    };
}

LayerSaver::~LayerSaver()
{
    m_shell.pointerMoved = nullptr;
}

bool LayerSaver::hasEnded()
{
    m_shell.dispatchPending();
    if (Platform::terminationRequested() || m_shell.connectionLost())
        return true;
    if (m_mode == Mode::Overlay)
        return m_shell.inputEnded() || m_pointerEnded;
    return m_shell.closedByCompositor();
}

int LayerSaver::exec()
{
    m_turn.run(*this);
    return 0;
}

bool LayerSaver::isSeen()
{
    // Frames the compositor asked for while the loop waited go up first.
    m_shell.flush();
    const std::vector<LayerShell::Output *> outputs = m_shell.outputs();
    return std::any_of(outputs.begin(), outputs.end(),
                       [this](const LayerShell::Output *o) { return m_shell.isShown(*o); });
}

void LayerSaver::fitPicture()
{
    // A helix too large for the design's picture grows it, up to the
    // largest output's size.
    QSize limit;
    for (const LayerShell::Output *output : m_shell.outputs())
        limit = limit.expandedTo(output->pixelSize());
    if (!SaverLayout::fitBuffer(m_backBuffer, m_centerX, m_rowShift, m_model, limit))
        return;
    m_zoomed.clear();
    for (LayerShell::Output *output : m_shell.outputs())
        output->changed = true;
}

bool LayerSaver::awaitsCompositor()
{
    // The asking came on the connection, read by the socket's handler.
    bool awaiting = false;
    for (const LayerShell::Output *output : m_shell.outputs()) {
        if (!m_shell.isShown(*output))
            continue;
        if (!m_shell.awaitsRequest(*output))
            return false;
        awaiting = true;
    }
    return awaiting;
}

const QImage &LayerSaver::zoomed(int zoom)
{
    auto it = m_zoomed.find(zoom);
    if (it == m_zoomed.end()) {
        QImage image(m_backBuffer.image().size() * zoom, QImage::Format_RGB32);
        image.fill(Qt::black);
        SaverLayout::magnify(m_backBuffer.image(), m_backBuffer.rect(), image, zoom);
        it = m_zoomed.emplace(zoom, image).first;
    }
    return it->second;
}

void LayerSaver::draw(double advance)
{
    if (m_randomColors)
        m_model.setRandomAtomColors();
    fitPicture();
    m_changed = FrameRenderer::renderFrame(m_model, m_backBuffer, m_centerX, m_rowShift, advance);
}

void LayerSaver::present()
{
    for (auto &[zoom, image] : m_zoomed)
        SaverLayout::magnify(m_backBuffer.image(), m_changed, image, zoom);
    std::map<int, bool> used;
    for (LayerShell::Output *output : m_shell.outputs()) {
        const QRect screen(QPoint(), output->pixelSize());
        const QList<SaverLayout::Place> places =
                SaverLayout::places(m_backBuffer.image().size(), screen, { screen }, m_zoom, SaverLayout::MaximumZoom);
        if (places.isEmpty())
            continue;
        const SaverLayout::Place &place = places.front();
        used[place.zoom] = true;
        if (!m_shell.isShown(*output)) {
            // Nothing drawn for an output nobody sees; all of it once seen again.
            output->changed = true;
            continue;
        }
        const QImage &picture = place.zoom > 1 ? zoomed(place.zoom) : m_backBuffer.image();
        // A new size or scale goes up whole.
        const QRect part = output->changed
                ? screen
                : QRect(m_changed.topLeft() * place.zoom + place.rect.topLeft(), m_changed.size() * place.zoom);
        output->changed = false;
        m_shell.present(*output, picture, place.rect.topLeft(), part);
    }
    for (auto it = m_zoomed.begin(); it != m_zoomed.end();)
        it = used.count(it->first) ? std::next(it) : m_zoomed.erase(it);
    m_shell.flush();
}

#endif
