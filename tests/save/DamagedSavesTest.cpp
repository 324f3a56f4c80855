// Damaged slot and quick saves as the program meets them: every cut at a
// field or record boundary, lengths and counts far beyond the file, flipped
// bytes, another version. The slot scan and the loads take no more memory
// than the file's own size allows, a file that cannot be loaded is refused
// with its name on stderr (the slot screen shows it as unreadable), and the
// other saves stay as they were.

#include "SaveGame.h"

#include <map>

#include "common/ByteReader.h"
#include "platform/sys/Files.h"
#include "platform/sys/Cp932.h"
#include "platform/sys/Log.h"
#include "support/HeapWatch.h"
#include "support/SaveFileWriter.h"

using executive_access::SaveStateOf;
using executive_access::WaitsOf;
using support::A;
using support::N;
using support::ScriptWriter;

namespace {

constexpr char kLoadFailed[] = "ロード失敗しました\nファイルを開けません";

struct Damage {
    std::string name;
    std::vector<uint8_t> bytes;
};

uint32_t U32At(const std::vector<uint8_t>& b, size_t at) { return LoadU32LE(b.data() + at); }

// The damaged forms of a whole save file.
std::vector<Damage> DamagedForms(const std::vector<uint8_t>& good, bool withFlips)
{
    std::vector<Damage> d;
    const auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<ptrdiff_t>(n)); };
    const auto patched = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> b = good;
        StoreU32LE(b.data() + at, v);
        return b;
    };
    const auto flipped = [&](size_t at) {
        std::vector<uint8_t> b = good;
        b[at] ^= 0x5A;
        return b;
    };
    const std::vector<size_t> records = support::SaveRecordOffsets(good);
    const size_t thumbnail = 4, title = 8 + U32At(good, 4), preview = title + 4 + U32At(good, title);
    d.push_back({"zero length", {}});
    for (size_t at : {size_t{2}, thumbnail, thumbnail + 4, title, title + 4, preview, preview + 4})
        d.push_back({"cut at " + std::to_string(at), cut(at)});
    for (size_t r = 0; r < records.size(); ++r) {
        d.push_back({"cut before record " + std::to_string(r + 1), cut(records[r])});
        d.push_back({"cut inside record " + std::to_string(r + 1), cut(records[r] + 4 + U32At(good, records[r]) / 2)});
        d.push_back({"record " + std::to_string(r + 1) + " longer than the file", patched(records[r], 0xFFFFFFF0)});
    }
    d.push_back({"a thumbnail longer than the file", patched(thumbnail, 0xFFFFFFF0)});
    d.push_back({"a title longer than the file", patched(title, 0x7FFFFFFF)});
    d.push_back({"a preview longer than the file", patched(preview, 0x80000000)});
    // Counts inside the records.
    size_t at = records[0] + 4;
    at += 4 + U32At(good, at);  // the date
    at += 4;                    // the current line's key
    at += 4 + U32At(good, at);  // the current line
    at += 4 + U32At(good, at);  // the pending line
    d.push_back({"a huge count of call frames", patched(at + 4, 0x7FFFFFFF)});
    size_t text = records[2] + 4 + 4;  // the text window's record, past its shown flag
    text += 4 + U32At(good, text) + 11 * 4;
    d.push_back({"a huge count of history pages", patched(text, 0xFFFFFFFF)});
    d.push_back({"a huge count of placements", patched(records[8] + 4, 0x7FFFFFFF)});
    d.push_back({"a newer version", patched(0, U32At(good, 0) + 1)});
    if (withFlips) {
        d.push_back({"a flipped thumbnail byte", flipped(thumbnail + 4 + 100)});
        for (size_t r = 0; r < records.size(); ++r) {
            d.push_back({"a flipped length of record " + std::to_string(r + 1), flipped(records[r] + 2)});
            if (U32At(good, records[r]) > 0)
                d.push_back({"a flipped byte in record " + std::to_string(r + 1),
                             flipped(records[r] + 4 + U32At(good, records[r]) / 3)});
        }
    }
    return d;
}

// Script 0: the selection page (its button the snapshot point), then the
// load screen; closed, back to the page.
std::map<int32_t, ScriptWriter> PageThenLoadScreen()
{
    ScriptWriter start;
    start.Command(Opcode::OpenSelectionWindow, {N(0), A(3), N(9999)});
    start.Command(Opcode::OpenLoadScreen, {A(kFirstGlobal)});
    start.Command(Opcode::JumpToLine, {N(0)});
    return {{0, start}};
}

class DamagedSaves : public SaveGame {
protected:
    void SetUp() override
    {
        SaveGame::SetUp();
        Start(PageThenLoadScreen());
        ToPage();
        Click(50, 25);
        ASSERT_TRUE(RunUntil([&] { return Ex().engineMode == kModeSlotList; }));
        const GrowBuffer& image = SaveStateOf(Ex()).saveImage;
        good.assign(image.data, image.data + image.size);
        ASSERT_FALSE(good.empty());
        // The other saves, which no damaged file may touch.
        game.Write("save00.dat", good);
        Ex().WriteGlobalSave();
        Ex().WaitForSaveWrites();
        others = {{"save00.dat", good}, {"gsave00.dat", *plat::sys::ReadWholeFile(game.File("gsave00.dat"))}};
    }

