#include "helix/framepacer.h"
#include "tests/rowname.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using TimePoint = FramePacer::TimePoint;

constexpr nanoseconds Refresh60(16666666);

// A pacer on a clock that only moves when the test says so.
class FramePacerTest : public ::testing::Test
{
protected:
    nanoseconds shownAfter(nanoseconds elapsed, int sleep = 0)
    {
        *now = start + elapsed;
        return pacer.frameShown(sleep) - start;
    }

    const TimePoint start = TimePoint(std::chrono::hours(1));
    std::shared_ptr<TimePoint> now = std::make_shared<TimePoint>(start);
    FramePacer pacer { [now = now] { return *now; } };
};

// Frames shown a little late each time stay on the steady beat of the
// refreshes instead of drifting later and later.
TEST_F(FramePacerTest, framesShownOnTimeKeepTheBeat)
{
    EXPECT_EQ(shownAfter(nanoseconds(0)), Refresh60);
    EXPECT_EQ(shownAfter(Refresh60 + milliseconds(2)), 2 * Refresh60);
    EXPECT_EQ(shownAfter(2 * Refresh60 + milliseconds(5)), 3 * Refresh60);
}

// A loop that fell a refresh behind starts the beat again from now rather
// than rushing frames out to catch up.
TEST_F(FramePacerTest, aLoopFarBehindStartsTheBeatAgain)
{
    shownAfter(nanoseconds(0));
    EXPECT_EQ(shownAfter(milliseconds(500)), milliseconds(500) + Refresh60);
}

// A frame that comes before its refresh still waits for that refresh.
TEST_F(FramePacerTest, anEarlyFrameWaitsForTheSameRefresh)
{
    shownAfter(nanoseconds(0));
    EXPECT_EQ(shownAfter(milliseconds(5)), Refresh60);
}

// A frame a compositor asked for a little before its refresh counts as
// that refresh's, and the beat moves to it: a compositor whose clock runs
// a little fast (16 ms for 60 Hz) sets the beat, one frame a refresh. Too
// early for the allowance, it still waits for its refresh.
TEST_F(FramePacerTest, aFrameAskedForALittleEarlyCountsAsItsRefreshsAndMovesTheBeat)
{
    const nanoseconds early = Refresh60 / 8;
    shownAfter(nanoseconds(0));
    *now = start + milliseconds(16);
    EXPECT_EQ(pacer.frameShown(0, early) - start, milliseconds(16) + Refresh60);
    *now = start + milliseconds(32);
    EXPECT_EQ(pacer.frameShown(0, early) - start, milliseconds(32) + Refresh60);
    *now = start + milliseconds(36);
    EXPECT_EQ(pacer.frameShown(0, early) - start, milliseconds(32) + Refresh60) << "too early: the same refresh";
}

// A frame nobody could see is withheld: the loop looks again a little
// later, and the first frame once it is seen starts a beat of its own
// instead of waiting out the refresh the old beat had due.
TEST_F(FramePacerTest, aWithheldFrameLooksAgainSoonAndTheNextShownStartsANewBeat)
{
    shownAfter(nanoseconds(0));
    *now = start + milliseconds(4);
    EXPECT_EQ(pacer.frameWithheld() - start, milliseconds(4) + FramePacer::UnseenRecheck);
    *now = start + milliseconds(9);
    EXPECT_EQ(pacer.frameWithheld() - start, milliseconds(9) + FramePacer::UnseenRecheck);
    EXPECT_EQ(shownAfter(milliseconds(10)), milliseconds(10) + Refresh60);
    // And the beat goes on from there.
    EXPECT_EQ(shownAfter(milliseconds(10) + Refresh60 + milliseconds(1)), milliseconds(10) + 2 * Refresh60);
}

struct SleepCase
{
    const char *name;
    int sleep;
    double hertz;
    nanoseconds due;
};

void PrintTo(const SleepCase &row, std::ostream *out)
{
    *out << row.name;
}

class FramePacerSleep : public FramePacerTest, public ::testing::WithParamInterface<SleepCase>
{
};

// The next frame is due at the later of the next refresh and the sleep's end.
TEST_P(FramePacerSleep, nextFrameIsDueAtTheLaterOfRefreshAndSleep)
{
    pacer.setRefreshRate(GetParam().hertz);
    EXPECT_EQ(shownAfter(nanoseconds(0), GetParam().sleep), GetParam().due);
}

INSTANTIATE_TEST_SUITE_P(
        Pacing, FramePacerSleep,
        ::testing::Values(SleepCase { "noSleep", 0, 60, Refresh60 },
                          SleepCase { "sleepShorterThanARefresh", 16, 60, Refresh60 },
                          SleepCase { "sleepLongerThanARefresh", 17, 60, milliseconds(17) },
                          SleepCase { "longestSleep", 32767, 60, milliseconds(32767) },
                          SleepCase { "negativeSleepIsNone", -5, 60, Refresh60 },
                          SleepCase { "fastScreen", 0, 144, nanoseconds(6944444) },
                          SleepCase { "oneFrameASecond", 0, 1, std::chrono::seconds(1) },
                          SleepCase { "screenWithoutARateCountsAs60", 0, 0, Refresh60 },
                          SleepCase { "nonsenseRateCountsAs60", 0, -1, Refresh60 }),
        rowName);

} // namespace
