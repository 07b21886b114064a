#include "saver/saver.h"

#include "app/rounding.h"
#include "helix/framerenderer.h"
#include "platform/display/displayguard.h"
#include "platform/saverhost/foreignwindow.h"
#include "platform/process/eventpump.h"
#include "platform/process/programend.h"
#include "platform/process/terminationsignals.h"
#include "saver/saveroptions.h"
#include "settings/runoverrides.h"
#include "settings/settingsstore.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QRegion>
#include <QScreen>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <string>

namespace {

// The exit status of a wrong window or display, as of a wrong option.
constexpr int ExitUsage = 2;

const QSize Picture(FrameRenderer::DesignClientWidth, FrameRenderer::DesignClientHeight);

// The display Qt will open: its -display option's, else DISPLAY's.
QByteArray displayName(int argc, char **argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-display") == 0 || std::strcmp(argv[i], "--display") == 0)
            return argv[i + 1];
    }
    return qgetenv("DISPLAY");
}

// Each pixel of source's rect as a zoom x zoom block of target.
void magnify(const QImage &source, const QRect &rect, QImage &target, int zoom)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const auto *from = reinterpret_cast<const quint32 *>(source.constScanLine(y));
        auto *first = reinterpret_cast<quint32 *>(target.scanLine(y * zoom));
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const quint32 pixel = from[x];
            for (int k = 0; k < zoom; ++k)
                first[x * zoom + k] = pixel;
        }
        const std::size_t bytes = std::size_t(rect.width()) * std::size_t(zoom) * 4;
        for (int k = 1; k < zoom; ++k)
            std::memcpy(target.scanLine(y * zoom + k) + std::size_t(rect.left()) * std::size_t(zoom) * 4,
                        first + rect.left() * zoom, bytes);
    }
}

} // namespace

int Saver::run(int &argc, char **argv, unsigned long windowId, int zoom)
{
    // An X window is meant, on Wayland too (through Xwayland).
    qputenv("QT_QPA_PLATFORM", "xcb");
    const QByteArray display = displayName(argc, argv);
    if (!ForeignWindow::displayReachable(display)) {
        std::fprintf(stderr, "vrillane: --window-id and --root draw into an X window, and no X display can be "
                             "reached (%s)\n",
                     display.isEmpty() ? "DISPLAY is not set" : ("DISPLAY=" + display).constData());
        return ExitUsage;
    }
    DisplayGuard guard(ExitUsage);
    // No widgets, so no message box can appear, and none is asked for.
    QGuiApplication application(argc, argv);
    guard.release();
    QGuiApplication::setApplicationName(QStringLiteral("Vrillane"));
    Platform::catchTerminationSignals();

    std::string error;
    const std::unique_ptr<ForeignWindow> window = ForeignWindow::open(windowId, error);
    if (!window) {
        std::fprintf(stderr, "vrillane: %s\n", error.c_str());
        return ExitUsage;
    }
    try {
        Saver saver(*window, zoom);
        return saver.exec();
    } catch (const std::exception &failure) {
        Platform::fatalError(failure.what());
    }
}

Saver::Saver(ForeignWindow &window, int zoom)
    : m_window(window)
    , m_zoom(zoom)
    , m_turn(Platform::pumpEventsUntil)
{
    m_centerX = RoundToInt16(FrameRenderer::DesignClientWidth / 2.0);
    // Read once; nothing is ever written back.
    const HelixOptions options = SaverOptions::read(RunOverrides::over(SettingsStore::lookup()), m_centerX);
    m_randomColors = SaverOptions::randomColors(options);
    m_model.storeFields(options);
    m_model.allocateLines();
    m_model.SetColors(HelixModel::True);
    m_model.updateTiltFactor();
    m_backBuffer.create(Picture.width(), Picture.height());

    // No frames on monitors switched off.
    m_turn.setDisplayPower([this] { return m_power.isOn(); });
    connect(&m_window, &ForeignWindow::geometryChanged, this, &Saver::layOut);
    connect(&m_window, &ForeignWindow::exposed, this, &Saver::paintUncovered);
    connect(&m_window, &ForeignWindow::shownChanged, this, [this] { m_wholeFrame = true; });
    // Monitors come and go, and change their size, under the root window.
    const auto watch = [this](QScreen *screen) {
        connect(screen, &QScreen::geometryChanged, this, &Saver::layOut);
    };
    for (QScreen *screen : QGuiApplication::screens())
        watch(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen *screen) {
        watch(screen);
        layOut();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &Saver::layOut, Qt::QueuedConnection);
    layOut();
}

Saver::~Saver()
{
    m_presenter.release();
}

int Saver::exec()
{
    m_turn.run(*this);
    return 0;
}

bool Saver::hasEnded()
{
    return m_window.isGone() || Platform::terminationRequested();
}

bool Saver::isSeen()
{
    // Nothing is drawn or sent while nothing of it can be seen.
    return m_window.isShown();
}

double Saver::refreshRate()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->refreshRate() : 0;
}

void Saver::draw(double advance)
{
    if (m_randomColors)
        m_model.setRandomAtomColors();
    m_changed = FrameRenderer::renderFrame(m_model, m_backBuffer, m_centerX, advance);
    if (m_wholeFrame)
        m_changed = m_backBuffer.rect();
    m_wholeFrame = false;
}

void Saver::present()
{
    show(m_changed);
}

void Saver::layOut()
{
    if (m_window.isGone())
        return;
    m_places = SaverLayout::places(Picture, m_window.geometry(), ForeignWindow::monitors(), m_zoom,
                                   SaverLayout::MaximumZoom);
    for (auto it = m_zoomed.begin(); it != m_zoomed.end();) {
        const bool used = std::any_of(m_places.begin(), m_places.end(),
                                      [&](const SaverLayout::Place &place) { return place.zoom == it->first; });
        it = used ? std::next(it) : m_zoomed.erase(it);
    }
    for (const SaverLayout::Place &place : m_places) {
        if (place.zoom > 1 && !m_zoomed.count(place.zoom)) {
            QImage image(Picture * place.zoom, QImage::Format_RGB32);
            image.fill(Qt::black);
            m_zoomed.emplace(place.zoom, image);
            m_wholeFrame = true;
        }
    }
    // The surround black at once, the pictures with the next frame.
    paintUncovered(QRect(QPoint(0, 0), m_window.geometry().size()));
}

void Saver::paintUncovered(const QRegion &region)
{
    QRegion surround = region;
    for (const SaverLayout::Place &place : m_places)
        surround -= place.rect;
    m_window.fillBlack(surround);
    if (region != surround)
        m_wholeFrame = true;
}

void Saver::show(const QRect &changed)
{
    if (changed.isEmpty() || m_window.isGone())
        return;
    for (auto &[zoom, image] : m_zoomed)
        magnify(m_backBuffer.image(), changed, image, zoom);
    const QRect inside(QPoint(0, 0), m_window.geometry().size());
    for (const SaverLayout::Place &place : m_places) {
        const QImage &image = place.zoom > 1 ? m_zoomed.at(place.zoom) : m_backBuffer.image();
        const QRect zoomedChange(changed.topLeft() * place.zoom, changed.size() * place.zoom);
        // Only what lands inside the window is sent.
        const QRect part = zoomedChange.intersected(inside.translated(-place.rect.topLeft()));
        if (part.isEmpty())
            continue;
        if (m_shared && m_presenter.presentInto(m_window.id(), image, part, place.rect.topLeft()))
            continue;
        if (m_window.isGone())
            return;
        // A display without shared memory: the frames go the slow way.
        m_shared = false;
        m_window.putImage(image, part, place.rect.topLeft());
    }
}
