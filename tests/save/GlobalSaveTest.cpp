// The global save's file: every part written and read back, the launch
// counter and the check word from run to run, the identity stamp, and
// damaged files refused with the right verdict and nothing taken.

#include <gtest/gtest.h>

#include "common/ByteReader.h"
#include "common/GameSettings.h"
#include "save/GlobalSave.h"
#include "support/HeapWatch.h"

namespace {

constexpr int32_t kGlobals = 4;

GlobalSave Sample()
{
    GlobalSave g;
    g.version = 3;
    g.launchCount = 0;
    GlobalSettings& s = g.settings;
    s.fullscreen = 1;
    s.textSpeedMenuId = 0x8009;
    s.fonts = {2, 3, 4};
    s.spaceKeyAction = 3;
    s.showAllLayers = 1;
    s.bgmVolume = -1500;
    s.bgVoiceVolume = -2500;
    s.autoMode = 1;
    s.transparency = 200;
    s.textColour = 0x00112233;
    s.colourTableA[15] = 0xABCDEF;
    s.colourTableB[0] = 0x123456;
    s.characterMuted[4] = 1;
    s.characterVolume[4] = 700;
    s.layerSetting = 1;
    s.refreshRate = 2;
    s.textureFilter = 1;
    g.globals = {10, 11, 12, 13, 14};
    g.flagCount = 11;
    g.flags = {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    g.callList[9] = 77;
    g.stamp.Capture(GlobalSaveKeys{});
    return g;
}

struct Tables {
    ReadFlagTable first, second, empty;
    std::vector<const ReadFlagTable*> All() const { return {&first, &second, &empty}; }
};

Tables SampleTables()
{
    Tables t;
    t.first[1] = 1;
    t.first[3] = 1;
    t.second[2] = 0;  // entered, never read
    return t;
}

// Writes a save of `launch` and reads it back as the next run does.
GlobalSaveRead ReadBack(const std::vector<uint8_t>& bytes, GlobalSave& out, std::vector<ReadFlagTable>& tables,
                        const GlobalSaveKeys& keys = {})
{
    return ReadGlobalSaveBytes(bytes.data(), bytes.size(), kGlobals, keys, out, tables);
}

// Offsets of the parts in a file written from Sample() and SampleTables().
struct Layout {
    size_t checkWord, partC, partD, partE, partF, partG, end;
};

Layout LayoutOf(const std::vector<uint8_t>& bytes, const GlobalSave& g)
{
    ByteReader in(bytes.data(), bytes.size());
    in.Seek(64);
    uint32_t n = 0, m = 0, k = 0;
    in.ReadU32(n);
    for (uint32_t t = 0; t < n; ++t) {
        in.ReadU32(m);
        in.Skip(m);
    }
    in.Skip(4 * (kGlobals + 1));
    in.ReadU32(k);
    in.Skip((k + 7) / 8);
    Layout l;
    l.checkWord = in.Position();
    l.partC = l.checkWord + 4;
    l.partD = l.partC + 16 * 4 + 1 + 2 * 4 + 32 * 4 + 3 * 4 + 10 * 4 + 4;
    size_t d = 0;
    for (uint32_t len : g.stamp.lengths) d += 2 * (4 + len);
    l.partE = l.partD + d;
    l.partF = l.partE + 8;
    l.partG = l.partF + 4;
    l.end = l.partG + 40;
    return l;
}

} // namespace

TEST(GlobalSave, EveryPartReadsBackAndTheCounterRises)
{
    const Tables t = SampleTables();
    GlobalSave g = Sample();
    GlobalSaveKeys keys;
    keys.identity = {"6.1", "", "Some system", "SP1"};
    g.stamp.Capture(keys);
    const std::vector<uint8_t> bytes = WriteGlobalSaveBytes(g, t.All(), keys);

    GlobalSave read;
    std::vector<ReadFlagTable> tables;
    const GlobalSaveRead r = ReadBack(bytes, read, tables, keys);
    ASSERT_EQ(r.verdict, GlobalSaveVerdict::Accepted);
    EXPECT_TRUE(r.textureFilterRead && r.namedEntriesRead && r.callListRead);
    EXPECT_EQ(read.launchCount, 1u) << "the run that reads it works one further";
    EXPECT_EQ(read.settings.fonts, (std::array<int32_t, 3>{2, 3, 4}));
    EXPECT_EQ(read.settings.textSpeedMenuId, 0x8009);
    EXPECT_EQ(read.settings.bgVoiceVolume, -2500);
    EXPECT_EQ(read.settings.transparency, 200);
    EXPECT_EQ(read.settings.colourTableA[15], 0xABCDEFu);
    EXPECT_EQ(read.settings.colourTableB[0], 0x123456u);
    EXPECT_EQ(read.settings.characterVolume[4], 700);
    EXPECT_EQ(read.settings.layerSetting, 1);
    EXPECT_EQ(read.settings.textureFilter, 1);
    EXPECT_EQ(read.globals, g.globals);
    EXPECT_EQ(read.flagCount, 11);
    ASSERT_EQ(read.flags.size(), 16u) << "every bit of the last byte";
    EXPECT_EQ(std::vector<uint8_t>(read.flags.begin(), read.flags.begin() + 11), g.flags);
    EXPECT_EQ(read.callList[9], 77);
    ASSERT_EQ(tables.size(), 3u);
    EXPECT_EQ(tables[0].Flag(1), 1);
    EXPECT_EQ(tables[0].Flag(2), 0);
    EXPECT_EQ(tables[0].Flag(3), 1);
    EXPECT_EQ(tables[0].LargestLine(), 3);
    EXPECT_TRUE(tables[1].Empty()) << "a table without a read line is the single number 0";
    EXPECT_TRUE(tables[2].Empty());
    EXPECT_TRUE(read.stamp.Verify(keys.masks));
    EXPECT_EQ(read.stamp.lengths, (std::array<uint32_t, 4>{4, 0, 12, 4}));

    // The next run writes the raised counter; its check word verifies at
    // the run after it.
    const std::vector<uint8_t> again = WriteGlobalSaveBytes(read, t.All(), keys);
    GlobalSave third;
    ASSERT_EQ(ReadBack(again, third, tables, keys).verdict, GlobalSaveVerdict::Accepted);
    EXPECT_EQ(third.launchCount, 2u);
}

TEST(GlobalSave, WithoutAdditionalDataPartFIsMinusOneAndPartGFollows)
{
    const Tables t = SampleTables();
    const GlobalSave g = Sample();
    const std::vector<uint8_t> bytes = WriteGlobalSaveBytes(g, t.All(), {});
    const Layout l = LayoutOf(bytes, g);
    ASSERT_EQ(bytes.size(), l.end);
    EXPECT_EQ(LoadU32LE(bytes.data() + l.partF), 0xFFFFFFFFu);
    EXPECT_EQ(static_cast<int32_t>(LoadU32LE(bytes.data() + l.partG + 36)), 77);
}

TEST(GlobalSave, NamedValuesGoToTheGamesEntriesOfTheirName)
{
    const Tables t = SampleTables();
    GlobalSave g = Sample();
    g.additionalData = true;
    g.namedEntries = {{"alpha", 1}, {"beta", 2}, {"gamma", 3}};
    const std::vector<uint8_t> bytes = WriteGlobalSaveBytes(g, t.All(), {});
    GlobalSave read;
    read.additionalData = true;
    read.namedEntries = {{"beta", 0}, {"delta", 9}};
    std::vector<ReadFlagTable> tables;
    ASSERT_EQ(ReadBack(bytes, read, tables).verdict, GlobalSaveVerdict::Accepted);
    EXPECT_EQ(read.namedEntries[0].value, 2);
    EXPECT_EQ(read.namedEntries[1].value, 9) << "a name the file does not hold keeps its value";
    EXPECT_EQ(read.namedEntries.size(), 2u) << "names the game does not have are passed over";
}

TEST(GlobalSave, TheStampMirrorsEachStringMaskedAndAnEmptyFieldPasses)
{
    GlobalSaveKeys keys;
    keys.identity = {"ab", "", "", "x"};
    GlobalSaveStamp s;
    EXPECT_EQ(s.lengths, (std::array<uint32_t, 4>{128, 128, 128, 128}));
    s.Capture(keys);
    EXPECT_EQ(s.lengths, (std::array<uint32_t, 4>{3, 0, 0, 2}));
    // Mirror j holds string byte length - 1 - j: the terminator first.
    EXPECT_EQ(s.mirrors[0][0], static_cast<uint8_t>(0 ^ keys.masks[0]));
    EXPECT_EQ(s.mirrors[0][1], static_cast<uint8_t>('b' ^ keys.masks[0]));
    EXPECT_EQ(s.mirrors[0][2], static_cast<uint8_t>('a' ^ keys.masks[0]));
    EXPECT_TRUE(s.Verify(keys.masks));
    s.strings[3][0] = 'y';
    EXPECT_FALSE(s.Verify(keys.masks));

    // A value longer than the field keeps 127 bytes and the terminator.
    keys.identity[1] = std::string(300, 'o');
    s.Capture(keys);
    EXPECT_EQ(s.lengths[1], 128u);
    EXPECT_TRUE(s.Verify(keys.masks));
}

TEST(GlobalSave, KeysComeFromTheGameSettingsWithOurDefaults)
{
    const GlobalSaveKeys defaults = GlobalSaveKeys::FromSettings(GameSettings{});
    EXPECT_EQ(defaults.masks, GlobalSaveKeys{}.masks);
    for (const std::string& s : defaults.identity) EXPECT_TRUE(s.empty()) << "nothing of the user or the machine";
    const GlobalSaveKeys keys = GlobalSaveKeys::FromSettings(GameSettings::Parse(
        "global_save_masks = 01 02 03 04\nglobal_save_check = 0x1234\nidentity_owner = someone\n"));
    EXPECT_EQ(keys.masks, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(keys.checkConstant, 0x1234u);
    EXPECT_EQ(keys.identity[1], "someone");
}

TEST(GlobalSave, DamagedFilesAreRefusedAndNothingOfThemIsTaken)
{
    const Tables t = SampleTables();
    GlobalSave g = Sample();
    GlobalSaveKeys keys;
    keys.identity = {"6.1", "me", "", ""};
    g.stamp.Capture(keys);
    const std::vector<uint8_t> good = WriteGlobalSaveBytes(g, t.All(), keys);
    const Layout l = LayoutOf(good, g);
    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<ptrdiff_t>(n)); };
    auto patched = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> b = good;
        StoreU32LE(b.data() + at, v);
        return b;
    };
    auto flipped = [&](size_t at) {
        std::vector<uint8_t> b = good;
        b[at] ^= 1;
        return b;
    };
    using V = GlobalSaveVerdict;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        V verdict;
    } cases[] = {
        {"empty", {}, V::Unrecognised},
        {"cut in the head", cut(40), V::Unrecognised},
        {"cut in the read flags", cut(72), V::Unrecognised},
        {"cut before the check word", cut(l.checkWord), V::Unrecognised},
        {"a table count beyond the file", patched(64, 0x7FFFFFFF), V::Unrecognised},
        {"a line count beyond the file", patched(68, 0xFFFFFFF0), V::Unrecognised},
        {"a flag count beyond the file", patched(l.checkWord - 6, 0xFFFFFFFF), V::Unrecognised},
        {"one flag bit changed", flipped(l.checkWord - 1), V::Unrecognised},
        {"the check word changed", flipped(l.checkWord), V::Unrecognised},
        {"cut right after the check word", cut(l.partC), V::DeleteAndRestart},
        {"cut in the settings", cut(l.partC + 50), V::DeleteAndRestart},
        {"cut in the stamp", cut(l.partD + 10), V::DeleteAndRestart},
        {"one identity byte changed", flipped(l.partE - 11), V::DeleteAndRestart},
        {"an identity length beyond its field", patched(l.partD, 129), V::DeleteAndRestart},
        {"a mirror length differs from its string's", patched(l.partD, 3), V::DeleteAndRestart},
        {"cut before the refresh rate", cut(l.partE), V::DeleteAndRestart},
        {"cut after the refresh rate", cut(l.partE + 4), V::Accepted},
        {"cut in the call list", cut(l.partG + 8), V::Accepted},
        // The version is written and not compared: a file of another
        // version with this layout is read as it is.
        {"a newer version", patched(0, g.version + 1), V::Accepted},
        {"whole", good, V::Accepted},
    };
    for (const Case& c : cases) {
        GlobalSave read;
        read.settings.fonts = {-7, -7, -7};
        read.settings.textureFilter = 5;
        std::vector<ReadFlagTable> tables(1);
        tables[0][1] = 1;
        const GlobalSaveRead r = ReadBack(c.bytes, read, tables, keys);
        EXPECT_EQ(r.verdict, c.verdict) << c.name;
        if (c.verdict != V::Accepted) {
            EXPECT_EQ(read.settings.fonts[0], -7) << c.name << ": nothing read is taken";
            EXPECT_EQ(read.launchCount, 0u) << c.name;
            EXPECT_EQ(tables.size(), 1u) << c.name;
        }
    }
}

