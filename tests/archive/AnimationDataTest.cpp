/*
 * Tests the clip programs played on a layer. DrawRandomDuration draws a duration.
 * BuildAnimationFrames turns an AnimationData table into a LayerClipPlayer's program.
 * AdvanceAnimation steps that program by elapsed milliseconds. BuildAnimationDataList reads one
 * table per archive entry. ScriptedRandom fixes the draws and records the ranges asked for, Table
 * and Command turn writer records into frames, and Play collects what each step shows.
 */
#include "ArchiveFixture.h"
#include "archive/AnimationData.h"
#include "support/PictureWriter.h"

using support::ClipCommand;

namespace {

// Hands out a fixed sequence and records the ranges asked for.
struct ScriptedRandom {
    explicit ScriptedRandom(std::vector<uint32_t> v = {0}) : values(std::move(v)) {}
    std::vector<uint32_t> values;
    size_t at = 0;
    std::vector<uint32_t> ranges;
    // Returns the values in turn, wrapping round, without bounding them by n, so cases can give
    // values at or above the range; each range asked for is recorded.
    uint32_t Next(uint32_t n)
    {
        ranges.push_back(n);
        return values[at++ % values.size()];
    }
};

AnimationDataFrame Command(const ClipCommand& c)
{
    AnimationDataFrame f;
    f.type = c.type, f.pictureOrJump = c.pictureOrJump, f.a = c.a, f.b = c.b;
    f.duration = c.duration, f.low = c.low, f.range = c.range;
    return f;
}

AnimationData Table(const std::vector<ClipCommand>& commands)
{
    AnimationData t;
    for (const ClipCommand& c : commands) t.commands.push_back(Command(c));
    return t;
}

ClipCommand Show(int32_t picture, int32_t ms) { return {.type = 1, .pictureOrJump = picture, .duration = ms}; }
ClipCommand Repeat(int32_t jump, int32_t counter) { return {.type = 2, .pictureOrJump = jump, .duration = counter}; }

std::vector<int32_t> Types(const LayerClipPlayer& p)
{
    std::vector<int32_t> t;
    for (const AnimationDataFrame& f : p.commands) t.push_back(f.type);
    return t;
}

// The picture (or -1 for the empty command) returned by calls of dt ms each.
std::vector<int32_t> Play(LayerClipPlayer& p, ScriptedRandom& r, std::vector<int32_t> dts)
{
    std::vector<int32_t> shown;
    for (int32_t dt : dts) {
        const AnimationDataFrame f = AdvanceAnimation(p, dt, r);
        shown.push_back(f.type == -1 ? -1 : f.pictureOrJump);
    }
    return shown;
}

} // namespace

// All cases fit one rule: the drawn value is taken modulo the range, and the lowest value is added
// when the result falls below it. So 250 stays 250, 50 becomes 150, 300 becomes 0 and then 100,
// and 199, below 200, becomes 399. With a lowest value of -5, 3 is not below it and stays 3.
TEST(ClipProgram, DrawsRandomDurationsFromTheLowestValueAndTheRange)
{
    const struct {
        int32_t low, range;
        uint32_t next;
        int32_t duration;
    } cases[] = {
        {100, 300, 250, 250}, {100, 300, 50, 150}, {100, 300, 300, 100},  // Next may return the range itself
        {200, 300, 199, 399},                                              // up to 2 low - 1
        {100, 0, 7, 100},     {100, -4, 7, 100},                            // no range: the lowest value
        {-5, 10, 3, 3},
    };
    for (const auto& c : cases) {
        ScriptedRandom r{{c.next}};
        EXPECT_EQ(DrawRandomDuration(c.low, c.range, r), c.duration) << c.low << " " << c.range << " " << c.next;
        // A range of 0 or below draws nothing and gives the lowest value.
        EXPECT_EQ(r.ranges.size(), c.range > 0 ? 1u : 0u);
    }
}

