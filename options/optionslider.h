#ifndef VRILLANE_OPTIONSLIDER_H
#define VRILLANE_OPTIONSLIDER_H

#include <QScrollBar>

// A horizontal scroll bar used as a slider. It reports a change only once it
// is complete: an arrow or trough click, a key, the release of a dragged
// thumb, or a new value from code; never while the thumb is being dragged.
// Every step, small or large, is 1.
class OptionSlider : public QScrollBar
{
    Q_OBJECT

public:
    explicit OptionSlider(int minimum, int maximum, int value, QWidget *parent = nullptr);

    // How code moves the slider. Unlike setValue(), which clamps, a value
    // outside minimum()..maximum() is refused with RuntimeError and nothing
    // changes; the current value again changes nothing either.
    void setCheckedValue(int value);

Q_SIGNALS:
    void changed(int value);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

#endif
