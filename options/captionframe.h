#ifndef VRILLANE_CAPTIONFRAME_H
#define VRILLANE_CAPTIONFRAME_H

#include "app/colorvalue.h"

#include <QGroupBox>

// A frame whose caption has a colour of its own; the controls inside keep
// the normal text colour.
class CaptionFrame : public QGroupBox
{
    Q_OBJECT

public:
    explicit CaptionFrame(const QString &caption, ColorValue captionColor, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_captionColor;
};

#endif
