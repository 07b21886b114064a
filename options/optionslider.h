#ifndef VRILLANE_OPTIONSLIDER_H
#define VRILLANE_OPTIONSLIDER_H

#include <QScrollBar>

#include <functional>

// A horizontal scroll bar used as a slider. It reports a change only once it
// is complete: an arrow or trough click, a key, the release of a dragged
// thumb, or a new value from code; never while the thumb is being dragged.
// Every step, small or large, is 1. It shows that it has the keyboard focus
// with the style's focus frame, and tells assistive technology its value as
// its owner's label shows it: the number and its text.
class OptionSlider : public QScrollBar
{
    Q_OBJECT

public:
    using ValueFormat = std::function<QString(int value)>;

    explicit OptionSlider(int minimum, int maximum, int value, QWidget *parent = nullptr);

    // How code moves the slider. Unlike setValue(), which clamps, a value
    // outside minimum()..maximum() is refused with RuntimeError and nothing
    // changes; the current value again changes nothing either.
    void setCheckedValue(int value);

    // The value as its owner shows it (1.5 for 15 tenths, divisor 10); the
    // plain number until a format is given.
    QString valueText() const;
    double shownValue() const;
    int divisor() const { return m_divisor; }
    void setValueFormat(ValueFormat format, int divisor = 1);

Q_SIGNALS:
    void changed(int value);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    ValueFormat m_format;
    int m_divisor = 1;
};

#endif
