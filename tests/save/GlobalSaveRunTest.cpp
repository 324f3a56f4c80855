// The global save through the program: read flags, global variables and
// settings kept across a quit and a restart; the skip to the next unread
// page that they make possible; a damaged global save ending the start.

#include "SaveGame.h"

#include "common/ByteReader.h"
#include "platform/sys/Cp932.h"
#include "platform/sys/Log.h"
#include "platform/sys/Files.h"
#include "support/ExecutiveAccess.h"

using executive_access::ReadMarksOf;
using executive_access::SaveStateOf;

using executive_access::PlayerSettingsOf;

using support::A;
using support::N;
using support::ScriptWriter;

namespace {

// Four pages, each waiting for a click; the global variable set and the
// global save written after the second.
std::map<int32_t, ScriptWriter> Pages()
{
    ScriptWriter start;
    start.Command(Opcode::ShowTextWindow, {N(9999)});
    for (const char* text : {"一", "二", "三", "四"}) {
        start.Text(Utf8ToCp932(text));
        start.Command(Opcode::WaitClick);
        if (std::string(text) == "二") {
            start.Command(Opcode::LetVariable, {A(kFirstGlobal + 1), N(9)});
            start.Command(Opcode::WriteGlobalSave);
        }
    }
    ScriptWriter skip;  // the window's second button
    skip.Command(Opcode::AskSkipToUnread);
    skip.Command(Opcode::ReturnFromMenuScript);
    return {{0, start}, {6, skip}};
}

} // namespace

TEST_F(SaveGame, ReadFlagsGlobalsAndSettingsOutliveARestart)
{
    Start(Pages());
    MainExecutive& ex = Ex();
    EXPECT_EQ(SaveStateOf(ex).launchCount, 0);
    // The page of the text waits for a click (the program of the moment).
    const auto page = [&](const char* text) {
        const CTextWin& t = Ex().textWindow;
        const std::string c = Utf8ToCp932(text);
        const std::string cell{c[0], '0', c[1]};
        return t.state.clickWait == 1 && t.state.workingText.find(cell) != std::string::npos;
    };
    ASSERT_TRUE(RunUntil([&] { return page("一"); }));
    Click(500, 300);
    ASSERT_TRUE(RunUntil([&] { return page("二"); }));
    Click(500, 300);
    ASSERT_TRUE(RunUntil([&] { return page("三"); }));
    ex.WaitForSaveWrites();
    EXPECT_TRUE(plat::sys::FileExists(game.File("gsave00.dat"))) << "written by WriteGlobalSave";
    ex.textWindow.autoModeDelay = 200;
    ex.sound.bgmVolume = -2100;
    PlayerSettingsOf(ex).noEffects = 1;
    // A background voice lowered under a voice keeps its own volume aside;
    // that one is the setting.
    ex.sound.bgVoiceLowered = 1;
    ex.sound.savedBgVoiceVolume = -300;
    ex.sound.bgVoiceVolume = -3000;
    ex.textWindow.colourTableA[3] = 0x010203;
    ex.textWindow.colourTableB[15] = 0;
    // A quit: the question, then the global save.
    Win().answers = {plat::IDYES};
    Win().PostMessage(plat::WM_CLOSE, 0, 0);
    ASSERT_TRUE(RunUntil([&] { return Win().destroyed; }));

    Restart();
    MainExecutive& again = Ex();
    EXPECT_EQ(SaveStateOf(again).launchCount, 1);
    EXPECT_EQ(again.GetVariable(kFirstGlobal + 1), 9);
    EXPECT_EQ(again.textWindow.autoModeDelay, 200);
    EXPECT_EQ(again.sound.bgmVolume, -2100);
    EXPECT_EQ(PlayerSettingsOf(again).noEffects, 1);
    EXPECT_EQ(again.sound.bgVoiceVolume, -300);
    EXPECT_EQ(again.sound.savedBgVoiceVolume, -300);
    // The custom colours start white; what the player chose stays.
    EXPECT_EQ(again.textWindow.colourTableA[0], 0xFFFFFFu);
    EXPECT_EQ(again.textWindow.colourTableA[3], 0x010203u);
    EXPECT_EQ(again.textWindow.colourTableB[14], 0xFFFFFFu);
    EXPECT_EQ(again.textWindow.colourTableB[15], 0u);
    const ReadFlagTable& flags = *ReadMarksOf(again).readFlagTables[0];
    // Lines count from 1: the window's command, then text and click wait
    // by turns, the variable and the global save after the second page. The
    // line after a click wait is taken up while the wait lasts: the fourth
    // page's text was reached, its click wait not.
    for (int32_t line = 1; line <= 10; ++line) EXPECT_EQ(flags.Flag(line), 1) << line;
    EXPECT_EQ(flags.Flag(11), 0);

    // The skip to the next unread page runs through the read pages and
    // stops at the fourth.
    ASSERT_TRUE(RunUntil([&] { return page("一"); }));
    Win().answers = {plat::IDYES};
    Click(845, 725);
    EXPECT_EQ(ReadMarksOf(again).lastClickRead, 1) << "the line after this page was read before";
    ASSERT_TRUE(RunUntil([&] { return page("四"); }));
    EXPECT_NE(again.modes.SkipToUnread(), 1) << "the skip ended at the unread page";
    EXPECT_EQ(TakeBoxes().at(0).text, "次の未読ページ及び選択肢まで進みますか？");
}