TEST(ClipProgram, BuildOffsetsPicturesUnrollsRepeatsAndCollectsPictures)
{
    // Repeat(-2, 2) at index 1 sends the walk back to index 0 twice, so show and repeat appear
    // three times. The type 9 command takes the offsets into a and b (1 + 5 = 6, 2 + 7 = 9). The
    // type 3 wait draws 100 + 40 = 140, and the show of -9999 ms is built as type 10.
    AnimationData t = Table({Show(10, 50), Repeat(-2, 2), {.type = 9, .pictureOrJump = 12, .a = 1, .b = 2},
                             {.type = 3, .a = 100, .b = 300}, Show(13, -9999), {.type = 4, .pictureOrJump = 3}});
    t.fixedPicture = 20, t.firstVariantPicture = 10, t.secondVariantPicture = 0;
    LayerClipPlayer p;
    ScriptedRandom r{{40}};
    BuildAnimationFrames(p, t, 5, 7, r);
    EXPECT_EQ(Types(p), (std::vector<int32_t>{1, 2, 1, 2, 1, 2, 9, 3, 10, 4}));
    EXPECT_EQ(p.commands[0].a, 5);
    EXPECT_EQ(p.commands[0].b, 7);
    EXPECT_EQ(p.commands[6].a, 6);
    EXPECT_EQ(p.commands[6].b, 9);
    EXPECT_EQ(p.commands[7].duration, 140);
    EXPECT_EQ(p.commands[8].a, 5);
    // Each picture appears once, in the order met: the three unrolled shows of 10 give one entry,
    // and the fixed picture 20 comes last.
    EXPECT_EQ(p.distinctPictures, (std::vector<int32_t>{10, 12, 13, 3, 20}));
    EXPECT_EQ(p.index, 0);
    EXPECT_EQ(p.elapsed, 0);
    EXPECT_EQ(p.shownPicture, -1);
    EXPECT_EQ(p.changed, 1);
    EXPECT_EQ(p.shownOffsetX, 5);
    EXPECT_EQ(p.fixedPicture, 20);

    // The counters belong to the build: the table plays the same next time.
    BuildAnimationFrames(p, t, 0, 0, r);
    EXPECT_EQ(Types(p), (std::vector<int32_t>{1, 2, 1, 2, 1, 2, 9, 3, 10, 4}));
    // The table's counter is still 2 after the first build, so the counting did not change the
    // table and the second build unrolls the same way.
    EXPECT_EQ(t.commands[1].duration, 2);
}

TEST(ClipProgram, BuildGuardsItsWalk)
{
    const struct {
        const char* what;
        std::vector<ClipCommand> commands;
        std::vector<int32_t> types;
    } cases[] = {
        {"a counter below 0 counts as 0", {Show(1, 10), Repeat(-2, -3)}, {1, 2}},
        {"a jump of 0 goes on", {Show(1, 10), Repeat(0, 5), Show(2, 10)}, {1, 2, 1}},
        {"a jump of -1 repeats the repeat", {Show(1, 10), Repeat(-1, 5), Show(2, 10)}, {1, 2, 2, 2, 2, 2, 2, 1}},
        {"a jump before the table ends the walk", {Show(1, 10), Repeat(-9, 5), Show(2, 10)}, {1, 2}},
        {"a jump past the table ends the walk", {Show(1, 10), Repeat(9, 5), Show(2, 10)}, {1, 2}},
    };
    for (const auto& c : cases) {
        LayerClipPlayer p;
        ScriptedRandom r;
        BuildAnimationFrames(p, Table(c.commands), 0, 0, r);
        EXPECT_EQ(Types(p), c.types) << c.what;
    }
    // A huge counter stops at the program's size limit.
    LayerClipPlayer p;
    ScriptedRandom r;
    BuildAnimationFrames(p, Table({Show(1, 10), Repeat(-2, 0x7FFFFFFF)}), 0, 0, r);
    // A repeat with no real bound is cut off when the program reaches kMaxBuiltClipCommands.
    EXPECT_EQ(p.commands.size(), kMaxBuiltClipCommands);
}

TEST(ClipProgram, ShowsWaitsAndWraps)
{
    const struct {
        const char* what;
        std::vector<ClipCommand> commands;
        std::vector<int32_t> dts;
        std::vector<int32_t> shown;
    } cases[] = {
        {"two shows", {Show(10, 100), Show(11, 100)}, {60, 60, 60, 60}, {10, 11, 11, 10}},
        {"one large step ends one command only", {Show(10, 100), Show(11, 100)}, {1000, 1000}, {11, 10}},
        {"a stay for ever", {Show(10, -9999), Show(11, 1)}, {5, 5000, 5}, {10, 10, 10}},
        {"a wait shows nothing new", {Show(10, 50), {.type = 6, .duration = 100}, Show(11, 50)},
         {60, 60, 60, 60}, {-1, -1, 11, 10}},
        {"jumps and skips pass in one call", {Show(10, 50), {.type = 5}, {.type = 4, .pictureOrJump = 2}, Show(11, 1),
         Show(12, 50)}, {60, 10}, {12, 12}},
        {"unknown types pass like a skip", {{.type = 7}, {.type = 0}, {.type = 42}, Show(10, 50)}, {10, 10}, {10, 10}},
        {"a jump outside the table wraps", {Show(10, 50), {.type = 4, .pictureOrJump = -7}, Show(11, 50)},
         {60, 10}, {10, 10}},
    };
    // One call ends at most one timed command, however large its step. Skips and jumps before the
    // next timed command pass in the same call: jump 2 at index 2 lands on the show of 12 and
    // passes over Show(11, 1).
    for (const auto& c : cases) {
        LayerClipPlayer p;
        ScriptedRandom r;
        BuildAnimationFrames(p, Table(c.commands), 0, 0, r);
        EXPECT_EQ(Play(p, r, c.dts), c.shown) << c.what;
    }
}

