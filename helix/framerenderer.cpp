#include "helix/framerenderer.h"

#include "helix/helixmodel.h"
#include "app/rounding.h"
#include "platform/surface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace FrameRenderer {

namespace {

// A rung's pixel positions, each sum checked, worked out before any of it
// is drawn.
struct Rung
{
    enum Placed { Nothing, AtomA, Everything };

    std::int16_t ax = 0;
    std::int16_t ay = 0;
    std::int16_t bx = 0;
    std::int16_t by = 0;
    ColorValue color = 0;
    // How far the sums got before one overflowed: what the rung draws.
    Placed placed = Nothing;
};

// Drawing order within a rung.
enum Step { StepAtomA, StepAtomB, StepLine };

// addInt16 with its common case inline: a sum that fits needs no call, and
// one that does not goes to addInt16 for its error.
inline std::int16_t add16(std::int32_t a, std::int32_t b)
{
    const std::int32_t sum = a + b;
    if (sum >= INT16_MIN && sum <= INT16_MAX)
        return std::int16_t(sum);
    return addInt16(a, b);
}

void place(const HelixModel &model, std::int16_t centerX, double degrees, std::int16_t y, ColorValue color,
           Rung &rung)
{
    rung.color = color;
    rung.placed = Rung::Nothing;
    const std::int32_t p = RoundToInt32(degrees);
    std::int16_t o = RoundToInt16(degrees + 180);
    if (o > 360)
        o = add16(o, -360);
    rung.ax = add16(model.XOffset(p), centerX);
    rung.ay = add16(model.YOffset(p), y);
    rung.bx = add16(model.XOffset(o), centerX);
    rung.by = add16(model.YOffset(o), y);
    // The atoms' one-pixel strokes end one pixel down and right.
    add16(rung.ax, 1);
    add16(rung.ay, 1);
    rung.placed = Rung::AtomA;
    add16(rung.bx, 1);
    add16(rung.by, 1);
    rung.placed = Rung::Everything;
}

// Atom A first, so B lies on top where they overlap; the rung line last.
void paint(const HelixModel &model, Surface &buffer, const Rung &rung, Step from)
{
    const int atom = model.Atom();
    if (from <= StepAtomA && rung.placed >= Rung::AtomA)
        buffer.segment(rung.ax, rung.ay, rung.ax + 1, rung.ay + 1, atom, model.ColorA());
    if (rung.placed < Rung::Everything)
        return;
    if (from <= StepAtomB)
        buffer.segment(rung.bx, rung.by, rung.bx + 1, rung.by + 1, atom, model.ColorB());
    buffer.segment(rung.bx, rung.by, rung.ax, rung.ay, 1, rung.color);
}

// The frame's rungs, in order, on a buffer black but for previous. An atom
// that covers the whole buffer paints over everything before it, so the
// frame starts at the last such atom, on an uncleared buffer.
void paintFrame(const HelixModel &model, Surface &buffer, const std::vector<Rung> &rungs, const QRect &previous)
{
    std::size_t start = 0;
    Step step = StepAtomA;
    bool covered = false;
    const int atom = model.Atom();
    if (atom + 2 >= std::max(buffer.width(), buffer.height())) {
        for (std::size_t i = rungs.size(); i > 0 && !covered; --i) {
            const Rung &r = rungs[i - 1];
            if (r.placed == Rung::Everything && buffer.covers(r.bx, r.by, r.bx + 1, r.by + 1, atom))
                step = StepAtomB;
            else if (r.placed >= Rung::AtomA && buffer.covers(r.ax, r.ay, r.ax + 1, r.ay + 1, atom))
                step = StepAtomA;
            else
                continue;
            covered = true;
            start = i - 1;
        }
    }
    if (!covered)
        buffer.fillBlack(previous);
    for (std::size_t i = start; i < rungs.size(); ++i)
        paint(model, buffer, rungs[i], i == start ? step : StepAtomA);
}

} // namespace

QRect renderFrame(HelixModel &model, Surface &buffer, std::int16_t centerX)
{
    const QRect previous = buffer.drawnRect();
    std::vector<HelixLine> &lines = model.Lines();
    const int n = model.linesUpperBound();
    const double lineSpace = model.LineSpace();
    const double fart = model.Fart();
    std::vector<Rung> rungs;
    rungs.reserve(std::size_t(std::max(n + 1, 0)));
    try {
        const std::int16_t half = RoundToInt16(HelixModel::halfStack(n, lineSpace));
        const double s = std::sin(HelixModel::Degree(model.Tilt()));
        for (int i = 0; i <= n; ++i) {
            HelixLine &line = lines[i];
            line.Phase += fart;
            if (line.Phase >= 360)
                line.Phase -= 360;
            const std::int16_t y = RoundToInt16(HelixModel::rungRow(half, i, lineSpace, s));
            rungs.emplace_back();
            place(model, centerX, line.Phase, y, line.Color, rungs.back());
        }
    } catch (...) {
        // The frame as far as it got.
        paintFrame(model, buffer, rungs, previous);
        throw;
    }
    paintFrame(model, buffer, rungs, previous);
    return previous | buffer.drawnRect();
}

void drawLine(const HelixModel &model, Surface &buffer, std::int16_t centerX, double degrees, std::int16_t y,
              ColorValue color)
{
    Rung rung;
    try {
        place(model, centerX, degrees, y, color, rung);
    } catch (...) {
        paint(model, buffer, rung, StepAtomA);
        throw;
    }
    paint(model, buffer, rung, StepAtomA);
}

} // namespace FrameRenderer
