#ifndef VRILLANE_CREDITBLOCK_H
#define VRILLANE_CREDITBLOCK_H

#include "about/credits.h"
#include "about/starfield.h"

#include <QFont>
#include <QImage>
#include <QStaticText>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class PictureBuffer;

// The credit lines among the stars. Each line is laid out once in its
// font; the whole block is then drawn once through Qt onto black, and once
// over every grey a star brings to each column it rises in. A frame sets
// each star to what the text makes of it there: the very pixels of stars
// set on black with the laid-out text drawn over them, without Qt drawing a
// glyph each frame. Drawn on the frame before, it puts back what the last
// stars covered and copies only the rows of the block that moved.
class CreditBlock
{
public:
    CreditBlock();

    // A whole frame: black, the stars set in turn at their rounded places,
    // then the credits over them, the block's first line scrollY rows down.
    void drawFrame(PictureBuffer &buffer, const StarField::Array &stars, double scrollY);
    // Readies the drawing for a buffer this wide and these stars, which a
    // frame does by itself when either has changed.
    void prepare(int width, const StarField::Array &stars);

    // The font a group of lines is drawn in, asked for as the credits say.
    static QFont font(Credits::Font kind);

private:
    struct LaidOut
    {
        int offset = 0;
        QFont font;
        QStaticText text;
    };
    // Every line through Qt, the block's first line scrollY rows down.
    void drawLines(QImage &image, double scrollY) const;
    // Whether the frame was readied for this width and these stars.
    bool preparedFor(int width, const StarField::Array &stars) const;
    // Row y of the picture without its stars, the block's top row at
    // blockTop: a row of the block, or black.
    const std::uint32_t *backgroundRow(int y, int blockTop) const;
    // Whether that row is black all along.
    bool blackRow(int y, int blockTop) const;

    std::array<LaidOut, Credits::Lines.size()> m_lines;
    // Rows of the block image above its first line's top, and as many at
    // least below its last line: room for glyphs reaching past their cells.
    int m_margin = 0;
    int m_blockHeight = 0;
    int m_width = -1;
    // The block drawn on black, and a row of black to copy where it is
    // out of sight: copied, rather than filled a pixel at a time.
    QImage m_block;
    const std::uint32_t *m_blockBits = nullptr;
    std::ptrdiff_t m_blockStride = 0;
    std::vector<std::uint32_t> m_blackRow;
    // Per star: its column, its pixel, and where its column of the block,
    // drawn over its grey, starts in m_overStars (-1 for a column outside).
    struct StarColumn
    {
        double starX = 0;
        ColorValue color = 0;
        int x = 0;
        std::uint32_t pixel = 0;
        std::ptrdiff_t over = -1;
    };
    std::vector<StarColumn> m_starColumns;
    std::vector<std::uint32_t> m_overStars;
    // Which of the block's rows are black all along.
    std::vector<bool> m_blackBlockRows;

    // The last frame drawn from the block, to draw the next one on: the
    // buffer's serial and size, the block's top row, and the stars' pixels
    // as offsets into the buffer with what lies under them.
    bool m_lastValid = false;
    unsigned m_lastSerial = 0;
    int m_lastWidth = 0;
    int m_lastHeight = 0;
    int m_lastBlockTop = 0;
    struct Covered
    {
        std::ptrdiff_t at;
        std::uint32_t under;
    };
    std::vector<Covered> m_lastStars;
};

#endif