TEST(GlobalSave, NothingIsBuiltFromAFileBeforeItsCheckWordAgrees)
{
    // A million lines of read flags, and a check word one bit off: the
    // file is refused without a table entry made for any of its lines.
    GlobalSave g = Sample();
    ReadFlagTable big;
    big[1 << 20] = 1;
    std::vector<uint8_t> bytes = WriteGlobalSaveBytes(g, {&big}, GlobalSaveKeys{});
    ASSERT_GT(bytes.size(), 1u << 20);
    const Layout l = LayoutOf(bytes, g);
    bytes[l.checkWord] ^= 1;
    GlobalSave read;
    std::vector<ReadFlagTable> tables;
    const int64_t before = support::heap::LiveBytes();
    support::heap::ResetPeak();
    EXPECT_EQ(ReadBack(bytes, read, tables).verdict, GlobalSaveVerdict::Unrecognised);
    EXPECT_LT(support::heap::PeakLiveBytes() - before, 64 << 10);
    EXPECT_TRUE(tables.empty());

    bytes[l.checkWord] ^= 1;
    ASSERT_EQ(ReadBack(bytes, read, tables).verdict, GlobalSaveVerdict::Accepted);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].Flag(1 << 20), 1);
    EXPECT_EQ(tables[0].LargestLine(), 1 << 20);
}

