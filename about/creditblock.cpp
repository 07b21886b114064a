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
    for (const LaidOut &line : m_lines) {
        const int top = RoundToInt32(scrollY + line.offset);
        // A line a whole cell clear of the surface has no pixel on it, even
        // with glyphs reaching past their cell.
        const int cell = line.font.pixelSize();
        if (top >= surface.height() + cell || top + 2 * cell <= 0)
            continue;
        surface.drawText(0, top, line.text, line.font, Credits::TextColor);
    }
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
