#include "helix/framerenderer.h"

#include "helix/helixmodel.h"
#include "app/rounding.h"
#include "platform/display/surface.h"

#include <algorithm>
#include <bit>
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

void place(const HelixModel &model, std::int16_t centerX, double degrees, std::int16_t y, ColorValue color,
           Rung &rung)
{
    rung.color = color;
    rung.placed = Rung::Nothing;
    const std::int32_t p = RoundToInt32(degrees);
    std::int16_t o = RoundToInt16(degrees + 180);
    if (o > 360)
        o = addInt16(o, -360);
    rung.ax = addInt16(model.XOffset(p), centerX);
    rung.ay = addInt16(model.YOffset(p), y);
    rung.bx = addInt16(model.XOffset(o), centerX);
    rung.by = addInt16(model.YOffset(o), y);
    // The atoms' one-pixel strokes end one pixel down and right.
    addInt16(rung.ax, 1);
    addInt16(rung.ay, 1);
    rung.placed = Rung::AtomA;
    addInt16(rung.bx, 1);
    addInt16(rung.by, 1);
    rung.placed = Rung::Everything;
}

// Atom A first, so B lies on top where they overlap; the rung line last.
void paint(const HelixModel &model, std::vector<Surface::Segment> &out, const Rung &rung, Step from)
{
    const int atom = model.Atom();
    if (from <= StepAtomA && rung.placed >= Rung::AtomA)
        out.push_back({ rung.ax, rung.ay, rung.ax + 1, rung.ay + 1, atom, model.ColorA() });
    if (rung.placed < Rung::Everything)
        return;
    if (from <= StepAtomB)
        out.push_back({ rung.bx, rung.by, rung.bx + 1, rung.by + 1, atom, model.ColorB() });
    out.push_back({ rung.bx, rung.by, rung.ax, rung.ay, 1, rung.color });
}

// The places of the rungs after the one being looked at, as a set of their
// four coordinates: open addressing, emptied by a new generation rather
// than by clearing.
class PlaceSet
{
public:
    void reset(std::size_t count)
    {
        std::size_t size = 64;
        while (size < 2 * count)
            size *= 2;
        if (m_keys.size() != size) {
            m_keys.assign(size, 0);
            m_generations.assign(size, 0);
            m_generation = 0;
        }
        if (++m_generation == 0) {
            std::fill(m_generations.begin(), m_generations.end(), 0);
            m_generation = 1;
        }
        m_mask = size - 1;
        m_shift = 64 - std::countr_zero(size);
    }

    // Adds the place; false when it was there already.
    bool insert(const Rung &rung)
    {
        const std::uint64_t key = std::uint64_t(std::uint16_t(rung.ax)) | std::uint64_t(std::uint16_t(rung.ay)) << 16
                | std::uint64_t(std::uint16_t(rung.bx)) << 32 | std::uint64_t(std::uint16_t(rung.by)) << 48;
        // Fibonacci hashing: the top bits of the product.
        std::size_t i = std::size_t((key * 0x9e3779b97f4a7c15u) >> m_shift);
        for (; m_generations[i] == m_generation; i = (i + 1) & m_mask) {
            if (m_keys[i] == key)
                return false;
        }
        m_generations[i] = m_generation;
        m_keys[i] = key;
        return true;
    }

private:
    std::vector<std::uint64_t> m_keys;
    std::vector<std::uint32_t> m_generations;
    std::uint32_t m_generation = 0;
    std::size_t m_mask = 0;
    int m_shift = 64;
};

// Scratch space kept from frame to frame.
struct Scratch
{
    std::vector<Rung> rungs;
    std::vector<Surface::Segment> segments;
    std::vector<bool> repainted;
    PlaceSet later;
};

Scratch &scratch()
{
    thread_local Scratch kept;
    return kept;
}

// The frame's rungs, in order, on a buffer black but for previous. An atom
// that covers the whole buffer paints over everything before it, so the
// frame starts at the last such atom, on an uncleared buffer. A rung placed
// exactly where a later one is paints only pixels that the later one paints
// over again, so it is left out: at steep tilts most rungs repeat.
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
    Scratch &kept = scratch();
    std::vector<bool> &repainted = kept.repainted;
    repainted.assign(rungs.size(), false);
    kept.later.reset(rungs.size() - start);
    for (std::size_t i = rungs.size(); i > start; --i) {
        const Rung &r = rungs[i - 1];
        if (r.placed == Rung::Everything)
            repainted[i - 1] = !kept.later.insert(r);
    }
    std::vector<Surface::Segment> &segments = kept.segments;
    segments.clear();
    for (std::size_t i = start; i < rungs.size(); ++i) {
        if (!repainted[i])
            paint(model, segments, rungs[i], i == start ? step : StepAtomA);
    }
    if (!covered)
        buffer.fillBlack(previous);
    buffer.segments(segments.data(), segments.size());
}

} // namespace

QRect renderFrame(HelixModel &model, Surface &buffer, std::int16_t centerX, double advance)
{
    const QRect previous = buffer.drawnRect();
    std::vector<HelixLine> &lines = model.Lines();
    const int n = model.linesUpperBound();
    const double lineSpace = model.LineSpace();
    // Times 1 exactly at the design's rate.
    const double fart = model.Fart() * advance;
    std::vector<Rung> &rungs = scratch().rungs;
    rungs.clear();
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
    std::vector<Surface::Segment> segments;
    try {
        place(model, centerX, degrees, y, color, rung);
    } catch (...) {
        paint(model, segments, rung, StepAtomA);
        buffer.segments(segments.data(), segments.size());
        throw;
    }
    paint(model, segments, rung, StepAtomA);
    buffer.segments(segments.data(), segments.size());
}

} // namespace FrameRenderer
