/*
 * Composes the About frames from prepared pixels instead of painting text each time. The
 * constructor lays out the lines and fixes the block's height; prepare renders the text on black
 * and over the stars' greys, and drawFrame copies from those tables, calling prepare itself when
 * the width or the stars' columns or greys differ. What is kept of the last frame lets drawFrame
 * repair the buffer, which works only while nothing else writes to it.
 */
#include "about/creditblock.h"

#include "about/picturebuffer.h"
#include "app/rounding.h"
#include "platform/display/qcolorvalue.h"

#include <QPainter>

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

namespace {

constexpr std::uint32_t Black = 0xff000000u;

} // namespace

CreditBlock::CreditBlock()
{
    int cell = 0;
    int bottom = 0;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const Credits::Line &line = Credits::Lines[i];
        LaidOut &laidOut = m_lines[i];
        laidOut.offset = line.offset;
        laidOut.font = font(line.font);
        laidOut.text.setText(QString::fromLatin1(line.text));
        laidOut.text.setTextFormat(Qt::PlainText);
        // Laid out with the font and the untransformed painter that drawLines uses, so that
        // drawing need not lay the text out again.
        laidOut.text.prepare(QTransform(), laidOut.font);
        cell = std::max(cell, laidOut.font.pixelSize());
        bottom = std::max(bottom, line.offset + laidOut.font.pixelSize());
    }
    // Glyphs reach a little past their cells, never by three cells.
    m_margin = 3 * cell;
    // The largest font is 16 pixels, so the margin is 48; the last line ends at 148 + 12 = 160,
    // and the block is 48 + 160 + 48 = 256 rows high.
    m_blockHeight = m_margin + bottom + m_margin;
}

void CreditBlock::drawLines(QImage &image, double scrollY) const
{
    for (const LaidOut &line : m_lines) {
        QPainter painter(&image);
        painter.setFont(line.font);
        painter.setPen(Platform::toQColor(Credits::TextColor));
        painter.drawStaticText(0, RoundToInt32(scrollY + line.offset), line.text);
    }
}

bool CreditBlock::preparedFor(int width, const StarField::Array &stars) const
{
    // m_width starts at -1, so a block that was never prepared fails here.
    if (width != m_width || m_starColumns.size() != stars.size())
        return false;
    // A star's column and grey are set when it is sown, never after.
    for (std::size_t i = 0; i < stars.size(); ++i) {
        if (m_starColumns[i].starX != stars[i].X || m_starColumns[i].color != stars[i].Color)
            return false;
    }
    return true;
}

void CreditBlock::prepare(int width, const StarField::Array &stars)
{
    m_width = width;
    m_block = QImage(std::max(width, 1), m_blockHeight, QImage::Format_RGB32);
    m_block.fill(Black);
    drawLines(m_block, m_margin);
    m_blackRow.assign(std::size_t(std::max(width, 0)), Black);
    m_blockBits = reinterpret_cast<const std::uint32_t *>(m_block.constBits());
    m_blockStride = m_block.bytesPerLine() / 4;
    m_blackBlockRows.assign(std::size_t(m_blockHeight), true);
    for (int y = 0; y < m_blockHeight; ++y) {
        const auto *row = reinterpret_cast<const std::uint32_t *>(m_block.constScanLine(y));
        m_blackBlockRows[std::size_t(y)] = std::all_of(row, row + width, [](std::uint32_t p) { return p == Black; });
    }
    // The covered pixels on record came from the old block, so the next frame must rewrite every
    // row.
    m_lastValid = false;

    // A star keeps its column and its grey for good: each pair of the two
    // met gets the block's column drawn over that grey. Pairs in different
    // columns share a drawing; a column with several greys takes several.
    m_starColumns.assign(stars.size(), StarColumn());
    std::map<std::pair<int, std::uint32_t>, std::ptrdiff_t> pairs;
    std::map<int, int> greysInColumn;
    std::vector<std::vector<std::pair<int, std::uint32_t>>> drawings;
    for (std::size_t i = 0; i < stars.size(); ++i) {
        StarColumn &column = m_starColumns[i];
        column.starX = stars[i].X;
        column.color = stars[i].Color;
        column.x = RoundToInt32(stars[i].X);
        column.pixel = colorToPixel(stars[i].Color);
        if (column.x < 0 || column.x >= width)
            continue;
        const auto key = std::make_pair(column.x, column.pixel);
        const auto found = pairs.find(key);
        if (found != pairs.end()) {
            column.over = found->second;
            continue;
        }
        // The nth grey of a column goes to the nth drawing: greys A and B in column 5 and A in
        // column 9 put columns 5 and 9 in drawing 0, and column 5 again in drawing 1.
        const int drawing = greysInColumn[column.x]++;
        if (std::size_t(drawing) == drawings.size())
            drawings.emplace_back();
        drawings[std::size_t(drawing)].push_back(key);
        // Computed before the insertion below: the first pair starts at 0, the second at 256, the
        // third at 512.
        column.over = std::ptrdiff_t(pairs.size()) * m_blockHeight;
        pairs.emplace(key, column.over);
    }

    m_overStars.assign(pairs.size() * std::size_t(m_blockHeight), Black);
    for (const auto &columns : drawings) {
        QImage over(width, m_blockHeight, QImage::Format_RGB32);
        over.fill(Black);
        // The grey goes down before the text, because smoothed glyph edges blend with what lies
        // under them.
        for (const auto &[x, pixel] : columns) {
            for (int y = 0; y < m_blockHeight; ++y)
                reinterpret_cast<std::uint32_t *>(over.scanLine(y))[x] = pixel;
        }
        drawLines(over, m_margin);
        for (const auto &key : columns) {
            std::uint32_t *to = m_overStars.data() + pairs.at(key);
            for (int y = 0; y < m_blockHeight; ++y)
                to[y] = reinterpret_cast<const std::uint32_t *>(over.constScanLine(y))[key.first];
        }
    }
}

