#include "helix/framerenderer.h"

#include "helix/helixmodel.h"
#include "app/rounding.h"
#include "platform/surface.h"

#include <cmath>

namespace FrameRenderer {

void renderFrame(HelixModel &model, Surface &buffer, std::int16_t centerX)
{
    buffer.fillBlack(0, 0, buffer.width(), buffer.height());
    std::vector<HelixLine> &lines = model.Lines();
    const int n = model.linesUpperBound();
    const double lineSpace = model.LineSpace();
    const double fart = model.Fart();
    const std::int16_t half = RoundToInt16(HelixModel::halfStack(n, lineSpace));
    const double s = std::sin(HelixModel::Degree(model.Tilt()));
    for (int i = 0; i <= n; ++i) {
        HelixLine &line = lines[i];
        line.Phase += fart;
        if (line.Phase >= 360)
            line.Phase -= 360;
        const std::int16_t y = RoundToInt16(HelixModel::rungRow(half, i, lineSpace, s));
        drawLine(model, buffer, centerX, line.Phase, y, line.Color);
    }
}

void drawLine(const HelixModel &model, Surface &buffer, std::int16_t centerX, double degrees, std::int16_t y,
              ColorValue color)
{
    const std::int32_t p = RoundToInt32(degrees);
    std::int16_t o = RoundToInt16(degrees + 180);
    if (o > 360)
        o = addInt16(o, -360);
    const std::int16_t ax = addInt16(model.XOffset(p), centerX);
    const std::int16_t ay = addInt16(model.YOffset(p), y);
    const std::int16_t bx = addInt16(model.XOffset(o), centerX);
    const std::int16_t by = addInt16(model.YOffset(o), y);
    const int atom = model.Atom();
    // Atom A first, so B lies on top where they overlap; the rung line last.
    buffer.segment(ax, ay, addInt16(ax, 1), addInt16(ay, 1), atom, model.ColorA());
    buffer.segment(bx, by, addInt16(bx, 1), addInt16(by, 1), atom, model.ColorB());
    buffer.segment(bx, by, ax, ay, 1, color);
}

} // namespace FrameRenderer
