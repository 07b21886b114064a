// When a move of the mouse ends the screen saver: more than a few pixels
// from where the pointer was at the start, never the move message that
// comes with no movement.
#include "saver/pointerwatch.h"
#include "tests/rowname.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct MoveCase
{
    const char *name;
    // Where the pointer was at the start; none when it was not known.
    std::optional<std::pair<int, int>> start;
    std::vector<std::pair<int, int>> moves;
    // The move that ends the saver, -1 for none.
    int endingMove;
};

void PrintTo(const MoveCase &c, std::ostream *os) { *os << c.name; }

class PointerWatchTest : public ::testing::TestWithParam<MoveCase>
{
};

TEST_P(PointerWatchTest, endsOnlyOnAMoveOfMoreThanAFewPixels)
{
    const MoveCase &c = GetParam();
    PointerWatch watch;
    if (c.start)
        watch.start(c.start->first, c.start->second);
    int ended = -1;
    for (std::size_t i = 0; i < c.moves.size() && ended < 0; ++i) {
        if (watch.endsAt(c.moves[i].first, c.moves[i].second))
            ended = int(i);
    }
    EXPECT_EQ(ended, c.endingMove);
}

INSTANTIATE_TEST_SUITE_P(
    PointerWatch, PointerWatchTest,
    ::testing::Values(
        MoveCase{ "moveWithNoMovement", std::pair(640, 512), { { 640, 512 } }, -1 },
        MoveCase{ "onePixelJitter", std::pair(640, 512),
                  { { 641, 512 }, { 640, 513 }, { 639, 511 }, { 640, 512 } }, -1 },
        MoveCase{ "fourPixelsEachWay", std::pair(640, 512), { { 644, 508 }, { 636, 516 } }, -1 },
        MoveCase{ "fivePixelsRight", std::pair(640, 512), { { 645, 512 } }, 0 },
        MoveCase{ "fivePixelsUp", std::pair(640, 512), { { 640, 507 } }, 0 },
        MoveCase{ "longMoveAfterJitter", std::pair(640, 512), { { 641, 512 }, { 900, 700 } }, 1 },
        // Creeping counts from the start, not from the last move.
        MoveCase{ "creepingAway", std::pair(100, 100), { { 102, 100 }, { 104, 100 }, { 106, 100 } }, 2 },
        MoveCase{ "firstMoveIsTheStartWhenUnknown", std::nullopt, { { 10, 10 }, { 12, 12 }, { 20, 10 } }, 2 },
        MoveCase{ "farApartOnTheScreenEdges", std::pair(INT_MIN, INT_MIN), { { INT_MAX, INT_MAX } }, 0 }),
    rowName);

} // namespace
