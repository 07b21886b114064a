#include "options/optionslider.h"

#include "app/runtimeerror.h"

#include <QKeyEvent>

#include <string>

OptionSlider::OptionSlider(int minimum, int maximum, int value, QWidget *parent)
    : QScrollBar(Qt::Horizontal, parent)
{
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
