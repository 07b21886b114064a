#ifndef VRILLANE_CAPTIONFRAME_H
#define VRILLANE_CAPTIONFRAME_H

#include "app/colorvalue.h"

#include <QGroupBox>

// A frame drawn as a Windows frame control: an etched rectangle whose top
// line runs through the middle of the caption, which interrupts it at the
// left. The caption has a colour of its own; the controls inside keep the
// normal text colour.
class CaptionFrame : public QGroupBox
{
    Q_OBJECT

public:
    explicit CaptionFrame(const QString &caption, ColorValue captionColor, QWidget *parent = nullptr);

    // Where the caption is written, and the rectangle the border is drawn
    // round, in the frame's coordinates.
    QRect captionRect() const;
    QRect borderRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_captionColor;
};

#endif
