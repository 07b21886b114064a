/*
 * Paints the shared back buffer into one window, working in the system's pixels and converting to
 * Qt's logical ones for update(). The layout is lazy: the accessors, frameChanged() and the paint
 * and resize handlers call layOut() first, which recomputes place, zoom and enlarged copy only
 * when the window's or picture's size has changed. frameChanged() then refreshes the changed part
 * of that copy and schedules the repaint that paintEvent() serves. Key, button and pointer
 * handlers only emit signals, and only for a screen panel.
 */
#include "saver/saverpanel.h"

#include "app/rounding.h"
#include "platform/display/surface.h"
#include "saver/previewlayout.h"
#include "saver/saverlayout.h"

#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QRegion>

#include <cmath>
#include <cstring>

namespace {

// Each pixel of source's rect as a zoom x zoom block of target.
void magnify(const QImage &source, const QRect &rect, QImage &target, int zoom)
{
    // Counts 4 bytes a pixel, so both images must hold 32-bit pixels.
    const std::size_t rowBytes = std::size_t(rect.width()) * std::size_t(zoom) * 4;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const auto *from = reinterpret_cast<const quint32 *>(source.constScanLine(y));
        auto *first = reinterpret_cast<quint32 *>(target.scanLine(y * zoom)) + rect.left() * zoom;
        // Widens the row once; the loop below copies it to the other zoom - 1 rows. At zoom 3,
        // source pixel (2, 1) fills columns 6 to 8 of rows 3 to 5.
        for (int x = 0; x < rect.width(); ++x)
            std::fill_n(first + x * zoom, zoom, from[rect.left() + x]);
        for (int k = 1; k < zoom; ++k)
            std::memcpy(reinterpret_cast<quint32 *>(target.scanLine(y * zoom + k)) + rect.left() * zoom, first,
                        rowBytes);
    }
}

} // namespace

// Keeps a reference to the frame, not a copy, so the surface must outlive the panel.
SaverPanel::SaverPanel(Kind kind, const Surface &frame, QWindow *parent)
    : QRasterWindow(parent)
    , m_kind(kind)
    , m_frame(frame)
{
    setTitle(QStringLiteral("Vrillane"));
    if (kind == Kind::Screen) {
        setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        setCursor(Qt::BlankCursor);
    }
}

QRect SaverPanel::pictureRect() const
{
    layOut();
    return m_picture;
}

int SaverPanel::zoom() const
{
    layOut();
    return m_zoom;
}

void SaverPanel::frameChanged(const QRect &changed)
{
    layOut();
    if (changed.isEmpty() || m_picture.isEmpty())
        return;
    if (m_zoom == 0) {
        // Scaled, every pixel of the picture may change.
        update(toLogical(m_picture));
        return;
    }
    if (m_zoom > 1)
        magnify(m_frame.image(), changed, m_zoomed, m_zoom);
    // With the picture at (100, 50) and zoom 2, a 30 x 5 change at (10, 20) repaints 60 x 10
    // pixels at (120, 90).
    update(toLogical(QRect(m_picture.topLeft() + changed.topLeft() * m_zoom, changed.size() * m_zoom)));
}

void SaverPanel::layOut() const
{
    const qreal ratio = devicePixelRatio();
    const QSize native(RoundToInt32(width() * ratio), RoundToInt32(height() * ratio));
    const QSize picture = m_frame.image().size();
    // The picture's size counts too, because the owner may recreate the buffer at another size
    // while the window keeps its own.
    if (native == m_laidOutFor && picture == m_laidOutPicture)
        return;
    m_laidOutFor = native;
    m_laidOutPicture = picture;
    if (m_kind == Kind::Preview) {
        m_picture = PreviewLayout::place(picture, native);
        // 0 marks a picture that had to be scaled; paintEvent() then draws it smoothly from the
        // frame itself.
        m_zoom = m_picture.size() == picture ? 1 : 0;
    } else {
        const QRect whole(QPoint(0, 0), native);
        const SaverLayout::Place place
                = SaverLayout::places(picture, whole, { whole }, 0, SaverLayout::MaximumZoom).constFirst();
        m_picture = place.rect;
        m_zoom = place.zoom;
    }
    if (m_zoom > 1) {
        m_zoomed = QImage(picture * m_zoom, QImage::Format_RGB32);
        // A new QImage starts with undefined pixels, so the whole frame is enlarged here;
        // frameChanged() later redoes only what changed.
        magnify(m_frame.image(), m_frame.rect(), m_zoomed, m_zoom);
    } else {
        m_zoomed = QImage();
    }
}

// Rounds outward so that no changed pixel is missed: at ratio 1.5, native columns 10 to 14 become
// logical 6 to 9, which cover native 9 to 14.
QRect SaverPanel::toLogical(const QRect &native) const
{
    const qreal ratio = devicePixelRatio();
    const int left = int(std::floor(native.left() / ratio));
    const int top = int(std::floor(native.top() / ratio));
    const int right = int(std::ceil((native.right() + 1) / ratio));
    const int bottom = int(std::ceil((native.bottom() + 1) / ratio));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

void SaverPanel::paintEvent(QPaintEvent *event)
{
    layOut();
    QPainter painter(this);
    // In the system's pixels, so that the picture lands on them one to one.
    const qreal ratio = devicePixelRatio();
    painter.setTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    const QRect asked = event->rect();
    const QRect native(QPoint(int(std::floor(asked.left() * ratio)), int(std::floor(asked.top() * ratio))),
                       QPoint(int(std::ceil((asked.right() + 1) * ratio)) - 1,
                              int(std::ceil((asked.bottom() + 1) * ratio)) - 1));
    for (const QRect &r : QRegion(native).subtracted(m_picture))
        painter.fillRect(r, Qt::black);
    const QRect inside = native.intersected(m_picture);
    if (inside.isEmpty() || m_frame.isNull())
        return;
    if (m_zoom == 0) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(m_picture, m_frame.image());
        return;
    }
    const QImage &image = m_zoom > 1 ? m_zoomed : m_frame.image();
    // Both images have the picture's size here, so moving the rectangle by the picture's corner
    // gives the source part, drawn without scaling.
    painter.drawImage(inside.topLeft(), image, inside.translated(-m_picture.topLeft()));
}

void SaverPanel::resizeEvent(QResizeEvent *event)
{
    QRasterWindow::resizeEvent(event);
    layOut();
    update();
}

void SaverPanel::keyPressEvent(QKeyEvent *event)
{
    if (m_kind == Kind::Screen)
        Q_EMIT keyOrButton();
    event->accept();
}

void SaverPanel::mousePressEvent(QMouseEvent *event)
{
    if (m_kind == Kind::Screen)
        Q_EMIT keyOrButton();
    event->accept();
}

void SaverPanel::mouseMoveEvent(QMouseEvent *event)
{
    if (m_kind == Kind::Screen)
        Q_EMIT pointerAt(event->globalPosition().toPoint());
    event->accept();
}

void SaverPanel::closeEvent(QCloseEvent *event)
{
    // The saver ends as a whole; its windows go with it.
    event->ignore();
    Q_EMIT closeRequested();
}
