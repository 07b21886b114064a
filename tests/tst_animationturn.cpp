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

// A compositor of the test's own that paces frames the way headless sway,
// kwin and real screens do: a frame committed while it is idle (nothing
// drawn within its last refresh) is drawn at once, any other at its next
// refresh, and the next frame is asked for right after drawing. Unpaced,
// it draws and asks at once every time.
struct FakeCompositor
{
    void commit(TimePoint now)
    {
        awaiting = true;
        const bool idle = !drawnOnce || now - lastDrawn >= refresh;
        const TimePoint drawn = unpaced || idle ? now : lastDrawn + refresh;
        lastDrawn = drawn;
        drawnOnce = true;
        askAt = drawn + std::chrono::microseconds(100);
    }

    nanoseconds refresh = Refresh60;
    bool unpaced = false;
    bool silent = false;
    bool awaiting = false;
    bool drawnOnce = false;
    TimePoint lastDrawn {};
    TimePoint askAt {};
};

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
    void present() override
    {
        calls.push_back('p');
        drawnAt.push_back(fakeTime->now);
        if (compositor)
            compositor->commit(fakeTime->now);
    }
    int sleepAfterFrame() override { return sleep; }
    bool awaitsCompositor() override { return compositor && compositor->awaiting; }

    bool ended = false;
    bool seen = true;
    double rate = 60;
    int sleep = 0;
    int looks = 0;
    std::string calls;
    std::vector<double> advances;
    std::vector<TimePoint> drawnAt;
    FakeCompositor *compositor = nullptr;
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

namespace {

FakeCompositor *fakeCompositor = nullptr;
// How often the program would wake: each asking of the compositor, and
// each wait that ran to its deadline (the turn's own timer).
int askings = 0;
int timerWakes = 0;

// The compositor's asking comes during a wait when it is due by the
// deadline; enough() may then end the wait, else it runs to its deadline.
void compositorPump(TimePoint deadline, const AnimationTurn::Clock &, const std::function<bool()> &enough)
{
    FakeCompositor *c = fakeCompositor;
    if (c && c->awaiting && !c->silent && c->askAt <= deadline) {
        fakeTime->now = std::max(fakeTime->now, c->askAt);
        c->awaiting = false;
        ++askings;
        if (enough && enough())
            return;
    }
    if (fakeTime->now < deadline) {
        fakeTime->now = deadline;
        ++timerWakes;
    }
}

struct CompositorCase
{
    const char *name;
    nanoseconds refresh;
    bool unpaced;
    double frameRateLimit;
    int sleep;
    // Frames drawn a second, and the picture's speed in design frames a second.
    double frameRate;
    double pictureSpeed;
    // Most wake-ups of the program per frame drawn.
    double mostWakesAFrame;
};

void PrintTo(const CompositorCase &row, std::ostream *out)
{
    *out << row.name;
}

class AnimationTurnCompositor : public ::testing::TestWithParam<CompositorCase>
{
protected:
    void SetUp() override
    {
        fakeTime = &time;
        fakeCompositor = &compositor;
        askings = 0;
        timerWakes = 0;
        target.compositor = &compositor;
    }
    void TearDown() override
    {
        fakeTime = nullptr;
        fakeCompositor = nullptr;
        AnimationTurn::setFrameRateLimit(0);
    }

    double seconds() const { return std::chrono::duration<double>(time.now - start).count(); }

    FakeTime time;
    const TimePoint start = time.now;
    FakeCompositor compositor;
    AnimationTurn turn { compositorPump, [this] { return time.now; } };
    FakeTarget target;
};

// Two seconds of frames paced by a compositor: drawn at its asking, no
// faster than the loop's pace, the picture at the design's speed, and
// the program woken about once a frame where the compositor keeps a beat.
TEST_P(AnimationTurnCompositor, framesComeAtItsAskingAtTheLoopsPace)
{
    const CompositorCase &row = GetParam();
    compositor.refresh = row.refresh;
    compositor.unpaced = row.unpaced;
    AnimationTurn::setFrameRateLimit(row.frameRateLimit);
    target.sleep = row.sleep;
    while (seconds() < 2)
        turn.turn(target);
    const double frames = double(target.advances.size());
    double advanced = 0;
    for (double a : target.advances)
        advanced += a;
    EXPECT_NEAR(frames / seconds(), row.frameRate, row.frameRate * 0.05);
    EXPECT_NEAR(advanced / seconds(), row.pictureSpeed, row.pictureSpeed * 0.05);
    EXPECT_LE((askings + timerWakes) / frames, row.mostWakesAFrame) << askings << " askings, " << timerWakes
                                                                    << " timer wakes, " << frames << " frames";
    // Never two frames within a refresh of the loop's pace, once going.
    int close = 0;
    for (std::size_t i = 1; i < target.drawnAt.size(); ++i)
        close += target.drawnAt[i] - target.drawnAt[i - 1] < Refresh60 / 2;
    EXPECT_LE(close, row.unpaced ? int(frames) / 2 + 1 : 1);
}

INSTANTIATE_TEST_SUITE_P(
        Paced, AnimationTurnCompositor,
        ::testing::Values(
                CompositorCase { "atTheLoopsRate", Refresh60, false, 0, 0, 60, 60, 1.05 },
                CompositorCase { "aLittleFasterThanItsStatedRate", nanoseconds(16000000), false, 0, 0, 62.5, 62.5, 1.05 },
                CompositorCase { "slowerThanTheLoop", nanoseconds(25000000), false, 0, 0, 40, 60, 1.05 },
                CompositorCase { "fasterThanAFrameRateLimit", Refresh60, false, 30, 0, 30, 60, 2.1 },
                CompositorCase { "sleepPastTheRefresh", Refresh60, false, 0, 50, 20, 20, 2.1 },
                CompositorCase { "answeringEveryFrameAtOnce", Refresh60, true, 0, 0, 60, 60, 2.1 }),
        rowName);

// A compositor that stops asking (the output switched off, the surface
// covered) holds the turn no longer than the recheck, and no frame is
// drawn meanwhile.
TEST_F(AnimationTurnTest, aCompositorThatStopsAskingHoldsTheTurnForTheRecheckAtMost)
{
    FakeCompositor compositor;
    compositor.silent = true;
    fakeCompositor = &compositor;
    target.compositor = &compositor;
    AnimationTurn paced { compositorPump, [this] { return time.now; } };
    paced.turn(target);
    EXPECT_EQ(target.calls, "dp");
    EXPECT_EQ(elapsed(), AnimationTurn::UnseenRecheck);
    fakeCompositor = nullptr;
}

} // namespace
