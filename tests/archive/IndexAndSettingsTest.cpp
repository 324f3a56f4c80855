/*
 * Tests for the index and settings parsers. ParseArchiveSettings turns a record of tagged fields
 * into an array indexed by ArchiveSetting. LZW::ParseArchiveSettings then derives the screen
 * rectangle, the text window ids and the seen-picture slots from settingsText.
 * ArchiveTables::Parse walks fixed-size index records and files each one by its table letter.
 * LZW::ParseIndex, called once per index file, also creates the cache slots.
 */
#include <gtest/gtest.h>

#include "archive/ArchiveIndex.h"
#include "archive/ArchiveSettings.h"
#include "archive/LZW.h"
#include "support/ArchiveWriter.h"

using support::Bytes;
using support::IndexRecord;

namespace {

// Builds one field: the tag, then the value bytes, then the end byte 0xC9.
std::string Field(const char* tag, std::initializer_list<uint8_t> value)
{
    std::string f = tag;
    for (uint8_t b : value) f.push_back(static_cast<char>(b));
    f.push_back(static_cast<char>(0xC9));
    return f;
}

} // namespace

TEST(ArchiveSettings, ParsesTaggedValues)
{
    struct Case {
        const char* what;
        std::string record;
        ArchiveSetting setting;
        int32_t value;
    };
    // 200 x 5 + 24 = 1024, since each value byte up to 200 adds to the total.
    const std::string w = Field("W:", {200, 200, 200, 200, 200, 24});
    // Worked: H gives 200 x 3 + 168 = 768. N with 7, 0xFA, 3 drops the 7 at the restart byte and
    // gives 3. GV 5 followed by GV 7 gives 12. Most records begin with "x" because parsing starts
    // at the second byte.
    const std::vector<Case> cases = {
        {"bytes add up", "x" + w, kSetW, 1024},
        {"second field", "x" + w + Field("H:", {200, 200, 200, 168}), kSetH, 768},
        {"empty value is -1", "x" + Field("BS:", {}), kSetBS, -1},
        {"the restart byte starts again at 0", "x" + Field("N:", {7, 0xFA, 3}), kSetN, 3},
        {"bytes above 200 other than 250 are ignored", "x" + Field("N:", {230, 5, 255}), kSetN, 5},
        {"a repeated tag adds to the first value", "x" + Field("GV:", {5}) + Field("GV:", {7}), kSetGV, 12},
        {"a last field without its end byte is ignored", "x" + w + "H:\x05", kSetH, 0},
        {"byte 0 is skipped even when it is a tag", "W:\x05\xC9", kSetW, 0},
        {"a field without a known tag is ignored", "xZZ:\x05\xC9" + Field("L:", {9}), kSetL, 9},
        {"two-letter tag is not taken for its last letter", "x" + Field("AL:", {4}), kSetL, 0},
        {"a tag missing stays 0", "x" + w, kSetUS, 0},
    };
    for (const Case& c : cases) {
        // The array is zero-filled, so a tag missing from the record reads as 0.
        int32_t values[kSettingCount] = {};
        ParseArchiveSettings(c.record, values);
        EXPECT_EQ(values[c.setting], c.value) << c.what;
    }
}

TEST(ArchiveSettings, DerivedFieldsAndSeenPictureSlots)
{
    LZW lzw;
    lzw.settingsText = support::SettingsRecord({{"W:", 1024}, {"H:", 768}, {"T:", 9999}, {"C:", 3}, {"BV:", 5}});
    lzw.ParseArchiveSettings();
    // The rectangle is built from W and H as {0, 0, W, H}.
    EXPECT_EQ((std::vector<int32_t>(lzw.screenRect, lzw.screenRect + 4)), (std::vector<int32_t>{0, 0, 1024, 768}));
    EXPECT_EQ(lzw.textWindowPicture, 9999);
    EXPECT_EQ(lzw.textWindowAnimation, 3);
    EXPECT_EQ(lzw.trackedPictureCount, 5);
    // A BV of 5 creates seen-picture slots 0 to 4, each starting at 0.
    EXPECT_EQ(lzw.seenPictures, (std::map<int32_t, int32_t>{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}));
}

