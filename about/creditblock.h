#ifndef VRILLANE_CREDITBLOCK_H
#define VRILLANE_CREDITBLOCK_H

#include "about/credits.h"

#include <QFont>
#include <QStaticText>

#include <array>

class Surface;

// The credit lines, each laid out once in its font, then drawn as laid out
// every frame: shaping the text again each frame would cost most of the
// About box's frame.
class CreditBlock
{
public:
    CreditBlock();

    // Draws every line, the block's first line scrollY rows down.
    void draw(Surface &surface, double scrollY) const;

    // The font a group of lines is drawn in, asked for as the credits say.
    static QFont font(Credits::Font kind);

private:
    struct LaidOut
    {
        int offset = 0;
        QFont font;
        QStaticText text;
    };
    std::array<LaidOut, Credits::Lines.size()> m_lines;
};

#endif
