#include "options/captionframe.h"

#include "platform/qcolorvalue.h"

#include <QPainter>
#include <QStyle>
#include <qdrawutil.h>

namespace {

// The caption starts where the controls inside do, 120 twips in.
constexpr int CaptionLeft = 8;
// The line stops this far either side of the caption.
constexpr int CaptionGap = 2;

} // namespace

CaptionFrame::CaptionFrame(const QString &caption, ColorValue captionColor, QWidget *parent)
    : QGroupBox(caption, parent)
    , m_captionColor(Platform::toQColor(captionColor))
{
    // Otherwise named after the frame around it, if there is one.
    setAccessibleName(caption);
}

QRect CaptionFrame::captionRect() const
{
    const QFontMetrics metrics = fontMetrics();
    return QRect(CaptionLeft, 0, metrics.horizontalAdvance(title()), metrics.height());
}

QRect CaptionFrame::borderRect() const
{
    QRect border = rect();
    border.setTop(fontMetrics().height() / 2);
    return border;
}

void CaptionFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect caption = captionRect();
    painter.save();
    if (!title().isEmpty())
        painter.setClipRegion(QRegion(rect()) - caption.adjusted(-CaptionGap, 0, CaptionGap, 0));
    // A dark line with a light one beside it, etched into the dialog.
    qDrawShadeRect(&painter, borderRect(), palette(), true, 1, 0);
    painter.restore();

    // A palette set on the frame itself would colour every control inside
    // it, so the colour goes only into the painting of the caption.
    QPalette captionPalette = palette();
    captionPalette.setColor(QPalette::WindowText, m_captionColor);
    int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
    if (!style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, this))
        flags |= Qt::TextHideMnemonic;
    style()->drawItemText(&painter, caption, flags, captionPalette, isEnabled(), title(), QPalette::WindowText);
}
