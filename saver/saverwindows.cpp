#include "saver/saverwindows.h"

#include "app/rounding.h"
#include "helix/framerenderer.h"
#include "platform/process/eventpump.h"
#include "platform/saverhost/saverhost.h"
#include "platform/process/terminationsignals.h"
#include "saver/saverlayout.h"
#include "saver/saveroptions.h"
#include "saver/saverpanel.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>

SaverWindows::SaverWindows()
    : m_turn(Platform::pumpEventsUntil)
{
    setUp();
    // A Wayland compositor tells no client where the pointer is until it is
    // on one of the client's surfaces: there the first place it is seen at
    // is the start. Elsewhere it is where the pointer is now.
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        const QPoint start = QCursor::pos();
        m_pointer.start(start.x(), start.y());
    }
    for (QScreen *screen : QGuiApplication::screens())
        addScreen(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, &SaverWindows::addScreen);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &SaverWindows::removeScreen);
    // Keys go to the saver: the window on the main monitor takes them.
    if (!m_panels.empty())
        m_panels.front()->requestActivate();
}

SaverWindows::SaverWindows(std::uintptr_t parent)
    : m_parent(parent)
    , m_turn(Platform::pumpEventsUntil)
{
    setUp();
    // The settings may close the preview's window at any moment, even
    // between two of the steps here: each looks whether it is still there,
    // and without it the saver ends, with no window of its own anywhere.
    if (!Platform::windowExists(parent)) {
        end();
        return;
    }
    m_host.reset(QWindow::fromWinId(WId(parent)));
    if (!m_host) {
        end();
        return;
    }
    m_panels.push_back(std::make_unique<SaverPanel>(SaverPanel::Kind::Preview, m_backBuffer, m_host.get()));
    // Made inside the window now, or not at all: Qt makes none when the
    // window has gone meanwhile.
    SaverPanel &panel = *m_panels.front();
    panel.create();
    if (!panel.handle()) {
        end();
        return;
    }
    if (!followParent())
        return;
    panel.show();
    // Shown, it refuses input from the first moment on.
    followParent();
}

// Members are destroyed in reverse order, so the panels go before the host window and the buffer
// they use. A host destroyed first would delete its child panel, which m_panels also owns.
SaverWindows::~SaverWindows() = default;

void SaverWindows::setUp()
{
    m_centerX = RoundToInt16(FrameRenderer::DesignClientWidth / 2.0);
    m_randomColors = SaverOptions::loadModel(m_model, m_centerX);
    fitPicture();
}

void SaverWindows::fitPicture()
{
    // The largest monitor's size in the system's pixels: each panel lays
    // the picture out in those.
    QSize limit;
    for (const QScreen *screen : QGuiApplication::screens()) {
        const qreal ratio = screen->devicePixelRatio();
        limit = limit.expandedTo(QSize(RoundToInt32(screen->geometry().width() * ratio),
                                       RoundToInt32(screen->geometry().height() * ratio)));
    }
    if (!SaverLayout::fitBuffer(m_backBuffer, m_centerX, m_rowShift, m_model, limit))
        return;
    for (const auto &panel : m_panels)
        panel->update();
}

void SaverWindows::addScreen(QScreen *screen)
{
    fitPicture();
    auto panel = std::make_unique<SaverPanel>(SaverPanel::Kind::Screen, m_backBuffer);
    panel->setScreen(screen);
    panel->setGeometry(screen->geometry());
    connect(panel.get(), &SaverPanel::keyOrButton, this, &SaverWindows::end);
    connect(panel.get(), &SaverPanel::closeRequested, this, &SaverWindows::end);
    connect(panel.get(), &SaverPanel::pointerAt, this, [this](const QPoint &position) {
        if (m_pointer.endsAt(position.x(), position.y()))
            end();
    });
    // A monitor that changes its mode or place stays covered.
    SaverPanel *shown = panel.get();
    connect(screen, &QScreen::geometryChanged, shown, [this, shown](const QRect &geometry) {
        fitPicture();
        shown->setGeometry(geometry);
    });
    // A Wayland compositor places windows itself: a full-screen one covers
    // the output of its screen.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        panel->showFullScreen();
    else
        panel->show();
    m_panels.push_back(std::move(panel));
    m_covered.push_back(screen);
}

void SaverWindows::removeScreen(QScreen *screen)
{
    // The panel that covered it, not one Qt has moved there since.
    const auto gone = std::find(m_covered.begin(), m_covered.end(), screen);
    if (gone == m_covered.end())
        return;
    m_panels.erase(m_panels.begin() + (gone - m_covered.begin()));
    m_covered.erase(gone);
}

bool SaverWindows::followParent()
{
    const std::optional<Platform::ClientSize> size = Platform::clientSize(m_parent);
    // Gone, or never made inside it.
    if (!size || m_panels.empty() || !m_panels.front()->handle()) {
        end();
        return false;
    }
    SaverPanel &panel = *m_panels.front();
    const qreal ratio = panel.devicePixelRatio();
    const QRect wanted(0, 0, RoundToInt32(size->width / ratio), RoundToInt32(size->height / ratio));
    if (panel.geometry() != wanted)
        panel.setGeometry(wanted);
    // Again each time: Qt sets its windows' styles afresh as it shows them.
    // A handle Windows has taken back with the window is refused nothing.
    Platform::refuseInput(std::uintptr_t(panel.winId()));
    return true;
}

void SaverWindows::end()
{
    // Only a flag, since this can run inside a panel's own signal, and the panel must survive
    // until its handler returns.
    m_ended = true;
}

int SaverWindows::exec()
{
    while (!hasEnded())
        turn();
    return 0;
}

bool SaverWindows::hasEnded()
{
    return m_ended || Platform::terminationRequested();
}

bool SaverWindows::isSeen()
{
    // Frames while any panel can be seen.
    return std::any_of(m_panels.begin(), m_panels.end(),
                       [](const std::unique_ptr<SaverPanel> &panel) { return panel->isExposed(); });
}

double SaverWindows::refreshRate()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->refreshRate() : 0;
}

void SaverWindows::draw(double advance)
{
    if (m_randomColors)
        m_model.setRandomAtomColors();
    m_changed = FrameRenderer::renderFrame(m_model, m_backBuffer, m_centerX, m_rowShift, advance);
}

void SaverWindows::present()
{
    for (const auto &panel : m_panels)
        panel->frameChanged(m_changed);
}

void SaverWindows::turn()
{
    // The preview's window goes away with the settings that showed it.
    if (m_parent && !followParent())
        return;
    m_turn.turn(*this);
}
