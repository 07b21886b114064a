#include "options/captionframe.h"

#include "options/accessiblefactory.h"
#include "platform/display/qcolorvalue.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QStyle>
#include <qdrawutil.h>

#include <algorithm>

namespace {

// The caption starts where the controls inside do, 120 twips in.
constexpr int CaptionLeftTwips = 120;
// The line stops this far either side of the caption.
constexpr int CaptionGapTwips = 30;

class CaptionFrameAccessible : public QAccessibleWidget
{
public:
    explicit CaptionFrameAccessible(CaptionFrame *frame)
        : QAccessibleWidget(frame, QAccessible::Grouping)
    {
    }

    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<CaptionFrame *>(widget())->title();
        return QAccessibleWidget::text(type);
    }
};

} // namespace

CaptionFrame::CaptionFrame(const QString &caption, ColorValue captionColor, const Platform::TwipScale &scale,
                           QWidget *parent)
    : QWidget(parent)
    , m_caption(caption)
    , m_captionColor(Platform::toQColor(captionColor))
    , m_captionLeft(scale.pixels(CaptionLeftTwips))
    , m_captionGap(scale.pixels(CaptionGapTwips))
{
    QAccessible::installFactory(accessibleFactory<CaptionFrame, CaptionFrameAccessible>);
}

QRect CaptionFrame::captionRect() const
{
    const QFontMetrics metrics = fontMetrics();
    // Wide enough for the glyphs' overhangs too, which would be cut off.
    const int width = std::max(metrics.horizontalAdvance(title()), metrics.boundingRect(title()).right() + 1);
    return QRect(m_captionLeft, 0, width, metrics.height());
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
        painter.setClipRegion(QRegion(rect()) - caption.adjusted(-m_captionGap, 0, m_captionGap, 0));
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
