#include "helix/animationturn.h"
#include "tests/rowname.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <vector>

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using TimePoint = AnimationTurn::TimePoint;

constexpr nanoseconds Refresh60(16666666);

// The test's own time, which only the fake event pump moves on.
struct FakeTime
{
    TimePoint now = TimePoint(std::chrono::hours(1));
    // Events that come during the next wait, in order, each after one pass.
    std::vector<std::function<void()>> events;
    int waits = 0;
};

FakeTime *fakeTime = nullptr;

// Handles the events given for the wait, one a pass, ending early when
// enough() holds after one; otherwise the clock reaches the deadline.
void fakePump(TimePoint deadline, const AnimationTurn::Clock &, const std::function<bool()> &enough)
{
    ++fakeTime->waits;
    std::vector<std::function<void()>> events;
    events.swap(fakeTime->events);
    for (const auto &event : events) {
        event();
        if (enough && enough())
            return;
    }
    if (fakeTime->now < deadline)
        fakeTime->now = deadline;
}

class FakeTarget : public AnimationTarget
{
public:
    bool hasEnded() override { return ended; }
    bool isSeen() override
    {
        ++looks;
        return seen;
    }
    double refreshRate() override { return rate; }
    void draw(double advance) override
    {
        calls.push_back('d');
        advances.push_back(advance);
    }
    void present() override { calls.push_back('p'); }
    int sleepAfterFrame() override { return sleep; }

    bool ended = false;
    bool seen = true;
    double rate = 60;
    int sleep = 0;
    int looks = 0;
    std::string calls;
    std::vector<double> advances;
};

// Monitors that are on or switched off as the test says.
struct FakePower
{
    std::function<bool()> query()
    {
        return [this] {
            ++asked;
            return on;
        };
    }
    bool on = true;
    int asked = 0;
};

class AnimationTurnTest : public ::testing::Test
{
protected:
    void SetUp() override { fakeTime = &time; }
    void TearDown() override { fakeTime = nullptr; }

    nanoseconds elapsed() const { return time.now - start; }

    FakeTime time;
    const TimePoint start = time.now;
    AnimationTurn turn { fakePump, [this] { return time.now; } };
    FakeTarget target;
};

struct PaceCase
{
    const char *name;
    double rate;
    int sleep;
    nanoseconds due;
};

void PrintTo(const PaceCase &row, std::ostream *out)
{
    *out << row.name;
}

class AnimationTurnPace : public AnimationTurnTest, public ::testing::WithParamInterface<PaceCase>
{
};

// A target someone can see gets a frame, drawn before it is presented, and
// the turn handles events until the later of the next refresh and the
// sleep's end.
TEST_P(AnimationTurnPace, drawsPresentsAndWaitsForTheRefreshOrTheSleep)
{
    target.rate = GetParam().rate;
    target.sleep = GetParam().sleep;
    turn.turn(target);
    EXPECT_EQ(target.calls, "dp");
    EXPECT_EQ(turn.nextFrameDue() - start, GetParam().due);
    EXPECT_EQ(elapsed(), GetParam().due);
}

INSTANTIATE_TEST_SUITE_P(
        Pacing, AnimationTurnPace,
        ::testing::Values(PaceCase { "refreshAt60", 60, 0, Refresh60 },
                          PaceCase { "refreshAt144", 144, 0, nanoseconds(6944444) },
                          PaceCase { "noRateCountsAs60", 0, 0, Refresh60 },
                          PaceCase { "shortSleepWaitsForTheRefresh", 60, 10, Refresh60 },
                          PaceCase { "sleepPastTheRefresh", 60, 17, milliseconds(17) },
                          PaceCase { "longestSleep", 144, 32767, milliseconds(32767) }),
        rowName);

