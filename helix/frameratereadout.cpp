/*
 * Measures and draws the readout's lines in one shared font. paint asks size for the box, blackens
 * it, then draws the lines downwards from inside the margin; both split the text the same way, so
 * the box fits what is drawn.
 */
#include "helix/frameratereadout.h"

#include "platform/display/surface.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace {

constexpr int Margin = 3;
constexpr ColorValue White = 0x00FFFFFF;

const QFont &font()
{
    // Built on first use, as Qt's font database needs the application object to exist.
    static const QFont fixed = [] {
        QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        f.setPixelSize(12);
        f.setStyleStrategy(QFont::NoAntialias);
        return f;
    }();
    return fixed;
}

QStringList linesOf(const std::string &text)
{
    // Splitting an empty string would give one empty line, and so a box with nothing in it.
    if (text.empty())
        return {};
    return QString::fromStdString(text).split(QLatin1Char('\n'));
}

} // namespace

namespace FrameRateReadout {

QSize size(const std::string &text)
{
    const QStringList lines = linesOf(text);
    if (lines.isEmpty())
        return {};
    const QFontMetrics metrics(font());
    int width = 0;
    for (const QString &line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    // Two lines at a spacing of 15 make a height of 2 * 15 + 6 = 36.
    return QSize(width + 2 * Margin, int(lines.size()) * metrics.lineSpacing() + 2 * Margin);
}

void paint(Surface &surface, int x, int y, const std::string &text)
{
    const QSize box = size(text);
    if (box.isEmpty())
        return;
    surface.fillBlack(x, y, box.width(), box.height());
    const int lineSpacing = QFontMetrics(font()).lineSpacing();
    int top = y + Margin;
    for (const QString &line : linesOf(text)) {
        surface.drawText(x + Margin, top, line, font(), White);
        top += lineSpacing;
    }
}

} // namespace FrameRateReadout
