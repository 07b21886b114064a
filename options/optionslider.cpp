#include "options/optionslider.h"

#include "app/rounding.h"
#include "app/runtimeerror.h"
#include "options/accessiblefactory.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// A scroll bar to assistive technology, whose value, range, step and value
// text are the ones its owner shows rather than the raw positions: a screen
// reader says 1.5 where the label says "Speed: (1.5)", not 15.
class OptionSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit OptionSliderAccessible(OptionSlider *slider)
        : QAccessibleWidget(slider, QAccessible::ScrollBar)
    {
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Value)
            return slider()->valueText();
        return QAccessibleWidget::text(type);
    }

    QVariant currentValue() const override { return slider()->shownValue(); }
    // A change from assistive technology is a completed change, like a key;
    // it goes to the nearest position within the range.
    void setCurrentValue(const QVariant &value) override
    {
        bool isNumber = false;
        const double shown = value.toDouble(&isNumber);
        if (!isNumber || std::isnan(shown))
            return;
        const double position = std::clamp(shown * slider()->divisor(), double(slider()->minimum()),
                                           double(slider()->maximum()));
        slider()->setValue(RoundToInt32(position));
    }
    QVariant maximumValue() const override { return shown(slider()->maximum()); }
    QVariant minimumValue() const override { return shown(slider()->minimum()); }
    QVariant minimumStepSize() const override { return shown(slider()->singleStep()); }

private:
    OptionSlider *slider() const { return static_cast<OptionSlider *>(widget()); }
    double shown(int position) const { return double(position) / slider()->divisor(); }
};

} // namespace

OptionSlider::OptionSlider(int minimum, int maximum, int value, QWidget *parent)
    : QScrollBar(Qt::Horizontal, parent)
{
    QAccessible::installFactory(accessibleFactory<OptionSlider, OptionSliderAccessible>);
    setRange(minimum, maximum);
    setValue(value);
    setSingleStep(1);
    setPageStep(1);
    // Without tracking the value, and so valueChanged, moves only when the
    // thumb is let go.
    setTracking(false);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractSlider::valueChanged, this, &OptionSlider::changed);
}

void OptionSlider::setCheckedValue(int value)
{
    if (value < minimum() || value > maximum()) {
        throw RuntimeError(RuntimeError::InvalidArgument,
                           objectName().toStdString() + ": " + std::to_string(value) + " is outside "
                                   + std::to_string(minimum()) + ".." + std::to_string(maximum()));
    }
    setValue(value);
}

QString OptionSlider::valueText() const
{
    return m_format ? m_format(value()) : QString::number(value());
}

double OptionSlider::shownValue() const
{
    return double(value()) / m_divisor;
}

void OptionSlider::setValueFormat(ValueFormat format, int divisor)
{
    m_format = std::move(format);
    m_divisor = std::max(divisor, 1);
}

void OptionSlider::keyPressEvent(QKeyEvent *event)
{
    // QScrollBar inverts its controls so that Up and Page Up go towards the
    // minimum, which turns Left and Right round on a horizontal bar: Right
    // must move the thumb right.
    const bool forward = !isRightToLeft();
    switch (event->key()) {
    case Qt::Key_Left:
        triggerAction(forward ? SliderSingleStepSub : SliderSingleStepAdd);
        break;
    case Qt::Key_Right:
        triggerAction(forward ? SliderSingleStepAdd : SliderSingleStepSub);
        break;
    default:
        QScrollBar::keyPressEvent(event);
        return;
    }
    event->accept();
}

void OptionSlider::paintEvent(QPaintEvent *event)
{
    QScrollBar::paintEvent(event);
    // Scroll bars are seldom focus stops, so styles draw no focus for them.
    // Within the bar's own rectangle, over its ends and its trough.
    if (!hasFocus())
        return;
    QStylePainter painter(this);
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.backgroundColor = palette().color(QPalette::Window);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
}
