/*
 * Shows a borrowed back buffer inside a sunken frame and presents the box to assistive technology
 * as a graphic. Painting only reads the buffer, and black fills whatever the image leaves free.
 */
#include "about/picturebox.h"

#include "about/picturebuffer.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

namespace {

// A picture to assistive technology, which hears its name and description.
class PictureBoxAccessible : public QAccessibleWidget
{
public:
    explicit PictureBoxAccessible(QWidget *box)
        : QAccessibleWidget(box, QAccessible::Graphic)
    {
    }
};

QAccessibleInterface *pictureBoxAccessible(const QString &className, QObject *object)
{
    // Qt asks the factory about other classes as well; null leaves those to their own interfaces.
    if (className != QLatin1String(PictureBox::staticMetaObject.className()))
        return nullptr;
    QWidget *box = qobject_cast<PictureBox *>(object);
    return box ? new PictureBoxAccessible(box) : nullptr;
}

} // namespace

// The buffer is read at each paint, so it must stay valid for as long as the box can paint.
PictureBox::PictureBox(const PictureBuffer *buffer, QWidget *parent)
    : QFrame(parent), m_buffer(buffer)
{
    QAccessible::installFactory(pictureBoxAccessible);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(BorderWidth);
    // Every pixel is painted below; nothing needs clearing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// A box 100 pixels wide gives 96, two being lost on each side.
int PictureBox::innerWidth() const
{
    return contentsRect().width();
}

int PictureBox::innerHeight() const
{
    return contentsRect().height();
}

void PictureBox::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect inner = contentsRect();
    painter.setClipRect(inner);
    // Starts as the whole inside, so a null buffer, as after a release, gives a black box.
    QRegion uncovered(inner);
    if (m_buffer && !m_buffer->isNull()) {
        painter.drawImage(inner.topLeft(), m_buffer->image());
        uncovered -= QRect(inner.topLeft(), m_buffer->image().size());
    }
    for (const QRect &rect : uncovered)
        painter.fillRect(rect, Qt::black);
}
