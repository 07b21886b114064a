#include "saver/saver.h"

#include "app/rounding.h"
#include "helix/framerenderer.h"
#include "helix/frameratereadout.h"
#include "platform/display/displayguard.h"
#include "platform/saverhost/foreignwindow.h"
#include "platform/process/eventpump.h"
#include "platform/process/programend.h"
#include "platform/process/terminationsignals.h"
#include "saver/saveroptions.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QRegion>
#include <QScreen>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iterator>
#include <string>

namespace {

// The exit status of a wrong window or display, as of a wrong option.
constexpr int ExitUsage = 2;

// The display Qt will open: its -display option's, else DISPLAY's.
QByteArray displayName(int argc, char **argv)
{
    // Stops one short of the end, so an option in last place, with no value, is passed over; the
    // first match wins.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-display") == 0 || std::strcmp(argv[i], "--display") == 0)
            return argv[i + 1];
    }
    return qgetenv("DISPLAY");
}

// How large a picture the window's monitors take: the largest width and
// height among those it covers, or the window's own size over none.
QSize pictureLimit(const QRect &window, const QList<QRect> &monitors)
{
    QSize limit;
    for (const QRect &monitor : monitors) {
        if (monitor.intersects(window))
            limit = limit.expandedTo(monitor.size());
    }
    return limit.isEmpty() ? window.size() : limit;
}

} // namespace

int Saver::run(int &argc, char **argv, unsigned long windowId, int zoom, bool frameRate)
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
    std::unique_ptr<ForeignWindow> window = ForeignWindow::open(windowId, error);
    if (!window) {
        std::fprintf(stderr, "vrillane: %s\n", error.c_str());
        return ExitUsage;
    }
    int status = 0;
    try {
        Saver saver(*window, zoom);
        if (frameRate)
            saver.showFrameRate();
        status = saver.exec();
    } catch (const std::exception &failure) {
        Platform::fatalError(failure.what());
    }
    // Asked to end: the window left as it was found, then ended by the
    // signal, as a daemon expects of its savers.
    window.reset();
    Platform::endByCaughtSignal();
    return status;
}

Saver::Saver(ForeignWindow &window, int zoom)
    : m_window(window)
    , m_zoom(zoom)
    , m_turn(Platform::pumpEventsUntil)
{
    m_centerX = RoundToInt16(FrameRenderer::DesignClientWidth / 2.0);
    m_randomColors = SaverOptions::loadModel(m_model, m_centerX);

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

void Saver::showFrameRate()
{
    m_meter.emplace(m_turn.clock());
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
    if (m_meter)
        m_meter->drawingStarted();
    m_changed = FrameRenderer::renderFrame(m_model, m_backBuffer, m_centerX, m_rowShift, advance);
    if (m_wholeFrame)
        m_changed = m_backBuffer.rect();
    m_wholeFrame = false;
}

void Saver::present()
{
    show(m_changed);
    if (m_meter) {
        showReadout();
        m_meter->drawingEnded();
    }
}

void Saver::showReadout()
{
    const std::string &text = m_meter->text();
    const QSize box = FrameRateReadout::size(text);
    if (box.isEmpty() || m_window.isGone())
        return;
    if (text != m_readoutText) {
        if (m_readout.width() != box.width() || m_readout.height() != box.height())
            m_readout.create(box.width(), box.height());
        FrameRateReadout::paint(m_readout, 0, 0, text);
        m_readoutText = text;
    }
    // Sent every frame, small as it is: the pictures, the surround's black
    // and whatever uncovers the window all leave it on top.
    m_window.putImage(m_readout.image(), m_readout.rect(),
                      QPoint(0, m_window.geometry().height() - box.height()));
}

void Saver::layOut()
{
    if (m_window.isGone())
        return;
    const QList<QRect> monitors = ForeignWindow::monitors();
    const QRect geometry = m_window.geometry();
    if (SaverLayout::fitBuffer(m_backBuffer, m_centerX, m_rowShift, m_model, pictureLimit(geometry, monitors))) {
        m_zoomed.clear();
        m_wholeFrame = true;
    }
    const QSize size = m_backBuffer.image().size();
    m_places = SaverLayout::places(size, geometry, monitors, m_zoom, SaverLayout::MaximumZoom);
    for (auto it = m_zoomed.begin(); it != m_zoomed.end();) {
        const bool used = std::any_of(m_places.begin(), m_places.end(),
                                      [&](const SaverLayout::Place &place) { return place.zoom == it->first; });
        it = used ? std::next(it) : m_zoomed.erase(it);
    }
    for (const SaverLayout::Place &place : m_places) {
        if (place.zoom > 1 && !m_zoomed.count(place.zoom)) {
            QImage image(size * place.zoom, QImage::Format_RGB32);
            image.fill(Qt::black);
            m_zoomed.emplace(place.zoom, image);
            m_wholeFrame = true;
        }
    }
    // The surround black at once, the pictures with the next frame.
    paintUncovered(QRect(QPoint(0, 0), m_window.geometry().size()));
}

// The pictures are cut out of the region so that they are not blackened between frames. If that
// removed anything, part of a picture was uncovered, and the next frame is sent whole.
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
        SaverLayout::magnify(m_backBuffer.image(), changed, image, zoom);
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
