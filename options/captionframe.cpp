#include "options/captionframe.h"

#include "platform/qcolorvalue.h"

#include <QStyleOptionGroupBox>
#include <QStylePainter>

CaptionFrame::CaptionFrame(const QString &caption, ColorValue captionColor, QWidget *parent)
    : QGroupBox(caption, parent)
    , m_captionColor(Platform::toQColor(captionColor))
{
}

void CaptionFrame::paintEvent(QPaintEvent *)
{
    // A palette set on the frame itself would colour every control inside
    // it, so the colour goes only into the painting of the frame. Some
    // styles take the caption's colour from the palette, others from
    // textColor.
    QStylePainter painter(this);
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    option.palette.setColor(QPalette::WindowText, m_captionColor);
    option.textColor = m_captionColor;
    painter.drawComplexControl(QStyle::CC_GroupBox, option);
}