TEST(GlobalSave, EveryCutAndEveryFlippedByteIsReadWithinTheFilesOwnSize)
{
    const Tables t = SampleTables();
    GlobalSave g = Sample();
    const std::vector<uint8_t> good = WriteGlobalSaveBytes(g, t.All(), GlobalSaveKeys{});
    const Layout l = LayoutOf(good, g);
    // Memory: the parts located, then the flags unpacked (a byte for each
    // bit) and the tables built.
    const auto bounded = [&](const std::vector<uint8_t>& bytes, const std::string& what) {
        GlobalSave read;
        std::vector<ReadFlagTable> tables;
        const int64_t before = support::heap::LiveBytes();
        support::heap::ResetPeak();
        const GlobalSaveRead r = ReadBack(bytes, read, tables);
        EXPECT_LE(support::heap::PeakLiveBytes() - before, 8 * static_cast<int64_t>(bytes.size()) + (64 << 10)) << what;
        return r.verdict;
    };
    for (size_t n = 0; n <= good.size(); ++n) {
        const GlobalSaveVerdict v =
            bounded(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<ptrdiff_t>(n)), "cut at " + std::to_string(n));
        EXPECT_EQ(v == GlobalSaveVerdict::Accepted, n >= l.partE + 4) << "cut at " << n;
    }
    for (size_t i = 0; i < good.size(); ++i)
        for (uint8_t mask : {0x01, 0x80, 0xFF}) {
            std::vector<uint8_t> b = good;
            b[i] ^= mask;
            const GlobalSaveVerdict v = bounded(b, "byte " + std::to_string(i));
            // The launch counter, the flags and the check word are guarded.
            const bool guarded = (i >= 4 && i < 8) || (i >= l.checkWord - 2 && i < l.partC);
            if (guarded) EXPECT_EQ(v, GlobalSaveVerdict::Unrecognised) << "byte " << i << " ^ " << int(mask);
        }
}

