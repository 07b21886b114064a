#include "helix/rud.h"

#include "app/rounding.h"
#include "helix/framerenderer.h"
#include "helix/placement.h"
#include "platform/process/eventpump.h"
#include "platform/process/programend.h"
#include "platform/display/screengeometry.h"
#include "platform/process/twips.h"
#include "settings/textforms.h"
#include "settings/runoverrides.h"
#include "settings/savesettings.h"
#include "settings/settingsstore.h"
#include "settings/storedsettings.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using Platform::TwipsPerPixel;

// The designed client area in twips.
constexpr int DesignClientWidthTwips = FrameRenderer::DesignClientWidth * TwipsPerPixel;
constexpr int DesignClientHeightTwips = FrameRenderer::DesignClientHeight * TwipsPerPixel;

// The window frame around the client area, in twips: what a first run's
// stored outer size adds to the designed client area. The stored width and
// height are the client area plus this, whatever frame the window manager
// draws, so a restored window keeps its size from run to run.
float designOuterTwips(SettingKeys::Id id)
{
    const SettingKey &key = SettingKeys::key(id);
    return std::get<float>(*TextForms::parse(key.type, key.defaultText));
}
const float FrameWidthTwips = designOuterTwips(SettingKeys::Width) - DesignClientWidthTwips;
const float FrameHeightTwips = designOuterTwips(SettingKeys::Height) - DesignClientHeightTwips;

// The designed frame in pixels, its sides as a window manager draws them:
// the title bar on top.
QMargins designedFrame()
{
    const int width = int(FrameWidthTwips) / TwipsPerPixel;
    const int height = int(FrameHeightTwips) / TwipsPerPixel;
    const int side = width / 2;
    return QMargins(side, height - side, width - side, side);
}

// Twips to pixels for the window system, which cannot take more than this.
int toPixels(float twips)
{
    constexpr double limit = QWIDGETSIZE_MAX;
    return RoundToInt32(std::clamp(double(twips) / TwipsPerPixel, -limit, limit));
}

QIcon programIcon()
{
    // The installed artwork, when the program carries it.
    const QIcon artwork = QGuiApplication::windowIcon();
    if (!artwork.isNull())
        return artwork;
    // A small picture of the program: two atoms joined by a rung.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::black);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(160, 0, 96), 2));
    painter.drawLine(6, 24, 26, 8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::blue);
    painter.drawEllipse(QPoint(6, 24), 5, 5);
    painter.setBrush(Qt::red);
    painter.drawEllipse(QPoint(26, 8), 5, 5);
    return QIcon(pixmap);
}

// The main window to assistive technology: a frame, as an application's
// window is, that says what it shows and how to reach the Options.
class RUDAccessible : public QAccessibleWidget
{
public:
    explicit RUDAccessible(QWidget *window)
        : QAccessibleWidget(window, QAccessible::Window)
    {
    }
};

QAccessibleInterface *rudAccessible(const QString &className, QObject *object)
{
    if (className != QLatin1String(RUD::staticMetaObject.className()))
        return nullptr;
    QWidget *window = qobject_cast<RUD *>(object);
    return window ? new RUDAccessible(window) : nullptr;
}

} // namespace

RUD::RUD()
    : m_turn(Platform::pumpEventsUntil)
{
    QAccessible::installFactory(rudAccessible);
    setAccessibleDescription(QStringLiteral(
            "A double helix of coloured rungs, turning. A right click, the Menu key or Shift+F10 opens Options."));
    setWindowTitle(QStringLiteral("Vrillane"));
    setWindowIcon(programIcon());
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Keys reach the window itself: Shift+F10 opens the Options.
    setFocusPolicy(Qt::StrongFocus);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    resize(FrameRenderer::DesignClientWidth, FrameRenderer::DesignClientHeight);
}

void RUD::load()
{
    startUp();
    StartDoLoop();
}

void RUD::startUp()
{
    // The helix axis, from the designed client area.
    m_centerX = RoundToInt16(FrameRenderer::DesignClientWidth / 2.0);
    // The Options dialog is created, hidden, with this window's icon.
    Q_EMIT optionsDialogNeeded(windowIcon());
    // The stored options, or the command line's for this run, go straight
    // into the fields, no setter runs.
    storeFields(StoredSettings::readOptions(RunOverrides::over(SettingsStore::lookup()), m_centerX));
    // The rungs, their phases and colours.
    allocateLines();
    SetColors(True);
    // The dialog pushes its values back through the setters.
    Q_EMIT optionsLoadNeeded();
    // The tables.
    updateTiltFactor();
    // The back buffer, from the designed client area.
    createBuffer();
    // The placement of the last run.
    restorePlacement();
    // The About box, loaded hidden without its Close command.
    Q_EMIT aboutBoxNeeded();
}

