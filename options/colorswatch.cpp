/*
 * Paints a box filled with one colour and turns key presses and assistive technology's press
 * action into the same signal, pickRequested. Both routes are gated by the arrow button's enabled
 * state, so an owner that disables the button shuts them too; mouse clicks on the button are not
 * connected here. The stored colour feeds the background fill, the spoken value and the contrast
 * of the focus ring, and it changes only through setBackgroundColor.
 */
#include "options/colorswatch.h"

#include "options/accessiblefactory.h"
#include "platform/display/qcolorvalue.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

#include <algorithm>

namespace {

// Must equal the width of the frame style set in the constructor, since setBoxSize places the
// button by it.
constexpr int BorderWidth = 2;
constexpr int InnerWidth = 113;
constexpr int InnerHeight = 17;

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

// A drop-down button to assistive technology, its colour as its value; it
// can be pressed while its arrow button is enabled.
class ColorSwatchAccessible : public QAccessibleWidget
{
public:
    explicit ColorSwatchAccessible(ColorSwatch *swatch)
        : QAccessibleWidget(swatch, QAccessible::ButtonDropDown)
    {
    }

    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Value)
            return swatch()->colorText();
        return QAccessibleWidget::text(type);
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (swatch()->isEnabled() && swatch()->button()->isEnabled())
            names << pressAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        // The state is checked again because it may have changed since the names were listed; a
        // refused press ends here and does not reach the base class.
        if (action == pressAction()) {
            if (swatch()->isEnabled() && swatch()->button()->isEnabled())
                Q_EMIT swatch()->pickRequested();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    ColorSwatch *swatch() const { return static_cast<ColorSwatch *>(widget()); }
};

} // namespace

ColorSwatch::ColorSwatch(ColorValue color, QWidget *parent)
    : QFrame(parent)
    , m_button(new QPushButton(this))
{
    QAccessible::installFactory(accessibleFactory<ColorSwatch, ColorSwatchAccessible>);
    // The two-pixel sunken border of a Windows client edge.
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setBoxSize(QSize(InnerWidth + 2 * BorderWidth, InnerHeight + 2 * BorderWidth));
    setFocusPolicy(Qt::StrongFocus);
    // The fill is the palette's Window colour, which setBackgroundColor sets; without this the
    // parent's background would show through.
    setAutoFillBackground(true);
    setBackgroundColor(color);

    m_button->setIcon(downArrow());
    m_button->setIconSize(QSize(7, 4));
    m_button->setAutoDefault(false);
}

void ColorSwatch::setBoxSize(const QSize &size)
{
    setFixedSize(size);
    // Flush with the right end of the inner area, its full height.
    const int buttonSize = std::max(size.height() - 2 * BorderWidth, 0);
    // At the design size of 117 x 21 the button is 17 pixels square with its left edge at 98; a
    // box under 4 pixels high gets an empty button.
    m_button->setGeometry(size.width() - BorderWidth - buttonSize, BorderWidth, buttonSize, buttonSize);
}

void ColorSwatch::setBackgroundColor(ColorValue color)
{
    // Stored before the event below is built, because colorText() reads it.
    m_color = color;
    QPalette swatch = palette();
    swatch.setColor(QPalette::Window, Platform::toQColor(color));
    setPalette(swatch);
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, colorText());
        QAccessible::updateAccessibility(&event);
    }
}

QString ColorSwatch::colorText() const
{
    const QColor color = Platform::toQColor(m_color);
    return QStringLiteral("red %1, green %2, blue %3").arg(color.red()).arg(color.green()).arg(color.blue());
}

void ColorSwatch::keyPressEvent(QKeyEvent *event)
{
    const bool opens = (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier)
            || (event->key() == Qt::Key_F4 && event->modifiers() == Qt::NoModifier)
            || (event->key() == Qt::Key_Down && event->modifiers() == Qt::AltModifier);
    if (!opens) {
        QFrame::keyPressEvent(event);
        return;
    }
    // Taken even when no pick follows, so the key does not travel on to the parent; a key held
    // down asks only once.
    event->accept();
    if (!event->isAutoRepeat() && m_button->isEnabled())
        Q_EMIT pickRequested();
}

void ColorSwatch::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    if (!hasFocus())
        return;
    // The style's focus frame goes on the border; its colours could vanish
    // into a colour of the same hue, so a dotted ring in black or white,
    // whichever stands out against the colour's brightness, goes inside.
    QStylePainter painter(this);
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.backgroundColor = Platform::toQColor(m_color);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);

    // At the design size the inner area left of the button spans x 2 to 97. The outline is drawn
    // one pixel beyond the rectangle's right and bottom, hence -2 there, and runs from 3 to 96.
    QRect ring = contentsRect();
    ring.setRight(m_button->geometry().left() - 1);
    ring.adjust(1, 1, -2, -2);
    const QColor &fill = focus.backgroundColor;
    // The weights add up to 1000, so the sum is a brightness of 0 to 255 times 1000. Pure green
    // gives 149685 and a black ring, pure red 76245 and a white one.
    const bool light = 299 * fill.red() + 587 * fill.green() + 114 * fill.blue() >= 128 * 1000;
    painter.setPen(QPen(light ? Qt::black : Qt::white, 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(ring);
}
