// The figures of the frame-rate readout, on a clock of the test's own.
#include "helix/frameratemeter.h"
#include "tests/rowname.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

namespace {

using namespace std::chrono_literals;

struct MeterCase
{
    const char *name;
    std::chrono::nanoseconds frame; // from one frame's start to the next's
    std::chrono::nanoseconds drawing; // of each frame
    int frames; // shown before the text is read
    const char *text;
};

void PrintTo(const MeterCase &c, std::ostream *os) { *os << c.name; }

using FrameRateMeterTest = ::testing::TestWithParam<MeterCase>;

TEST_P(FrameRateMeterTest, countsFramesAndTheDrawingsShare)
{
    const MeterCase &c = GetParam();
    std::chrono::steady_clock::time_point now {};
    FrameRateMeter meter([&] { return now; });
    const std::chrono::steady_clock::time_point start = now;
    for (int i = 0; i < c.frames; ++i) {
        now = start + i * c.frame;
        meter.drawingStarted();
        now += c.drawing;
        meter.drawingEnded();
    }
    EXPECT_EQ(meter.text(), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    FrameRateMeter, FrameRateMeterTest,
    ::testing::Values(
        MeterCase{ "nothingBeforeASecond", 16666667ns, 4ms, 60, "" },
        MeterCase{ "sixtyAQuarterDrawing", 16666667ns, 4166667ns, 61, "FPS: 60.0\nLoad: 25.0%" },
        MeterCase{ "thirtyTenMilliseconds", 33333334ns, 10ms, 31, "FPS: 30.0\nLoad: 30.0%" },
        // The figures change once a second: half a second on, still the first's.
        MeterCase{ "keptForASecond", 33333334ns, 10ms, 46, "FPS: 30.0\nLoad: 30.0%" },
        MeterCase{ "slowFrames", 400ms, 100ms, 4, "FPS: 2.5\nLoad: 25.0%" },
        MeterCase{ "drawingAllTheTime", 50ms, 50ms, 21, "FPS: 20.0\nLoad: 100.0%" },
        MeterCase{ "aHundredFortyFour", 6944445ns, 1ms, 145, "FPS: 144.0\nLoad: 14.4%" }),
    rowName);

} // namespace