void RUD::setRandomColorsQuery(std::function<bool()> randomColors)
{
    m_randomColors = std::move(randomColors);
}

void RUD::setClock(FramePacer::Clock clock)
{
    m_turn.setClock(std::move(clock));
}

void RUD::ExitLoop()
{
    setExitFlag(True);
}

void RUD::StartDoLoop()
{
    show();
    // Called again from inside a turn's events (the About box's OK), this
    // loop runs nested in the one already running, until ExitLoop.
    m_turn.run(*this);
    setExitFlag(False);
}

void RUD::loopTurn()
{
    m_turn.turn(*this);
}

double RUD::refreshRate()
{
    const QScreen *shownOn = screen();
    return shownOn ? shownOn->refreshRate() : 0;
}

void RUD::draw(double advance)
{
    if (m_randomColors && m_randomColors())
        setRandomAtomColors();
    m_changed = FrameRenderer::renderFrame(*this, m_backBuffer, m_centerX, advance);
}

void RUD::present()
{
    // One copy of the finished frame to the window, of only what can have
    // changed since the last: the rest on screen is that frame's already.
    // Straight to the window where the display allows, else through Qt.
    const QPoint offset(m_offsetX, m_offsetY);
    if (!m_changed.isEmpty() && !m_presenter.present(this, m_backBuffer.image(), m_changed, offset))
        repaint(shownArea(m_changed));
}

void RUD::DrawLine(double Degrees, std::int16_t Y, ColorValue Color)
{
    FrameRenderer::drawLine(*this, m_backBuffer, m_centerX, Degrees, Y, Color);
}

void RUD::renderFrame()
{
    m_changed = FrameRenderer::renderFrame(*this, m_backBuffer, m_centerX);
    present();
}

RUD::ShownFrame RUD::shownFrame() const
{
    const double ratio = devicePixelRatioF();
    ShownFrame shown;
    shown.ratio = ratio;
    shown.scale = std::max(1, int(std::floor(ratio + 1e-9)));
    shown.fractional = std::abs(ratio - std::round(ratio)) > 1e-9;
    if (!shown.fractional) {
        shown.place = QRect(m_offsetX, m_offsetY, m_backBuffer.width(), m_backBuffer.height());
        return shown;
    }
    const int deviceWidth = RoundToInt32(width() * ratio);
    const int deviceHeight = RoundToInt32(height() * ratio);
    const int pictureWidth = m_backBuffer.width() * shown.scale;
    const int pictureHeight = m_backBuffer.height() * shown.scale;
    shown.place = QRect(RoundToInt32(deviceWidth / 2.0 - pictureWidth / 2.0),
                        RoundToInt32(deviceHeight / 2.0 - pictureHeight / 2.0), pictureWidth, pictureHeight);
    return shown;
}

QRect RUD::shownArea(const QRect &bufferArea) const
{
    const ShownFrame shown = shownFrame();
    if (!shown.fractional)
        return bufferArea.translated(shown.place.topLeft());
    const QRectF device(shown.place.x() + bufferArea.x() * shown.scale,
                        shown.place.y() + bufferArea.y() * shown.scale, bufferArea.width() * shown.scale,
                        bufferArea.height() * shown.scale);
    return QRectF(device.topLeft() / shown.ratio, device.size() / shown.ratio).toAlignedRect();
}

void RUD::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const ShownFrame shown = shownFrame();
    if (shown.fractional) {
        // Between whole device-pixel ratios the frame is shown at the whole
        // scale below, every pixel a square of whole device pixels, rather
        // than resampled into rungs of one and two pixels.
        const QRectF picture(QPointF(shown.place.topLeft()) / shown.ratio, QSizeF(shown.place.size()) / shown.ratio);
        for (const QRect &r : event->region())
            painter.fillRect(r, Qt::black);
        if (!m_backBuffer.isNull())
            painter.drawImage(picture, m_backBuffer.image());
        return;
    }
    const QRect frame(m_offsetX, m_offsetY, m_backBuffer.width(), m_backBuffer.height());
    // The area around the frame is black: painted when the window is
    // resized or uncovered, which a frame's own repaint never asks for.
    for (const QRect &r : event->region().subtracted(frame))
        painter.fillRect(r, Qt::black);
    if (m_backBuffer.isNull())
        return;
    // The frame is copied as it stands, only where it is asked for.
    for (const QRect &r : event->region().intersected(frame))
        painter.drawImage(r.topLeft(), m_backBuffer.image(), r.translated(-frame.topLeft()));
}

