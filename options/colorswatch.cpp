#include "options/colorswatch.h"

#include "platform/qcolorvalue.h"

#include <QPainter>
#include <QPixmap>
#include <QPushButton>

namespace {

constexpr int BorderWidth = 2;
constexpr int InnerWidth = 113;
constexpr int InnerHeight = 17;
constexpr int ButtonSize = 17;

QIcon downArrow()
{
    QPixmap pixmap(7, 4);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    const QPoint corners[] = { QPoint(0, 0), QPoint(7, 0), QPoint(3, 4) };
    painter.drawPolygon(corners, 3);
    return QIcon(pixmap);
}

} // namespace

ColorSwatch::ColorSwatch(ColorValue color, QWidget *parent)
    : QFrame(parent)
    , m_button(new QPushButton(this))
{
    // The two-pixel sunken border of a Windows client edge.
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setFixedSize(InnerWidth + 2 * BorderWidth, InnerHeight + 2 * BorderWidth);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    setBackgroundColor(color);

    // Flush with the right end of the inner area, its full height.
    m_button->setGeometry(BorderWidth + InnerWidth - ButtonSize, BorderWidth, ButtonSize, ButtonSize);
    m_button->setIcon(downArrow());
    m_button->setIconSize(QSize(7, 4));
    m_button->setAutoDefault(false);
}

void ColorSwatch::setBackgroundColor(ColorValue color)
{
    m_color = color;
    QPalette swatch = palette();
    swatch.setColor(QPalette::Window, Platform::toQColor(color));
    setPalette(swatch);
}
