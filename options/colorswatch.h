#ifndef VRILLANE_COLORSWATCH_H
#define VRILLANE_COLORSWATCH_H

#include "app/colorvalue.h"

#include <QFrame>

class QPushButton;

// A sunken box filled with one colour, with a small arrow button at its
// right end, so that it looks like a drop-down list. A click on the box
// itself does nothing; the button is its owner's to connect. With the
// keyboard focus, which it shows with the style's focus frame, Space (or
// Alt+Down or F4, as on a drop-down list) asks for a pick while the button
// is enabled. Its design size has an inner area of 113 x 17 pixels; at any
// size the button is a square of the inner area's height at its right end.
class ColorSwatch : public QFrame
{
    Q_OBJECT

public:
    explicit ColorSwatch(ColorValue color, QWidget *parent = nullptr);

    ColorValue backgroundColor() const { return m_color; }
    void setBackgroundColor(ColorValue color);

    QPushButton *button() const { return m_button; }
    // The whole box's fixed size, its border included.
    void setBoxSize(const QSize &size);

    // The colour in words, for assistive technology: "red 0, green 0, blue 255".
    QString colorText() const;

Q_SIGNALS:
    // The keys of the arrow button were pressed on the box.
    void pickRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    ColorValue m_color = 0;
    QPushButton *m_button;
};

#endif