void RUD::resizeEvent(QResizeEvent *event)
{
    const double clientWidth = event->size().width();
    const double clientHeight = event->size().height();
    m_offsetX = RoundToInt16(clientWidth / 2 - m_bufferWidth / 2);
    m_offsetY = RoundToInt16(clientHeight / 2 - m_bufferHeight / 2);
    update();
}

void RUD::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton)
        Q_EMIT optionsRequested();
}

void RUD::contextMenuEvent(QContextMenuEvent *event)
{
    // A right click has already been answered by the mouse-down.
    if (event->reason() != QContextMenuEvent::Mouse)
        Q_EMIT optionsRequested();
    event->accept();
}

void RUD::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        Q_EMIT optionsRequested();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RUD::closeEvent(QCloseEvent *event)
{
    event->accept();
    unload();
    Platform::endProgram(0);
}

void RUD::unload()
{
    releaseBuffer();
    writePlacement();
}

void RUD::createBuffer()
{
    const float clientWidth = FrameRenderer::DesignClientWidth;
    const float clientHeight = FrameRenderer::DesignClientHeight;
    m_backBuffer.create(RoundToInt32(clientWidth), RoundToInt32(clientHeight));
    m_bufferWidth = clientWidth;
    m_bufferHeight = clientHeight;
}

void RUD::releaseBuffer()
{
    m_presenter.release();
    m_backBuffer.release();
}

void RUD::restorePlacement()
{
    // The defaults put the bottom-right corner at about the screen's centre.
    const float outerWidth = DesignClientWidthTwips + FrameWidthTwips;
    const float outerHeight = DesignClientHeightTwips + FrameHeightTwips;
    const StoredPlacement placement = StoredSettings::readPlacement(
            SettingsStore::lookup(), Platform::screenWidthTwips() / 2.0f - outerWidth,
            Platform::screenHeightTwips() / 2.0f - outerHeight);
    // Onto the screens there are now, with its title bar on one of them.
    const QRect stored(toPixels(placement.X), toPixels(placement.Y), toPixels(placement.Width),
                       toPixels(placement.Height));
    const QRect fitted = Placement::fit(stored, designedFrame(),
                                        QSize(FrameRenderer::DesignClientWidth, FrameRenderer::DesignClientHeight),
                                        Platform::availableScreenAreas(), minimumSize());
    setPlacementLeft(float(fitted.x() * TwipsPerPixel));
    setPlacementTop(float(fitted.y() * TwipsPerPixel));
    setPlacementWidth(float(fitted.width() * TwipsPerPixel));
    setPlacementHeight(float(fitted.height() * TwipsPerPixel));
    setPlacementState(placement.WindowState);
}

void RUD::writePlacement() const
{
    StoredPlacement placement;
    placement.X = placementLeft();
    placement.Y = placementTop();
    placement.Width = placementWidth();
    placement.Height = placementHeight();
    placement.WindowState = placementState();
    saveSettings(StoredSettings::placementTexts(placement, Platform::windowPositionsKnown()));
}

float RUD::placementLeft() const
{
    return float(frameGeometry().x() * TwipsPerPixel);
}

float RUD::placementTop() const
{
    return float(frameGeometry().y() * TwipsPerPixel);
}

float RUD::placementWidth() const
{
    return float(width() * TwipsPerPixel + FrameWidthTwips);
}

float RUD::placementHeight() const
{
    return float(height() * TwipsPerPixel + FrameHeightTwips);
}

std::int16_t RUD::placementState() const
{
    if (windowState() & Qt::WindowMinimized)
        return 1;
    if (windowState() & Qt::WindowMaximized)
        return 2;
    return 0;
}

void RUD::setPlacementLeft(float twips)
{
    move(toPixels(twips), pos().y());
}

void RUD::setPlacementTop(float twips)
{
    move(pos().x(), toPixels(twips));
}

void RUD::setPlacementWidth(float twips)
{
    resize(std::max(toPixels(twips - FrameWidthTwips), 0), height());
}

void RUD::setPlacementHeight(float twips)
{
    resize(width(), std::max(toPixels(twips - FrameHeightTwips), 0));
}

void RUD::setPlacementState(std::int16_t state)
{
    Qt::WindowStates states = windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (state == 1)
        states |= Qt::WindowMinimized;
    else if (state == 2)
        states |= Qt::WindowMaximized;
    setWindowState(states);
}