TEST_F(SaveGame, TheSkipToUnreadIsRefusedOnAPageNotReadBefore)
{
    Start(Pages());
    MainExecutive& ex = Ex();
    ASSERT_TRUE(RunUntil([&] { return ex.textWindow.state.clickWait == 1; }));
    Win().answers = {plat::IDYES};
    Click(845, 725);
    EXPECT_EQ(ReadMarksOf(ex).lastClickRead, 0);
    Pass();
    Pass();
    EXPECT_EQ(ex.modes.SkipToUnread(), 0);
}

TEST_F(SaveGame, ADamagedGlobalSaveEndsTheStartWithItsMessage)
{
    Start(Pages());
    Ex().WriteGlobalSave();
    Ex().WaitForSaveWrites();
    const std::vector<uint8_t> good = *plat::sys::ReadWholeFile(game.File("gsave00.dat"));
    // Where the check word stands: after the head, the tables, the global
    // values (the game has 10) and the flags.
    size_t at = 64;
    const auto u32 = [&](size_t p) { return static_cast<size_t>(LoadU32LE(good.data() + p)); };
    const size_t tables = u32(at);
    at += 4;
    for (size_t t = 0; t < tables; ++t) at += 4 + u32(at);
    at += 11 * 4;
    const size_t checkWord = at + 4 + (u32(at) + 7) / 8;
    const auto patched = [&](size_t p, uint32_t v) {
        std::vector<uint8_t> b = good;
        StoreU32LE(b.data() + p, v);
        return b;
    };
    const auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<ptrdiff_t>(n)); };
    const std::string unrecognised = "グローバルセーブデータを正しく認識できませんでした。";
    const std::string deleteIt = unrecognised + "\n\"gsave00.dat\"を削除後、再び起動してください";
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string message;
    } cases[] = {
        {"empty", {}, unrecognised},
        {"a head only", std::vector<uint8_t>(64, 0), unrecognised},
        {"cut before the check word", cut(checkWord), unrecognised},
        {"a wrong check word", patched(checkWord, LoadU32LE(good.data() + checkWord) ^ 1), unrecognised},
        {"a huge count of tables", patched(64, 0x7FFFFFFF), unrecognised},
        {"a table longer than the file", patched(68, 0xFFFFFFF0), unrecognised},
        {"cut right after the check word", cut(checkWord + 4), deleteIt},
        {"cut in the stamp", cut(good.size() - 60), deleteIt},
    };
    // The other saves, which no refusal touches.
    const std::vector<uint8_t> slot(3000, 7);
    game.Write("save00.dat", slot);
    game.Write("Qsave00.dat", slot);
    for (const Case& c : cases) {
        game.Write("gsave00.dat", c.bytes);
        std::vector<std::string> log;
        plat::sys::SetLogSink([&](const std::string& line) { log.push_back(line); });
        app = std::make_unique<CPelwyneApp>();
        app->SetGameFolder(game.Path());
        EXPECT_FALSE(app->StartUp()) << c.name;
        plat::sys::SetLogSink({});
        const auto boxes = TakeBoxes();
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        EXPECT_EQ(boxes[0].text, c.message) << c.name;
        EXPECT_EQ(boxes[0].style, plat::MB_ICONEXCLAMATION) << c.name;
        EXPECT_EQ(boxes[0].caption, "Kept") << c.name;
        ASSERT_FALSE(log.empty()) << c.name;
        EXPECT_NE(log.back().find(game.File("gsave00.dat")), std::string::npos) << c.name << ": " << log.back();
        app.reset();
        EXPECT_EQ(plat::sys::ReadWholeFile(game.File("gsave00.dat")), c.bytes) << c.name << ": not overwritten";
        EXPECT_EQ(plat::sys::ReadWholeFile(game.File("save00.dat")), slot) << c.name;
        EXPECT_EQ(plat::sys::ReadWholeFile(game.File("Qsave00.dat")), slot) << c.name;
    }
}