    // The selection page shown (after a load the program starts again, as
    // a damaged file that loads may stand anywhere).
    void ToPage()
    {
        if (Ex().engineMode == kModeSlotList) {
            Win().PostMessage(plat::WM_RBUTTONUP, 0, 0);
            Pass();
        }
        ASSERT_TRUE(RunUntil([&] { return WaitsOf(Ex()).clickableChoiceShown == 1 && Ex().engineMode == kModeChoice; }));
        TakeBoxes();
    }

    void CheckOthers(const std::string& what)
    {
        for (const auto& [name, bytes] : others)
            EXPECT_EQ(plat::sys::ReadWholeFile(game.File(name)), bytes) << what << ": " << name;
    }

    // The most bytes a read may add to the heap beyond what it had.
    static int64_t Allowed(size_t fileSize, int64_t room) { return 3 * static_cast<int64_t>(fileSize) + room; }

    std::vector<uint8_t> good;
    std::map<std::string, std::vector<uint8_t>> others;
};

} // namespace

TEST_F(DamagedSaves, ASlotFileIsListedAndLoadedOnlyWithinItsSize)
{
    for (const Damage& c : DamagedForms(good, true)) {
        // The load screen stays open from one refused file to the next.
        if (Ex().engineMode != kModeSlotList) {
            ToPage();
            Click(50, 25);
            ASSERT_TRUE(RunUntil([&] { return Ex().engineMode == kModeSlotList; })) << c.name;
        }
        game.Write("save05.dat", c.bytes);
        int64_t before = support::heap::LiveBytes();
        support::heap::ResetPeak();
        Ex().ScanSaveSlots();
        EXPECT_LE(support::heap::PeakLiveBytes() - before, Allowed(c.bytes.size(), 1 << 20)) << c.name << ": the scan";
        const SlotEntry& entry = *Ex().screens.slotList.Page(0).Entry(5);

        std::vector<std::string> log;
        plat::sys::SetLogSink([&](const std::string& line) { log.push_back(line); });
        before = support::heap::LiveBytes();
        support::heap::ResetPeak();
        const bool listedUsable = entry.state == kSlotUsable;
        if (!listedUsable) {
            EXPECT_EQ(entry.statusLine, Utf8ToCp932(c.name == "a newer version" ? kOtherVersionText : kUnreadableText))
                << c.name;
        }
        DoubleClickSlot(5);
        plat::sys::SetLogSink({});
        EXPECT_LE(support::heap::PeakLiveBytes() - before, Allowed(c.bytes.size(), 32 << 20)) << c.name << ": the load";
        const auto boxes = TakeBoxes();
        if (Ex().engineMode == kModeSlotList) {
            // Refused: by the scan without a word, or by the load with its
            // message and the file's name on stderr.
            if (listedUsable) {
                ASSERT_EQ(boxes.size(), 1u) << c.name;
                EXPECT_EQ(boxes[0].text, kLoadFailed) << c.name;
                ASSERT_FALSE(log.empty()) << c.name;
                EXPECT_NE(log.back().find(game.File("save05.dat")), std::string::npos) << c.name << ": " << log.back();
            } else {
                EXPECT_TRUE(boxes.empty()) << c.name;
            }
            EXPECT_EQ(SaveStateOf(Ex()).saveImage.size, static_cast<int32_t>(good.size())) << c.name << ": untouched";
        } else {
            EXPECT_TRUE(listedUsable) << c.name << ": loaded";
            Restart();
        }
        CheckOthers(c.name);
        ::unlink(game.File("save05.dat").c_str());
    }
}

TEST_F(DamagedSaves, AQuickSaveIsOfferedAndLoadedOnlyWithinItsSize)
{
    for (const Damage& c : DamagedForms(good, false)) {
        ToPage();
        game.Write("Qsave00.dat", c.bytes);
        std::vector<std::string> log;
        plat::sys::SetLogSink([&](const std::string& line) { log.push_back(line); });
        Win().answers = {plat::IDYES};
        const int64_t before = support::heap::LiveBytes();
        support::heap::ResetPeak();
        Ex().QuickLoad();
        plat::sys::SetLogSink({});
        EXPECT_LE(support::heap::PeakLiveBytes() - before, Allowed(c.bytes.size(), 32 << 20)) << c.name;
        const auto boxes = TakeBoxes();
        // None of these files loads: the scan finds no usable quick save, or
        // the load refuses the one it offered.
        ASSERT_FALSE(boxes.empty()) << c.name;
        if (boxes[0].text == "クイックセーブデータが見つかりません") {
            EXPECT_EQ(boxes.size(), 1u) << c.name;
        } else {
            ASSERT_EQ(boxes.size(), 2u) << c.name;
            EXPECT_EQ(boxes[0].text, "ロードしますか？") << c.name;
            EXPECT_EQ(boxes[1].text, kLoadFailed) << c.name;
            ASSERT_FALSE(log.empty()) << c.name;
            EXPECT_NE(log.back().find(game.File("Qsave00.dat")), std::string::npos) << c.name << ": " << log.back();
        }
        EXPECT_EQ(WaitsOf(Ex()).clickableChoiceShown, 1) << c.name << ": the game goes on";
        CheckOthers(c.name);
        ::unlink(game.File("Qsave00.dat").c_str());
    }
}