// Unseen, the target gets no frame: the turn waits for events and looks
// again after the recheck; seen again during the wait, the wait ends at
// once and the next turn draws.
TEST_F(AnimationTurnTest, anUnseenTargetGetsNoFrameUntilSeenAgain)
{
    target.seen = false;
    turn.turn(target);
    EXPECT_EQ(target.calls, "");
    EXPECT_EQ(elapsed(), AnimationTurn::UnseenRecheck);
    EXPECT_EQ(turn.nextFrameDue() - start, AnimationTurn::UnseenRecheck);

    const nanoseconds before = elapsed();
    time.events = { [] {}, [this] { target.seen = true; } };
    turn.turn(target);
    EXPECT_EQ(target.calls, "");
    EXPECT_EQ(elapsed(), before) << "the wait went on after the target was seen";

    turn.turn(target);
    EXPECT_EQ(target.calls, "dp");
}

// Ended while unseen, the wait ends at once too.
TEST_F(AnimationTurnTest, anEndDuringAnUnseenWaitEndsItAtOnce)
{
    target.seen = false;
    time.events = { [this] { target.ended = true; } };
    turn.run(target);
    EXPECT_EQ(elapsed(), nanoseconds(0));
    EXPECT_EQ(target.calls, "");
}

struct PowerCase
{
    const char *name;
    bool on;
    const char *calls;
};

void PrintTo(const PowerCase &row, std::ostream *out)
{
    *out << row.name;
}

class AnimationTurnPower : public AnimationTurnTest, public ::testing::WithParamInterface<PowerCase>
{
};

// A monitor switched off gets no frames however seen its window is; the
// turn asks again a few times a second, and draws once it is on again.
TEST_P(AnimationTurnPower, framesOnlyWhileTheMonitorsAreOn)
{
    FakePower power;
    power.on = GetParam().on;
    turn.setDisplayPower(power.query());
    turn.turn(target);
    EXPECT_EQ(target.calls, GetParam().calls);
    if (GetParam().on)
        return;
    EXPECT_EQ(elapsed(), AnimationTurn::UnseenRecheck);
    // Still off after the look: no frame, and the next look a while on.
    turn.turn(target);
    EXPECT_EQ(target.calls, "");
    EXPECT_EQ(elapsed(), 2 * AnimationTurn::UnseenRecheck);
    power.on = true;
    turn.turn(target);
    EXPECT_EQ(target.calls, "dp");
}

INSTANTIATE_TEST_SUITE_P(Power, AnimationTurnPower,
                         ::testing::Values(PowerCase { "on", true, "dp" }, PowerCase { "switchedOff", false, "" }),
                         rowName);

// Asking whether the monitors are on costs the display a round trip: a
// loop at 240 frames a second asks a few times a second, not every frame.
TEST_F(AnimationTurnTest, asksForTheMonitorsPowerAFewTimesASecond)
{
    FakePower power;
    turn.setDisplayPower(power.query());
    target.rate = 240;
    for (int i = 0; i < 240; ++i)
        turn.turn(target);
    EXPECT_EQ(target.advances.size(), std::size_t(240));
    EXPECT_GE(power.asked, 1);
    EXPECT_LE(power.asked, 5);
}

// A turn's events may run another loop on the same turn, as the About box
// starts the main window's loop from its OK: the inner loop runs until it
// has ended, then the outer goes on with its own turns.
TEST_F(AnimationTurnTest, aLoopRunInsideATurnsEventsNests)
{
    FakeTarget inner;
    bool nested = false;
    time.events = { [&] {
        nested = true;
        int frames = 0;
        // Three frames, then the inner target ends.
        inner.rate = 60;
        while (!inner.hasEnded()) {
            turn.turn(inner);
            inner.ended = ++frames == 3;
        }
    } };
    turn.turn(target);
    ASSERT_TRUE(nested);
    EXPECT_EQ(inner.calls, "dpdpdp");
    EXPECT_EQ(target.calls, "dp");
    turn.turn(target);
    EXPECT_EQ(target.calls, "dpdp");
}

} // namespace
