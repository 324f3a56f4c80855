/*
 * Checks three record types: RandomGenerator is compared draw by draw with std::mt19937 seeded
 * with the same state, HitRegion's hit tests and bounds clamping are checked on fixed points, and
 * ArchiveAnimation::Clear is checked on a filled record.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "graphics/render/RandomGenerator.h"
#include "records/ArchiveAnimation.h"
#include "records/HitRegion.h"

namespace {

TEST(RandomGenerator, MatchesTheReferenceTwisterFromTheSameState)
{
    for (uint32_t seed : {0u, 1u, 4357u, 0xFFFFFFFFu}) {
        RandomGenerator a, b;
        a.Seed(seed);
        b.Seed(seed);
        // The reference is loaded from the generator's 624 state words followed by 624 as its
        // position, so both start from the same seeded state.
        std::stringstream state;
        for (uint32_t w : a.state) state << w << ' ';
        state << 624;
        std::mt19937 reference;
        state >> reference;
        for (int i = 0; i < 2000; ++i) {
            const uint32_t expected = reference();
            ASSERT_EQ(a.Next(0xFFFFFFFFu), expected) << seed << " draw " << i;
            const uint32_t reduced = b.Next(1000);
            // Next(n) keeps a draw up to n and reduces larger ones modulo n: with n = 1000, 1000
            // stays 1000 and 1500 becomes 500.
            ASSERT_EQ(reduced, expected <= 1000 ? expected : expected % 1000);
        }
    }
}

TEST(RandomGenerator, RangesOfZeroAndOne)
{
    RandomGenerator g;
    g.Seed(99);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(g.Next(0), 0u);
    for (int i = 0; i < 100; ++i) EXPECT_LE(g.Next(1), 1u);
}

TEST(RandomGenerator, SeedingFollowsTheLinearCongruentialFill)
{
    RandomGenerator g;
    g.Seed(1);
    // x = 1, then 69070, then 69069 * 69070 + 1.
    EXPECT_EQ(g.state[0], (1u & 0xFFFF0000u) | ((69070u & 0xFFFF0000u) >> 16));
    EXPECT_EQ(g.index, 624);
    RandomGenerator fresh;
    EXPECT_EQ(fresh.index, 624) << "the constructor seeds";
}

TEST(HitRegion, FirstRectangleHoldingThePointWithinClampedBounds)
{
    HitRegion r;
    EXPECT_EQ(r.HitTest(0, 0), -1);
    r.Add(10, 10, 50, 50);
    r.Add(40, 40, 100, 100);
    r.Add(-20, -20, 5, 5);
    r.Add(9000, 9000, 12000, 12000);
    // Each Add widens the bounds, clamped to 0 and 9999: the -20 corner becomes 0 and the 12000
    // corner becomes 9999.
    EXPECT_EQ(r.bounds, (plat::Rect{0, 0, 9999, 9999}));
    // Right and bottom edges are exclusive and the earliest rectangle wins: (45, 45) gives 0, and
    // (50, 50) falls to 1. Rectangle 3 stops at the clamped 9999.
    const struct {
        int32_t x, y, index;
    } cases[] = {{10, 10, 0},     {49, 49, 0},     {50, 50, 1},     {45, 45, 0},   {99, 40, 1},
                 {100, 40, -1},   {0, 0, 2},       {-1, 0, -1},     {4, -5, -1},   {9998, 9998, 3},
                 {9999, 9000, -1}, {9000, 9999, -1}, {200, 200, -1}};
    for (const auto& c : cases) EXPECT_EQ(r.HitTest(c.x, c.y), c.index) << c.x << "," << c.y;
    r.Clear();
    EXPECT_EQ(r.HitTest(10, 10), -1);
    EXPECT_EQ(r.bounds, plat::Rect{});
    EXPECT_TRUE(r.rectangles.empty());
}

TEST(HitRegion, MergeBoundsClampsToTheOriginAndTheLimits)
{
    // The empty start rectangle pins the top left to the origin, so a top of 3 still gives 0. The
    // right and bottom of 20 and 30 are cut to the limits 10 and 25.
    EXPECT_EQ(HitRegion::MergeBounds(plat::Rect{}, plat::Rect{-5, 3, 20, 30}, 10, 25), (plat::Rect{0, 0, 10, 25}));
    EXPECT_EQ(HitRegion::MergeBounds(plat::Rect{0, 0, 5, 5}, plat::Rect{7, 8, 9, 9}, 100, 100),
              (plat::Rect{0, 0, 9, 9}));
    HitRegion r;
    r.Add(30, 30, 10, 10);  // inverted: kept as given, hit by nothing
    EXPECT_EQ(r.rectangles.size(), 1u);
    EXPECT_EQ(r.HitTest(20, 20), -1);
}

TEST(ArchiveAnimation, ClearEmptiesAndIsSafeToRepeat)
{
    ArchiveAnimation a;
    a.Clear();
    EXPECT_EQ(a.state, ArchiveAnimation::kIdle);
    EXPECT_EQ(a.frameCount, 0);
    a.totalTime = 500;
    a.frameCount = 50;
    a.records.push_back(std::make_unique<ArchiveAnimationRecord>());
    // A null record is included so Clear is exercised with empty entries.
    a.records.push_back(nullptr);
    a.records[0]->alphas = {255, 10};
    a.playbackItems.resize(3);
    a.idList = {1, 2};
    a.entryBytes.Append("abc", 3);
    a.state = ArchiveAnimation::kPlaying;
    a.Clear();
    a.Clear();
    EXPECT_EQ(a.totalTime, 0u);
    EXPECT_EQ(a.frameCount, 0);
    EXPECT_TRUE(a.records.empty());
    EXPECT_TRUE(a.playbackItems.empty());
    EXPECT_TRUE(a.idList.empty());
    // Clear leaves entryBytes untouched, even after two calls.
    EXPECT_EQ(a.entryBytes.size, 3) << "the entry bytes stay";
    EXPECT_EQ(a.state, ArchiveAnimation::kIdle);
}

} // namespace