void CreditBlock::drawFrame(PictureBuffer &buffer, const StarField::Array &stars, double scrollY)
{
    if (buffer.isNull())
        return;
    const int width = buffer.width();
    const int height = buffer.height();
    // Must come before m_lastValid is read, because prepare clears it.
    if (!preparedFor(width, stars))
        prepare(width, stars);
    std::uint32_t *const bits = buffer.bits();
    const std::ptrdiff_t stride = buffer.stride();

    // Each line's top rounded on its own, as it was always drawn: only a
    // fraction within a hair of a half can round one line differently, and
    // then the block no longer holds the lines' places.
    const int top = RoundToInt32(scrollY);
    // At scrollY 100.25 top is 100, and the line at offset 16 rounds 116.25 to 116, which is 100 +
    // 16, so the block can be used.
    bool asLaidOut = true;
    for (const LaidOut &line : m_lines)
        asLaidOut = asLaidOut && RoundToInt32(scrollY + line.offset) == top + line.offset;
    if (!asLaidOut) {
        buffer.image().fill(Black);
        for (const Star &star : stars) {
            const int x = RoundToInt32(star.X);
            const int y = RoundToInt32(star.Y);
            if (x >= 0 && y >= 0 && x < width && y < height)
                bits[y * stride + x] = colorToPixel(star.Color);
        }
        drawLines(buffer.image(), scrollY);
        // The stars set here were not recorded in m_lastStars, so the next frame cannot build on
        // these pixels.
        m_lastValid = false;
        return;
    }

    const int blockTop = top - m_margin;
    const bool onLast = m_lastValid && m_lastSerial == buffer.serial() && m_lastWidth == width
            && m_lastHeight == height;
    if (onLast) {
        // The last frame's stars taken away: the last background...
        for (const Covered &star : m_lastStars)
            bits[star.at] = star.under;
        // ... made this one's where the block moved.
        if (blockTop != m_lastBlockTop) {
            for (int y = 0; y < height; ++y) {
                // Rows black at both positions are already right. A row the block has left must
                // still be blanked, hence the test against the last position too.
                if (!blackRow(y, blockTop) || !blackRow(y, m_lastBlockTop))
                    std::memcpy(bits + y * stride, backgroundRow(y, blockTop), std::size_t(width) * 4);
            }
        }
    } else {
        for (int y = 0; y < height; ++y)
            std::memcpy(bits + y * stride, backgroundRow(y, blockTop), std::size_t(width) * 4);
    }

    // Later stars overwrite earlier ones, the text over whichever is last.
    m_lastStars.clear();
    for (std::size_t i = 0; i < stars.size(); ++i) {
        const StarColumn &column = m_starColumns[i];
        const int y = RoundToInt32(stars[i].Y);
        // A star that StarField::move has sent back to the bottom has Y equal to the height, and
        // is not drawn until it rises into the picture.
        if (column.over < 0 || y < 0 || y >= height)
            continue;
        const int blockRow = y - blockTop;
        const std::ptrdiff_t at = y * stride + column.x;
        const bool inBlock = blockRow >= 0 && blockRow < m_blockHeight;
        // The pixel beneath is taken from the block, not the buffer, so two stars on one spot both
        // record the background and can be undone in any order.
        m_lastStars.push_back({ at, inBlock ? m_blockBits[blockRow * m_blockStride + column.x] : Black });
        // With the first line's top at row 100, blockTop is 52; a star at row 110 reads entry 58
        // of its column, ten rows below that top.
        bits[at] = inBlock ? m_overStars[std::size_t(column.over + blockRow)] : column.pixel;
    }
    m_lastValid = true;
    m_lastSerial = buffer.serial();
    m_lastWidth = width;
    m_lastHeight = height;
    m_lastBlockTop = blockTop;
}

const std::uint32_t *CreditBlock::backgroundRow(int y, int blockTop) const
{
    const int blockRow = y - blockTop;
    // Either source holds at least width pixels, which the memcpy calls in drawFrame rely on.
    if (blockRow >= 0 && blockRow < m_blockHeight)
        return reinterpret_cast<const std::uint32_t *>(m_block.constScanLine(blockRow));
    return m_blackRow.data();
}

bool CreditBlock::blackRow(int y, int blockTop) const
{
    const int blockRow = y - blockTop;
    return blockRow < 0 || blockRow >= m_blockHeight || m_blackBlockRows[std::size_t(blockRow)];
}

QFont CreditBlock::font(Credits::Font kind)
{
    const Credits::FontSize size = Credits::fontSize(kind);
    QFont font(QString::fromLatin1(Credits::FontFace));
    // Sized in pixels, not points, because the line offsets are pixels and must fit the text at
    // any screen resolution.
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