TEST(GlobalSave, AFileCutAfterTheRefreshRateKeepsWhatItLacks)
{
    const Tables t = SampleTables();
    const GlobalSave g = Sample();
    const std::vector<uint8_t> good = WriteGlobalSaveBytes(g, t.All(), {});
    const Layout l = LayoutOf(good, g);
    GlobalSave read;
    read.settings.textureFilter = 5;
    read.callList[0] = 41;
    std::vector<ReadFlagTable> tables;
    const GlobalSaveRead r =
        ReadGlobalSaveBytes(good.data(), l.partE + 4, kGlobals, {}, read, tables);
    ASSERT_EQ(r.verdict, GlobalSaveVerdict::Accepted);
    EXPECT_FALSE(r.textureFilterRead || r.namedEntriesRead || r.callListRead);
    EXPECT_EQ(read.settings.refreshRate, 2);
    EXPECT_EQ(read.settings.textureFilter, 5);
    EXPECT_EQ(read.callList[0], 41);
}

TEST(GlobalSave, TheLastReadLineEndsATableWhateverWasLookedUpAfterIt)
{
    ReadFlagTable table;
    table[2] = 1;
    table[2000000000] = 0;  // a lookup of a line that no script has
    GlobalSave g = Sample();
    const std::vector<uint8_t> bytes = WriteGlobalSaveBytes(g, {&table}, {});
    EXPECT_EQ(LoadU32LE(bytes.data() + 68), 2u);
    EXPECT_LT(bytes.size(), 1000u);
}