TEST(ClipProgram, ProgramsWithoutTimeWrapOnceAndReturn)
{
    // These programs have no command that takes time. A step wraps past the end once, then stops
    // with the index at 0, changed set and the returned frame equal to current.
    const std::vector<std::vector<ClipCommand>> programs = {
        {{.type = 5}, {.type = 4, .pictureOrJump = 1}, {.type = 5, .pictureOrJump = 8}},
        {{.type = 4, .pictureOrJump = 0}},                       // a jump to itself
        {{.type = 5}, {.type = 4, .pictureOrJump = -1}},         // a loop of two
        {Show(3, -1), {.type = 6, .duration = -5}},              // commands already over
    };
    for (const auto& program : programs) {
        LayerClipPlayer p;
        ScriptedRandom r;
        BuildAnimationFrames(p, Table(program), 0, 0, r);
        const AnimationDataFrame f = AdvanceAnimation(p, 10, r);
        EXPECT_EQ(p.index, 0);
        EXPECT_EQ(p.changed, 1);
        EXPECT_EQ(f, p.current);
    }
    LayerClipPlayer p;
    ScriptedRandom r;
    BuildAnimationFrames(p, Table(programs[0]), 0, 0, r);
    EXPECT_EQ(AdvanceAnimation(p, 10, r).pictureOrJump, 8);  // the last command loaded
}

TEST(ClipProgram, RandomCommandsDrawOncePerRun)
{
    // A random wait (100 + r) between two shows; a random show (50 + r).
    LayerClipPlayer p;
    // The draws come in order 20, 0, 260, 30, 80: the first goes to the build, the rest to the
    // wait and the random show as each comes round.
    ScriptedRandom r{{20, 0, 260, 30, 80}};
    BuildAnimationFrames(p, Table({Show(10, 10), {.type = 3, .a = 100, .b = 300},
                                   {.type = 9, .pictureOrJump = 11, .low = 50, .range = 100}}),
                         0, 0, r);
    EXPECT_EQ(p.commands[1].duration, 120);  // drawn by the build
    // 15: the show ends and the wait draws 100 + 0 afresh; 90: still
    // waiting; 20: the random show draws 260 mod 100 = 60; 30: still shown;
    // 31: it ends and the show of 10 comes round; 11: the wait draws anew
    // (130); 129: waiting; 2: the random show draws 80.
    EXPECT_EQ(Play(p, r, {15, 90, 20, 30, 31, 11, 129, 2}), (std::vector<int32_t>{-1, -1, 11, 11, 10, -1, -1, 11}));
    // One range per draw: 300 for the wait, from its b, and 100 for the random show, from its
    // range.
    EXPECT_EQ(r.ranges, (std::vector<uint32_t>{300, 300, 100, 300, 100}));
    EXPECT_EQ(p.commands[2].duration, 80);
    EXPECT_EQ(p.shownPicture, -1);  // the wait cleared it
}

TEST(ClipProgram, ShownPictureAndOffsetFollowTheChangedCommand)
{
    LayerClipPlayer p;
    ScriptedRandom r;
    BuildAnimationFrames(p, Table({{.type = 1, .pictureOrJump = 10, .a = 1, .b = 2, .duration = 50},
                                   {.type = 1, .pictureOrJump = 11, .a = 3, .b = 4, .duration = 50}}),
                         100, 200, r);
    AdvanceAnimation(p, 10, r);
    EXPECT_EQ(p.shownPicture, 10);
    // The shown offsets are the layer's offsets plus the command's: 100 + 1 = 101, and for the
    // second command 200 + 4 = 204. Steps of 10 then 60 ms pass the first show's 50 and bring up
    // picture 11.
    EXPECT_EQ(p.shownOffsetX, 101);
    AdvanceAnimation(p, 60, r);
    AdvanceAnimation(p, 10, r);
    EXPECT_EQ(p.shownPicture, 11);
    EXPECT_EQ(p.shownOffsetY, 204);

    // A player restored with an index outside its program starts again.
    p.index = -1;
    EXPECT_EQ(AdvanceAnimation(p, 1, r).pictureOrJump, 10);
    // A player with no program returns a frame of type -1.
    LayerClipPlayer empty;
    EXPECT_EQ(AdvanceAnimation(empty, 10, r).type, -1);
}

TEST_F(ArchiveTest, AnimationDataListHoldsOneRecordPerEntry)
{
    game.Add('p', support::ClipTableEntry({.valueA = 3,
                                           .fixedPicture = 4,
                                           .commands = {Show(5, 100), Repeat(-2, 1)},
                                           .firstVariantPicture = 6,
                                           .secondVariantPicture = 7}));
    // The unreadable entry still yields a record, with valueA and fixedPicture at -1 and no
    // commands, so the list keeps one record per entry.
    game.Add('p', support::ClipTableEntry({}), {.storedSize = 1 << 20});  // cannot be read
    Open();
    std::vector<AnimationData> list;
    BuildAnimationDataList(lzw, list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].valueA, 3);
    EXPECT_EQ(list[0].fixedPicture, 4);
    EXPECT_EQ(list[0].commands.size(), 2u);
    EXPECT_EQ(list[0].commands[1], Command(Repeat(-2, 1)));
    EXPECT_EQ(list[0].secondVariantPicture, 7);
    EXPECT_EQ(list[1].valueA, -1);
    EXPECT_EQ(list[1].fixedPicture, -1);
    EXPECT_TRUE(list[1].commands.empty());
}