TEST(ArchiveIndex, StepsOverRecordsAndRoutesThemByLetter)
{
    Bytes blob;
    support::AppendIndexRecord(blob, {.table = 'a', .id = 5, .unpackedSize = 10, .storedSize = 10, .offset = 0});
    support::AppendIndexRecord(blob, {.table = 'w', .id = 77, .flag = 1});
    support::AppendIndexRecord(blob, {.table = 'g', .id = 1});
    support::AppendIndexRecord(blob, {.table = 'z', .id = 2});
    support::AppendIndexRecord(blob, {.table = 0, .id = 3});
    support::AppendIndexRecord(blob, {.table = 'l', .id = 8, .storedSize = 4});
    support::AppendIndexRecord(blob, {.table = 'w', .id = 77});
    support::AppendIndexRecord(blob, {.table = 'a', .id = 0, .unpackedSize = 3, .storedSize = 3, .offset = 10,
                                      .kind = 'k', .index = 6, .selector = 2});
    support::AppendIndexRecord(blob, {.table = 'l', .id = 9, .storedSize = 8});
    // Each record is 27 bytes. The two 'w' records each carry one extra flag byte, hence the + 2.
    ASSERT_EQ(blob.size(), 9 * 27u + 2);

    ArchiveTables t;
    t.Parse(blob.data(), blob.size());
    ASSERT_EQ(t.Size('a'), 2);
    EXPECT_EQ(t.Entry('a', 0)->id, 5);
    const ArchiveMap& second = *t.Entry('a', 1);
    EXPECT_EQ(second.id, 0);
    EXPECT_EQ(second.offset, 10u);
    EXPECT_EQ(second.Kind(), 'k');
    EXPECT_EQ(second.index, 6);
    EXPECT_EQ(second.dataFileSelector, 2);
    EXPECT_EQ(t.Size('w'), 2);
    EXPECT_EQ(t.Entry('w', 0)->flag, 1);
    // Id 77 appears twice. Its position map keeps 0, the position of the first record.
    EXPECT_EQ(t.wPositions, (std::map<int32_t, int32_t>{{77, 0}}));  // the first position stays
    // 'l' records go to lEntry rather than to a table, and the later one (id 9) replaces id 8.
    EXPECT_EQ(t.lEntry.id, 9);
    EXPECT_EQ(t.lEntry.storedSize, 8u);
    // The letters 'g' and 'z', the zero letter and 'l' fill no table.
    for (char skipped : {'g', 'z', 'l'}) EXPECT_EQ(t.Size(skipped), 0);
    EXPECT_EQ(t.Entry('a', 2), nullptr);
    EXPECT_EQ(t.Entry('a', -1), nullptr);
}

// A last record cut short is dropped, not filed as a copy of the one before.
TEST(ArchiveIndex, DropsAnIncompleteLastRecord)
{
    // Cutting to 27 + 3 or 27 + 26 bytes leaves the second 27-byte record short either way.
    for (size_t extra : {3u, 26u}) {
        Bytes blob;
        support::AppendIndexRecord(blob, {.table = 'a', .id = 1});
        support::AppendIndexRecord(blob, {.table = 'a', .id = 2});
        blob.resize(27 + extra);
        ArchiveTables t;
        t.Parse(blob.data(), blob.size());
        EXPECT_EQ(t.Size('a'), 1) << extra;
    }
    Bytes w;
    support::AppendIndexRecord(w, {.table = 'w', .id = 4});
    // A 'w' record without its trailing flag byte is incomplete as well.
    w.pop_back();  // no flag byte
    ArchiveTables t;
    t.Parse(w.data(), w.size());
    EXPECT_EQ(t.Size('w'), 0);
    EXPECT_TRUE(t.wPositions.empty());
}

TEST(ArchiveIndex, CacheSlotsCountFromZeroInEachIndexFile)
{
    // Builds one index file's bytes with the given numbers of picture, animation and movie
    // records.
    auto blob = [](int pictures, int animations, int movies) {
        Bytes b;
        for (int i = 0; i < pictures; ++i) support::AppendIndexRecord(b, {.table = 'b'});
        for (int i = 0; i < animations; ++i) support::AppendIndexRecord(b, {.table = 'c'});
        for (int i = 0; i < movies; ++i) support::AppendIndexRecord(b, {.table = 'y'});
        GrowBuffer g;
        g.Append(b.data(), static_cast<int32_t>(b.size()));
        return g;
    };
    LZW lzw;
    lzw.ParseIndex(blob(3, 1, 2));
    lzw.ParseIndex(blob(2, 4, 0));
    // The table appends records from both files, 3 + 2 = 5, but cache slots count from 0 in each
    // file. Pictures 0..2 and 0..1 give 3 slots, and animations 0 and 0..3 give 4.
    EXPECT_EQ(lzw.TableSize('b'), 5);
    EXPECT_EQ(lzw.PictureCacheCount(), 3);
    EXPECT_EQ(lzw.animationCache.size(), 4u);
    EXPECT_EQ(lzw.movieCache.size(), 2u);
    EXPECT_EQ(lzw.pictureCache.count(2), 1u);
    // A slot exists but holds nothing until a load fills it.
    EXPECT_EQ(lzw.pictureCache.at(2), nullptr);
}
