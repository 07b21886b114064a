#include "about/creditblock.h"

#include "app/rounding.h"
#include "platform/surface.h"

CreditBlock::CreditBlock()
{
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const Credits::Line &line = Credits::Lines[i];
        LaidOut &laidOut = m_lines[i];
        laidOut.offset = line.offset;
        laidOut.font = font(line.font);
        laidOut.text.setText(QString::fromLatin1(line.text));
        laidOut.text.setTextFormat(Qt::PlainText);
        laidOut.text.prepare(QTransform(), laidOut.font);
    }
}

void CreditBlock::draw(Surface &surface, double scrollY) const
{
    for (const LaidOut &line : m_lines)
        surface.drawText(0, RoundToInt32(scrollY + line.offset), line.text, line.font, Credits::TextColor);
}

QFont CreditBlock::font(Credits::Font kind)
{
    const Credits::FontSize size = Credits::fontSize(kind);
    QFont font(QString::fromLatin1(Credits::FontFace));
    font.setPixelSize(size.height);
    font.setWeight(QFont::Weight(size.weight));
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    // A variable-pitch Swiss face is what to fall back on.
    font.setFixedPitch(false);
    font.setStyleHint(QFont::SansSerif);
    return font;
}
