#ifndef VRILLANE_CAPTIONFRAME_H
#define VRILLANE_CAPTIONFRAME_H

#include "app/colorvalue.h"
#include "platform/process/twips.h"

#include <QWidget>

// A frame drawn as a Windows frame control: an etched rectangle whose top
// line runs through the middle of the caption, which interrupts it at the
// left. The caption has a colour of its own; the controls inside keep the
// normal text colour. To assistive technology it is a group named by its
// caption, which labels none of the controls inside: each has a label of
// its own, or its own text.
class CaptionFrame : public QWidget
{
    Q_OBJECT

public:
    // Laid out at scale, as the controls inside are.
    CaptionFrame(const QString &caption, ColorValue captionColor, const Platform::TwipScale &scale,
                 QWidget *parent = nullptr);

    QString title() const { return m_caption; }

    // Where the caption is written, and the rectangle the border is drawn
    // round, in the frame's coordinates.
    QRect captionRect() const;
    QRect borderRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_caption;
    QColor m_captionColor;
    int m_captionLeft;
    int m_captionGap;
};

#endif
