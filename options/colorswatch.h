#ifndef VRILLANE_COLORSWATCH_H
#define VRILLANE_COLORSWATCH_H

#include "app/colorvalue.h"

#include <QFrame>

class QPushButton;

// A sunken box filled with one colour, with a small arrow button at its
// right end, so that it looks like a drop-down list. The box itself does
// nothing when clicked; the button is its owner's to connect.
class ColorSwatch : public QFrame
{
    Q_OBJECT

public:
    explicit ColorSwatch(ColorValue color, QWidget *parent = nullptr);

    ColorValue backgroundColor() const { return m_color; }
    void setBackgroundColor(ColorValue color);

    QPushButton *button() const { return m_button; }

private:
    ColorValue m_color = 0;
    QPushButton *m_button;
};

#endif
