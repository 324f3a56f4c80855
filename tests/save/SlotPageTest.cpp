// Slot pages: the layout string, the scan of the slot files and the choice
// of the quick slot a quick save writes.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/sys/Cp932.h"
#include "save/SlotPage.h"
#include "support/HeapWatch.h"
#include "support/SaveFileWriter.h"
#include "support/TempDir.h"

namespace {

// The layout text with the marker and the given byte pairs after it.
std::string Layout(const std::string& label, std::initializer_list<std::pair<uint8_t, uint8_t>> numbers)
{
    // The marker byte 0xC9 ends the label; each pair follows as its high byte, then its low byte.
    std::string s = label + "\xC9";
    for (auto [hi, lo] : numbers) s += std::string{static_cast<char>(hi), static_cast<char>(lo)};
    return s;
}

// Sets a file's last-write time in seconds since the epoch.
void SetWritten(const std::string& path, int64_t seconds)
{
    // Access and modification times both get the value; flag 0 makes utimensat follow a symbolic
    // link.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A readable save of the given version; the scans below pass 1, and a file of version 2 is listed
// as another version.
std::vector<uint8_t> SaveFile(uint32_t version = 1, const std::string& date = "2024,03/05 14:07")
{
    support::SaveFileSpec spec;
    spec.version = version;
    spec.date = date;
    spec.title = "t";
    // The literal is split so the hex escape does not take c and d as more hex digits; the two
    // 0xFE bytes are the control cells the scan leaves out.
    spec.preview = "ab\xFE\xFE" "cd";
    return support::SaveFileBytes(spec);
}

} // namespace

TEST(SlotLayout, NumbersOfTwoBytesWithTheirOwnRules)
{
    SlotPage page;
    // The expected values fit high × 254 + low, with the high byte signed and a byte 0xFF read as
    // 0: {0x01, 0x05} gives 254 + 5 = 259, {0x01, 0xFF} gives 254, and {0x80, 0x00} gives -128 ×
    // 254 = -32512.
    page.ParseSlotPageLayout(Layout("Empty", {{0x01, 0x05}, {0xFF, 0x05}, {0x01, 0xFF}, {0x80, 0x00}, {0x27, 0x5D}}));
    EXPECT_EQ(page.Label(), "Empty");
    const SlotLayout& l = page.Layout();
    EXPECT_EQ(l.pictureIds[0], 259);
    EXPECT_EQ(l.pictureIds[1], 5);
    EXPECT_EQ(l.pictureIds[2], 254);
    EXPECT_EQ(l.pictureIds[3], -32512) << "a picture id's high byte is signed";
    EXPECT_EQ(l.pictureIds[4], 9999) << "9999 stays a picture id";
    EXPECT_EQ(l.pictureIds[12], 0) << "bytes beyond the text count as 0";

    // Thirteen zero pairs fill the picture ids, so the next four pairs reach the numbers and the
    // last three reach the first colour.
    std::initializer_list<std::pair<uint8_t, uint8_t>> numbers = {
        {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
        {0x80, 0x00}, {0x27, 0x5D}, {0xFF, 0xFF}, {0x00, 0x07},
        {0x00, 0xFF}, {0x00, 0x80}, {0x01, 0x00}};
    page.ParseSlotPageLayout(Layout("", numbers));
    EXPECT_EQ(page.Label(), "") << "the marker first gives an empty label";
    // Here the high byte is not signed: 128 × 254 = 32512; 9999 reads as 0, unlike a picture id,
    // and so does the pair 0xFF 0xFF.
    EXPECT_EQ(page.Layout().numbers, (std::array<int32_t, 4>{32512, 0, 0, 7}));
    // The colour's three pairs give 0, 128 and 254, packed from the lowest byte up.
    EXPECT_EQ(page.Layout().colours[0], 0u | 128u << 8 | 254u << 16);

    page.ParseSlotPageLayout("\x01\x05");
    EXPECT_EQ(page.Label(), "") << "without a marker the label keeps its value";
    EXPECT_EQ(page.Layout().pictureIds[0], 259) << "and the numbers start at the first byte";
}

// With true the quick page is scanned too; with no files, each of the 50 entries per page is
// empty, carries the label and keeps its own number.
TEST(SlotScan, NoFilesListFiftyEmptySlotsWithTheLabel)
{
    support::TempDir dir;
    SlotPage normal, quick;
    normal.ParseSlotPageLayout("Free\xC9");
    quick.ParseSlotPageLayout("Free\xC9");
    ScanSlotPages(normal, quick, true, dir.Path(), 1);
    for (const SlotPage* page : {&normal, &quick}) {
        ASSERT_EQ(page->Count(), 50u);
        EXPECT_EQ(page->Newest(), -1);
        EXPECT_EQ(page->FilesFound(), 0);
        EXPECT_EQ(page->Entry(7)->statusLine, "Free");
        EXPECT_EQ(page->Entry(7)->state, kSlotEmpty);
        EXPECT_EQ(page->Entry(7)->slotNumber, 7);
    }
    // Entry paths name the slot in two digits, with save for the normal page and Qsave for the
    // quick one.
    EXPECT_EQ(normal.Entry(3)->path, dir.File("save03.dat"));
    EXPECT_EQ(quick.Entry(49)->path, dir.File("Qsave49.dat"));
    ScanSlotPages(normal, quick, false, dir.Path(), 1);
    EXPECT_EQ(quick.Count(), 0u) << "the save screen scans only the normal slots";
}

TEST(SlotScan, EachFileIsListedByWhatItHolds)
{
    support::TempDir dir;
    dir.Write("save00.dat", SaveFile());
    dir.Write("save01.dat", SaveFile(2));
    std::vector<uint8_t> cut = SaveFile();
    // Three damaged files: one cut two bytes into record 8, one whose date length of 0xFF runs
    // past the file, and one of two bytes.
    cut.resize(support::SaveRecordOffsets(cut)[8] + 2);
    dir.Write("save02.dat", cut);
    std::vector<uint8_t> longDate = SaveFile();
    longDate[support::SaveRecordOffsets(longDate)[0] + 4] = 0xFF;  // the date's length
    dir.Write("save03.dat", longDate);
    dir.Write("save04.dat", std::vector<uint8_t>{1, 0});
    SlotPage normal, quick;
    ScanSlotPages(normal, quick, false, dir.Path(), 1);

    const SlotEntry& usable = *normal.Entry(0);
    EXPECT_EQ(usable.state, kSlotUsable);
    EXPECT_EQ(usable.statusLine, "2024,03/05 14:07");
    EXPECT_EQ(usable.title, "t");
    EXPECT_EQ(usable.preview, "abcd") << "cells with the control byte are left out";
    // A usable save keeps a thumbnail of 57600 bytes; unusable ones keep none.
    EXPECT_EQ(normal.Thumbnail(0).size(), 57600u);

    EXPECT_EQ(normal.Entry(1)->state, kSlotUnusable);
    EXPECT_EQ(normal.Entry(1)->statusLine, Utf8ToCp932(kOtherVersionText));
    EXPECT_TRUE(normal.Thumbnail(1).empty());
    for (int32_t damaged : {2, 3, 4}) {
        EXPECT_EQ(normal.Entry(damaged)->state, kSlotUnusable) << damaged;
        EXPECT_EQ(normal.Entry(damaged)->statusLine, Utf8ToCp932(kUnreadableText)) << damaged;
        EXPECT_TRUE(normal.Thumbnail(damaged).empty()) << damaged;
    }
    // Every file found counts, usable or not: five found, one usable.
    EXPECT_EQ(normal.FilesFound(), 5);
    EXPECT_EQ(normal.UsableFiles(), 1);

    // A thumbnail's memory goes with its file.
    ::unlink(dir.File("save00.dat").c_str());
    // The rescan finds slot 0 without its file and frees the thumbnail it held.
    ScanSlotPages(normal, quick, false, dir.Path(), 1);
    EXPECT_TRUE(normal.Thumbnail(0).empty());
}

TEST(SlotScan, ReadsOnlyTheThumbnailItDrawsAndCutsLongTexts)
{
    // Whole files whose thumbnail, title and preview are far longer than
    // what the slot screen shows: the scan's memory does not follow them.
    support::TempDir dir;
    support::SaveFileSpec spec;
    // 24 MiB of thumbnail and 3 MiB each of title and preview, while peak heap growth must stay
    // under 1 MiB: the scan reads only the 57600 thumbnail bytes, the first of them the 7, and
    // cuts the texts to 1023 characters.
    spec.thumbnail.assign(24u << 20, 0x41);
    spec.thumbnail[0] = 7;
    spec.title = std::string(3u << 20, 'T');
    spec.preview = std::string(3u << 20, 'p');
    dir.Write("save00.dat", support::SaveFileBytes(spec));
    dir.Write("save01.dat", support::SaveFileBytes(spec));
    SlotPage normal, quick;
    const int64_t before = support::heap::LiveBytes();
    support::heap::ResetPeak();
    ScanSlotPages(normal, quick, false, dir.Path(), 1);
    EXPECT_LT(support::heap::PeakLiveBytes() - before, 1 << 20) << "two 30 MB files scanned";
    for (int32_t slot : {0, 1}) {
        EXPECT_EQ(normal.Entry(slot)->state, kSlotUsable) << slot;
        ASSERT_EQ(normal.Thumbnail(slot).size(), 57600u) << slot;
        EXPECT_EQ(normal.Thumbnail(slot)[0], 7);
        EXPECT_EQ(normal.Entry(slot)->title, std::string(1023, 'T'));
        EXPECT_EQ(normal.Entry(slot)->preview, std::string(1023, 'p'));
    }

    // A short thumbnail is kept as it is.
    spec.thumbnail.assign(300, 9);
    spec.title = spec.preview = "x";
    dir.Write("save02.dat", support::SaveFileBytes(spec));
    ScanSlotPages(normal, quick, false, dir.Path(), 1);
    EXPECT_EQ(normal.Thumbnail(2), std::vector<uint8_t>(300, 9));
}

TEST(SlotScan, EachPageMarksItsNewestUsableSave)
{
    support::TempDir dir;
    for (const char* name : {"save02.dat", "save05.dat", "Qsave00.dat", "Qsave01.dat"}) dir.Write(name, SaveFile());
    dir.Write("save09.dat", SaveFile(2));
    SetWritten(dir.File("save02.dat"), 1700000000);
    SetWritten(dir.File("save05.dat"), 1700000500);
    SetWritten(dir.File("save09.dat"), 1800000000);  // newest, but another version
    SetWritten(dir.File("Qsave00.dat"), 1600000000);
    SetWritten(dir.File("Qsave01.dat"), 1500000000);
    SlotPage normal, quick;
    ScanSlotPages(normal, quick, true, dir.Path(), 1);
    // Save09 is the newest normal file but of version 2, so save05, written at 1700000500, is the
    // newest usable one; in the quick page Qsave00 is newer than Qsave01.
    EXPECT_EQ(normal.Newest(), 5);
    EXPECT_EQ(quick.Newest(), 0) << "each page has its own newest";
}

TEST(QuickSlot, TheFirstMissingThenTheOldest)
{
    support::TempDir dir;
    // An empty folder gives slot 0, the first missing.
    EXPECT_EQ(ChooseQuickSaveSlot(dir.Path()), 0);
    // 32 bytes hold Qsave, two digits, .dat and the terminator.
    char name[32];
    for (int n = 0; n < 4; ++n) {
        std::snprintf(name, sizeof name, "Qsave%02d.dat", n);
        dir.Write(name, SaveFile());
        SetWritten(dir.File(name), 1000000 + n);
    }
    EXPECT_EQ(ChooseQuickSaveSlot(dir.Path()), 4) << "a missing slot even when an older file exists";
    for (int n = 4; n < 50; ++n) {
        std::snprintf(name, sizeof name, "Qsave%02d.dat", n);
        dir.Write(name, SaveFile());
        SetWritten(dir.File(name), 3000000000 + n);  // after 2038
    }
    // All 50 exist now, so the oldest wins: slot 0 at 1000000.
    EXPECT_EQ(ChooseQuickSaveSlot(dir.Path()), 0);
    // Slot 0 becomes the newest, leaving slots 1 and 2 tied at 1000001.
    SetWritten(dir.File("Qsave00.dat"), 4000000000);
    SetWritten(dir.File("Qsave02.dat"), 1000001);  // as old as slot 1
    EXPECT_EQ(ChooseQuickSaveSlot(dir.Path()), 1) << "of equal times the lowest number";
    // Slots 0 to 3 move past slot 4's 3000000004, so slot 4 is now the oldest; every time here is
    // beyond the range of a signed 32-bit count of seconds.
    for (int n = 0; n < 4; ++n) {
        std::snprintf(name, sizeof name, "Qsave%02d.dat", n);
        SetWritten(dir.File(name), 4000000000 + n);
    }
    EXPECT_EQ(ChooseQuickSaveSlot(dir.Path()), 4) << "files newer than 2038 are compared too";
}
