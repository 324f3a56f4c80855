// Saving and loading through the program's own paths: a script plays to a
// snapshot point, the player saves into a slot, the game goes on, and the
// slot loads the game back as it was; quick save and quick load; damaged
// files and failed writes.

#include "SaveGame.h"

#include <filesystem>
#include <set>

#include "common/ByteReader.h"
#include "graphics/render/ModelObj.h"
#include "graphics/render/TextureData.h"
#include "platform/gfx/fake/FakeDevice.h"
#include "platform/sys/Cp932.h"
#include "platform/sys/Files.h"
#include "platform/sys/Log.h"
#include "platform/sys/fake/FailingFileCalls.h"
#include "support/ExecutiveAccess.h"
#include "support/MovieWriter.h"
#include "support/PictureWriter.h"
#include "support/SaveFileWriter.h"

using executive_access::ClickablesOf;

using executive_access::SaveStateOf;

using executive_access::VariablesOf;

using executive_access::WaitsOf;

using support::A;
using support::N;
using support::ScriptWriter;

namespace {

std::string Sjis(const char* utf8) { return Utf8ToCp932(utf8); }

// Script 1 (called by the start script): the layers, variables, an array,
// music and two pages of text, the second still shown when a selection page
// opens whose button is the snapshot point; then the save screen, changes
// and the load screen.
std::map<int32_t, ScriptWriter> SlotScripts()
{
    // The start script only calls script 1, so at the snapshot the call stack holds one frame that
    // returns to script 0, which the load is later checked to restore.
    ScriptWriter start;
    start.Command(Opcode::CallScript, {N(1)});
    ScriptWriter one;
    // Layers 0 and 1 are set up before the snapshot. After the load, layer 0 must hold a placed
    // picture and layer 1 a clip. The first argument is the layer number, as the later lookups
    // through Layer(0) and Layer(1) show.
    one.Layer({N(0), N(1), N(0), N(2), N(0), N(9999), N(0)});
    one.Layer({N(1), N(1), N(0), N(2), N(0), N(9999), N(0)});
    // Variable 1 is 5 before the snapshot and 100 after it, so only a real load brings back 5.
    one.Command(Opcode::LetVariable, {A(1), N(5)});
    // Element 0 of array 1 goes the same way: 11 before the snapshot, 99 after, 11 again after the
    // load.
    one.Command(Opcode::ArraySet, {N(1), N(0), N(11)});
    // The music started here is expected back after the load as stream 0, with its run and keep
    // flags both 1.
    one.Command(Opcode::PlayStreamFadeIn, {N(0), N(-1)});
    one.Command(Opcode::ShowTextWindow, {N(9999)});
    one.Text(Sjis("あいうえお"));
    // The click wait splits the text into two pages, so the history already holds a page when the
    // second one is still showing at the snapshot.
    one.Command(Opcode::WaitClick);
    one.Text(Sjis("かきくけこ"));
    // Variable 2 is only ever set before the snapshot, so the load must keep its 7.
    one.Command(Opcode::LetVariable, {A(2), N(7)});
    one.Command(Opcode::OpenSelectionWindow, {N(0), A(3), N(9999)});
    // A successful save writes 1 into variable 4. The load must give back 0, because the save
    // screen comes after the snapshot.
    one.Command(Opcode::OpenSaveScreen, {A(4)});
    one.Command(Opcode::LetVariable, {A(1), N(100)});
    one.Command(Opcode::ArraySet, {N(1), N(0), N(99)});
    // Layer 0 is hidden after the save, so the load has to show it again and rebuild its picture.
    one.Layer({N(0), N(0), N(0), N(9999), N(0), N(9999), N(0)});
    // The load screen's result goes to a global variable, which is expected to keep its value
    // through the load that resets everything else.
    one.Command(Opcode::OpenLoadScreen, {A(kFirstGlobal)});
    one.Command(Opcode::LetVariable, {A(6), N(1)});
    return {{0, start}, {1, one}};
}

} // namespace

TEST_F(SaveGame, ASlotGivesBackTheGameAsItWasAtTheSnapshot)
{
    Start(SlotScripts());
    MainExecutive& ex = Ex();
    // Through the two pages of text to the selection page.
    ASSERT_TRUE(RunUntil([&] {
        // Clicks go in only while the text window waits for one. The loop then turns the pages but
        // never clicks the selection page, and it stops as soon as that page is shown.
        if (ex.textWindow.state.clickWait) Click(500, 300);
        return WaitsOf(ex).clickableChoiceShown == 1;
    }));
    // The page text and the history length are kept here to compare against after the load.
    const std::string page = ex.textWindow.state.workingText;
    const size_t historyPages = ex.textWindow.history.pageTexts.size();
    EXPECT_FALSE(page.empty());

    Click(50, 25);  // the page's button: the snapshot point
    // Answering the page takes the snapshot. The script then runs on to the save screen, so the
    // next mode to wait for is the slot list.
    ASSERT_TRUE(RunUntil([&] { return ex.engineMode == kModeSlotList; }));
    EXPECT_FALSE(ex.screens.slotList.IsLoadScreen());
    // Slot 3 maps to save03.dat. The file must equal the in-memory save image byte for byte, so
    // what is written is the snapshot, not the live state.
    DoubleClickSlot(3);
    const auto saved = TakeBoxes();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].text, "セーブしました");
    EXPECT_EQ(saved[0].style, plat::MB_ICONINFORMATION);
    EXPECT_EQ(ex.GetVariable(4), 1) << "the save screen's result";
    const auto file = plat::sys::ReadWholeFile(game.File("save03.dat"));
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, std::vector<uint8_t>(SaveStateOf(ex).saveImage.data, SaveStateOf(ex).saveImage.data + SaveStateOf(ex).saveImage.size));

    // The game goes on and changes; then the load screen.
    ASSERT_TRUE(RunUntil([&] { return ex.engineMode == kModeSlotList; }));
    // This second slot screen is the load screen. Variable 1 and layer 0 still show the changes
    // made after the save.
    EXPECT_TRUE(ex.screens.slotList.IsLoadScreen());
    EXPECT_EQ(ex.GetVariable(1), 100);
    EXPECT_EQ(ex.compositor.Layer(0)->shown, 0);
    DoubleClickSlot(3);
    // A save answers with a message box, but a successful load must not show one.
    EXPECT_TRUE(TakeBoxes().empty()) << "a load says nothing";

    EXPECT_EQ(ex.GetVariable(kFirstGlobal), 1) << "the load screen's result (a global variable)";
    EXPECT_EQ(ex.GetVariable(1), 5);
    EXPECT_EQ(ex.GetVariable(2), 7);
    EXPECT_EQ(ex.GetVariable(3), 1) << "the page's answer came before the snapshot";
    EXPECT_EQ(ex.GetVariable(4), 0) << "the save screen's result came after it";
    EXPECT_EQ((*VariablesOf(ex).arrays[1])[0], 11);
    // The restored call stack has one frame returning to script 0, and the position is back in
    // script 1.
    ASSERT_EQ(PositionOf(ex).callStack.size(), 1u);
    EXPECT_EQ(PositionOf(ex).callStack[0].scriptNumber, 0);
    EXPECT_EQ(PositionOf(ex).scriptNumber, 1);
    // The page is open again, waiting for its button.
    EXPECT_EQ(ex.engineMode, kModeChoice);
    EXPECT_EQ(WaitsOf(ex).clickableChoiceShown, 1);
    // The current page pointer must point at the first restored page object, not at an old page
    // freed by the load.
    EXPECT_EQ(ClickablesOf(ex).currentClickablePage, ClickablesOf(ex).clickablePages[0].get());
    // The layers with their pictures and the clip.
    LayerRecord& picture = *ex.compositor.Layer(0);
    EXPECT_EQ(picture.shown, 1);
    ASSERT_NE(picture.quad, nullptr);
    ASSERT_NE(picture.texture, nullptr);
    EXPECT_EQ(picture.texture->imageInfo.width, 64u);
    const SpritePlacement placed = ex.compositor.FindSpriteByLayer(0);
    EXPECT_EQ(placed.x, 100);
    EXPECT_EQ(placed.y, 50);
    EXPECT_EQ(placed.pictureId, 1);
    // The layer keeps its quad, texture and placement, even though the picture it was built from
    // is no longer in the cache.
    EXPECT_EQ(placed.picture, nullptr) << "the picture it was built from is gone from the cache";
    LayerRecord& clip = *ex.compositor.Layer(1);
    EXPECT_EQ(clip.shown, 1);
    EXPECT_EQ(clip.clipMode, 1);
    EXPECT_FALSE(clip.clip.textures.empty());
    // The message window's page and history.
    EXPECT_EQ(ex.textWindow.state.workingText, page);
    EXPECT_EQ(ex.textWindow.history.pageTexts.size(), historyPages);
    // The music.
    EXPECT_EQ(ex.sound.currentStream, 0);
    {
        StreamChannel& stream = *ex.sound.streams[0];
        // The stream's run and keep fields are read under the channel's own mutex, the same lock
        // any other holder of the channel takes, so the reads do not race with it.
        std::lock_guard<std::mutex> guard(stream.lock);
        EXPECT_EQ(stream.run, 1);
        EXPECT_EQ(stream.keep, 1);
    }
    // After the load the save image is the loaded file, so a save made at once would write the
    // same bytes.
    EXPECT_EQ(std::vector<uint8_t>(SaveStateOf(ex).saveImage.data, SaveStateOf(ex).saveImage.data + SaveStateOf(ex).saveImage.size), *file)
        << "the image is the loaded file";

    // The game goes on from there: the page's button, the save screen.
    Click(50, 25);
    ASSERT_TRUE(RunUntil([&] { return ex.engineMode == kModeSlotList; }));
    EXPECT_FALSE(ex.screens.slotList.IsLoadScreen());
}

TEST_F(SaveGame, AChoiceOnScreenComesBackWithTheLoad)
{
    ScriptWriter start;
    start.Command(Opcode::CallScript, {N(1)});
    ScriptWriter one;
    one.Command(Opcode::ShowTextWindow, {N(9999)});
    one.Text(Sjis("どちらへ"));
    // A kind 1 choice with two items whose values are 1 and 2. The picked value is stored into
    // variable 5.
    one.Command(Opcode::OpenChoiceKind1);
    one.Command(Opcode::SetChoiceParam, {N(1)});
    one.Text(Sjis("北"));
    one.Command(Opcode::SetChoiceParam, {N(2)});
    one.Text(Sjis("南"));
    one.Command(Opcode::WaitChoiceToVariable, {A(5), N(-1)});
    // Variable 7 is set only after the choice is answered, so it tells whether the game got past
    // the choice.
    one.Command(Opcode::LetVariable, {A(7), N(1)});
    one.Command(Opcode::OpenLoadScreen, {A(kFirstGlobal)});
    // The window's save button enters script 5 over the choice.
    ScriptWriter menu;
    menu.Command(Opcode::OpenSaveScreen, {A(4)});
    // Returning from the menu script puts the game back at the open choice.
    menu.Command(Opcode::ReturnFromMenuScript);
    Start({{0, start}, {1, one}, {5, menu}});
    MainExecutive& ex = Ex();
    ASSERT_TRUE(RunUntil([&] { return WaitsOf(ex).choiceOpen == 1 && ex.engineMode == kModeChoice; }));
    Pass();
    // This click hits the window's save button, which enters script 5 while the choice is still
    // open.
    Click(950, 725);
    ASSERT_TRUE(RunUntil([&] { return ex.engineMode == kModeSlotList; }));
    // The preview stored in the save image is built from the open choice's items rather than from
    // page text.
    const auto view = ParseSaveImage(SaveStateOf(ex).saveImage.data, static_cast<size_t>(SaveStateOf(ex).saveImage.size));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->preview, Sjis("《選択肢》「北」「南」") + "\xFE\xFE") << "the open choices are the preview";
    // Saving into slot 2 shows one message box, and the choice is open again afterwards.
    DoubleClickSlot(2);
    EXPECT_EQ(TakeBoxes().size(), 1u);
    ASSERT_TRUE(RunUntil([&] { return WaitsOf(ex).choiceOpen == 1 && ex.engineMode == kModeChoice; }));

    // Key '1' picks the first item, so variable 5 becomes 1 and the script runs on past variable 7
    // to the load screen.
    Win().PostMessage(plat::WM_KEYDOWN, '1', 0);
    ASSERT_TRUE(RunUntil([&] { return ex.engineMode == kModeSlotList; }));
    EXPECT_EQ(ex.GetVariable(5), 1);
    EXPECT_EQ(ex.GetVariable(7), 1);
    // Loading slot 2 reopens the choice. Variable 5 returns to 0 because the choice had not been
    // answered at the save.
    DoubleClickSlot(2);
    EXPECT_EQ(WaitsOf(ex).choiceOpen, 1);
    EXPECT_EQ(ex.engineMode, kModeChoice);
    EXPECT_EQ(ex.GetVariable(5), 0);
    EXPECT_EQ(ex.textWindow.choiceWindow.items.size(), 2u);
    EXPECT_EQ(ex.textWindow.choiceHitRegion.rectangles.size(), 2u) << "the items are drawn again";
    // Picking the first item again must store its value and let the script go on once more.
    Win().PostMessage(plat::WM_KEYDOWN, '1', 0);
    ASSERT_TRUE(RunUntil([&] { return ex.GetVariable(7) == 1; }));
    EXPECT_EQ(ex.GetVariable(5), 1) << "the first item's value";
}

TEST_F(SaveGame, QuickSaveWritesTheRingAndQuickLoadAsksForTheNewest)
{
    ScriptWriter start;
    // No quick save file exists yet, so this load only reports that and the script goes on.
    start.Command(Opcode::QuickLoad);                                   // nothing to load yet
    start.Command(Opcode::LetVariable, {A(1), N(5)});
    start.Command(Opcode::OpenSelectionWindow, {N(0), A(3), N(9999)});  // the snapshot point
    // Two quick saves in a row are expected to produce Qsave00.dat and then Qsave01.dat.
    start.Command(Opcode::QuickSave);
    start.Command(Opcode::QuickSave);
    start.Command(Opcode::LetVariable, {A(1), N(6)});
    // Each quick load asks for confirmation. The answers queued below are used in order, so the
    // first load is declined and the second is accepted.
    start.Command(Opcode::QuickLoad);                                   // answered No
    start.Command(Opcode::QuickLoad);                                   // answered Yes
    // Variable 9 is set only if the accepted load did not take the game back, which the wait
    // condition below uses to stop either way.
    start.Command(Opcode::LetVariable, {A(9), N(1)});
    Start({{0, start}});
    MainExecutive& ex = Ex();
    ASSERT_TRUE(RunUntil([&] { return WaitsOf(ex).clickableChoiceShown == 1; }));
    auto boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "クイックセーブデータが見つかりません");
    EXPECT_EQ(boxes[0].caption, "Kept （クイックロード）");
    // The queued answers are used by the two confirmation boxes in the order they appear.
    Win().answers = {plat::IDNO, plat::IDYES};
    Click(50, 25);
    ASSERT_TRUE(RunUntil([&] { return ex.GetVariable(9) == 1 || WaitsOf(ex).clickableChoiceShown == 1; }));
    EXPECT_TRUE(plat::sys::FileExists(game.File("Qsave00.dat")));
    EXPECT_TRUE(plat::sys::FileExists(game.File("Qsave01.dat"))) << "each quick save takes the next free slot";
    boxes = TakeBoxes();
    // The two boxes are the two confirmations; the successful quick saves showed none.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "ロードしますか？");
    EXPECT_EQ(boxes[0].style, plat::MB_YESNO | plat::MB_ICONQUESTION);
    // Loaded: the game stands at the page again, as at the snapshot.
    EXPECT_EQ(WaitsOf(ex).clickableChoiceShown, 1);
    EXPECT_EQ(ex.GetVariable(1), 5);
    // Variable 9 is still 0: the accepted load returned the game to the page before the command
    // that sets it.
    EXPECT_EQ(ex.GetVariable(9), 0);
}

TEST_F(SaveGame, ASaveThatCannotBeWrittenKeepsTheOldFileAndTheScreenOpen)
{
    ScriptWriter start;
    // The save screen opens before any snapshot exists, so there is no save image and the save has
    // to fail.
    start.Command(Opcode::OpenSaveScreen, {A(4)});  // before any snapshot point
    start.Command(Opcode::OpenSelectionWindow, {N(0), A(3), N(9999)});
    start.Command(Opcode::OpenSaveScreen, {A(4)});
    Start({{0, start}});
    MainExecutive& ex = Ex();
    // An existing slot file is put in place first, to show that a failed save leaves it untouched.
    const std::vector<uint8_t> old = support::SaveFileBytes({});
    game.Write("save01.dat", old);
    ASSERT_TRUE(RunUntil([&] { return ex.engineMode == kModeSlotList; }));
    DoubleClickSlot(1);
    auto boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "セーブ失敗しました\nファイルに書き込めません") << "no snapshot yet: nothing to save";
    EXPECT_EQ(boxes[0].style, plat::MB_ICONSTOP);
    EXPECT_EQ(plat::sys::ReadWholeFile(game.File("save01.dat")), old);
    EXPECT_EQ(ex.engineMode, kModeSlotList) << "the screen stays open";
    // A right click leaves the save screen, and the script runs on to the selection page.
    Win().PostMessage(plat::WM_RBUTTONUP, 0, 0);
    ASSERT_TRUE(RunUntil([&] { return WaitsOf(ex).clickableChoiceShown == 1; }));
    Click(50, 25);
    ASSERT_TRUE(RunUntil([&] { return ex.engineMode == kModeSlotList; }));
    {
        // Within this scope the rename call fails with EIO, so the save fails at the step that
        // would put the new file in place. The scope ends before the retry below.
        plat::sys::FailingFileCalls failing(plat::sys::FailingFileCalls::Call::Rename, 1, EIO);
        DoubleClickSlot(1);
    }
    boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "セーブ失敗しました\nファイルに書き込めません");
    EXPECT_EQ(plat::sys::ReadWholeFile(game.File("save01.dat")), old) << "byte for byte";
    // A failed save leaves the result variable at 0 and keeps the slot screen open for another
    // try.
    EXPECT_EQ(ex.GetVariable(4), 0) << "the result variable is left alone";
    EXPECT_EQ(ex.engineMode, kModeSlotList);
    // The same slot, now saved without an injected failure, succeeds and writes 1.
    DoubleClickSlot(1);
    EXPECT_EQ(TakeBoxes().at(0).text, "セーブしました");
    EXPECT_EQ(ex.GetVariable(4), 1);
}

TEST_F(SaveGame, ASaveInPlaceWhoseFolderCannotBeFlushedIsASaveAndSaysSoOnce)
{
    ScriptWriter start;
    start.Command(Opcode::OpenSelectionWindow, {N(0), A(3), N(9999)});  // the snapshot point
    start.Command(Opcode::OpenSaveScreen, {A(4)});
    Start({{0, start}});
    MainExecutive& ex = Ex();
    ASSERT_TRUE(RunUntil([&] { return WaitsOf(ex).clickableChoiceShown == 1; }));
    Click(50, 25);
    ASSERT_TRUE(RunUntil([&] { return ex.engineMode == kModeSlotList; }));
    std::vector<std::string> log;
    // Log lines are collected so the test can check that one line names the game folder.
    plat::sys::SetLogSink([&](const std::string& line) { log.push_back(line); });
    {
        // Only the folder sync fails. The new file is already in place, so the save counts as
        // done: one success box and one log line.
        plat::sys::FailingFileCalls failing(plat::sys::FailingFileCalls::Call::SyncFolder, 1, EIO);
        DoubleClickSlot(1);
    }
    // The sink is cleared so that later log calls no longer write through a reference to this
    // test's local vector.
    plat::sys::SetLogSink({});
    const auto boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "セーブしました") << "the new file is in place";
    EXPECT_EQ(ex.GetVariable(4), 1);
    EXPECT_EQ(plat::sys::ReadWholeFile(game.File("save01.dat")),
              std::vector<uint8_t>(SaveStateOf(ex).saveImage.data,
                                   SaveStateOf(ex).saveImage.data + SaveStateOf(ex).saveImage.size));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(game.Path()), std::string::npos) << log[0];
}

TEST_F(SaveGame, AQuickSaveThatFailsSaysSoAsASlotSaveDoesAndAGlobalSaveLogsWhy)
{
    ScriptWriter start;
    // A quick save before any snapshot fails with the same box a slot save shows, and it creates
    // no file.
    start.Command(Opcode::QuickSave);                                   // before any snapshot point
    start.Command(Opcode::OpenSelectionWindow, {N(0), A(3), N(9999)});  // the snapshot point
    Start({{0, start}});
    MainExecutive& ex = Ex();
    ASSERT_TRUE(RunUntil([&] { return WaitsOf(ex).clickableChoiceShown == 1; }));
    auto boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u) << "nothing to save yet";
    EXPECT_EQ(boxes[0].text, "セーブ失敗しました\nファイルに書き込めません");
    EXPECT_FALSE(plat::sys::FileExists(game.File("Qsave00.dat")));
    Click(50, 25);
    // A non-empty save image means the snapshot has been taken.
    ASSERT_TRUE(RunUntil([&] { return SaveStateOf(ex).saveImage.size > 0; }));
    // Every quick slot taken: the ring overwrites the oldest, slot 00.
    const std::vector<uint8_t> oldQuick = support::SaveFileBytes({});
    // Fifty filled quick slots leave no free one, so a quick save has to overwrite the oldest,
    // Qsave00.dat.
    for (int n = 0; n < 50; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "Qsave%02d.dat", n);
        game.Write(name, oldQuick);
    }
    // The write is waited for so that gsave00.dat exists and can be read as the reference bytes.
    ex.WriteGlobalSave();
    ex.WaitForSaveWrites();
    const auto oldGlobal = plat::sys::ReadWholeFile(game.File("gsave00.dat"));
    ASSERT_TRUE(oldGlobal);
    // Changing a global variable makes any global save that got through differ from the reference
    // file.
    ex.SetVariable(kFirstGlobal, 77);

    std::vector<std::string> log;
    plat::sys::SetLogSink([&](const std::string& line) { log.push_back(line); });
    // Each of the three failures is injected into one quick save and one global save. That gives 3
    // × 2 = 6 log lines, alternating quick then global.
    for (auto call : {plat::sys::FailingFileCalls::Call::ShortWrite, plat::sys::FailingFileCalls::Call::Sync,
                      plat::sys::FailingFileCalls::Call::Rename}) {
        {
            plat::sys::FailingFileCalls failing(call);
            // Each save is waited for inside the scope, so the injected failure is still active
            // when the write reaches the failing call.
            ex.QuickSave();
            ex.WaitForSaveWrites();
        }
        Pass();
        {
            plat::sys::FailingFileCalls failing(call);
            ex.WriteGlobalSave();
            ex.WaitForSaveWrites();
        }
        Pass();
    }
    plat::sys::SetLogSink({});
    EXPECT_EQ(plat::sys::ReadWholeFile(game.File("Qsave00.dat")), oldQuick) << "byte for byte";
    EXPECT_EQ(plat::sys::ReadWholeFile(game.File("gsave00.dat")), oldGlobal) << "byte for byte";
    // Even indexes come from quick saves and odd ones from global saves, because each loop pass
    // runs the quick save first.
    ASSERT_EQ(log.size(), 6u);
    for (size_t i = 0; i < log.size(); ++i)
        EXPECT_EQ(log[i].rfind(i % 2 == 0 ? "quick save: " : "global save: ", 0), 0u) << log[i];
    boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 3u) << "each failed quick save; the global save asks nothing of the player";
    for (const auto& box : boxes) {
        EXPECT_EQ(box.text, "セーブ失敗しました\nファイルに書き込めません");
        EXPECT_EQ(box.style, plat::MB_ICONSTOP);
        EXPECT_EQ(box.caption, "Kept");
    }
    // No temporary file may be left in the game folder by any failed write.
    for (const auto& entry : std::filesystem::directory_iterator(game.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << "left behind: " << entry.path();

    // A quick save that succeeds says nothing.
    ex.QuickSave();
    ex.WaitForSaveWrites();
    Pass();
    EXPECT_TRUE(TakeBoxes().empty());
    // The successful quick save replaced Qsave00.dat, the oldest slot of the full ring.
    EXPECT_NE(plat::sys::ReadWholeFile(game.File("Qsave00.dat")), oldQuick);
}

namespace {

// Where the count of call frames stands in a save file: inside the
// executive's record, after the date, the two lines and the decode 
size_t CallFrameCountAt(const std::vector<uint8_t>& file)
{
    // The offset starts at the first record and skips one 4-byte word. Each text field after it is
    // a 4-byte length followed by that many bytes.
    size_t at = support::SaveRecordOffsets(file)[0] + 4;
    const auto u32 = [&](size_t p) { return static_cast<size_t>(LoadU32LE(file.data() + p)); };
    // Skipping a field costs 4 plus its length; a 10-byte date moves the offset on by 14.
    at += 4 + u32(at);      // the date
    at += 4;                // the current line's key
    at += 4 + u32(at);      // the current line
    at += 4 + u32(at);      // the pending line
    return at + 4;          // past the decode position
}

} // namespace

TEST_F(SaveGame, DamagedSlotFilesAreRefusedAndNothingOfThemIsApplied)
{
    ScriptWriter start;
    start.Layer({N(0), N(1), N(0), N(2), N(0), N(9999), N(0)});
    start.Command(Opcode::OpenSelectionWindow, {N(0), A(3), N(9999)});  // the snapshot point
    start.Command(Opcode::LetVariable, {A(1), N(42)});
    start.Command(Opcode::OpenLoadScreen, {A(kFirstGlobal)});
    // After a failed load the right click leaves the screen, and this jump brings the script back
    // to the load screen for the next case.
    start.Command(Opcode::JumpToLine, {N(3)});                          // back to the load screen
    Start({{0, start}});
    MainExecutive& ex = Ex();
    ASSERT_TRUE(RunUntil([&] { return WaitsOf(ex).clickableChoiceShown == 1; }));
    Click(50, 25);
    ASSERT_TRUE(RunUntil([&] { return ex.engineMode == kModeSlotList; }));
    // The good image holds variable 1 at 0, because it is taken at the page, before 42 is written.
    const std::vector<uint8_t> good(SaveStateOf(ex).saveImage.data, SaveStateOf(ex).saveImage.data + SaveStateOf(ex).saveImage.size);
    const std::vector<size_t> records = support::SaveRecordOffsets(good);
    ASSERT_EQ(records.size(), 9u);

    // Each call copies the good bytes and replaces one little-endian 32-bit word at the given
    // offset.
    const auto patched = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> b = good;
        StoreU32LE(b.data() + at, v);
        return b;
    };
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
        // Whether the slot scan finds its head whole (the rest is checked when
        // it is loaded).
        bool headWhole;
    };
    std::vector<Case> cases;
    // Cutting the file just before each of the nine records gives nine truncation cases.
    for (size_t r = 0; r < records.size(); ++r)
        cases.push_back({"cut before record " + std::to_string(r + 1),
                         std::vector<uint8_t>(good.begin(), good.begin() + static_cast<ptrdiff_t>(records[r])), false});
    cases.push_back({"cut in the last record", std::vector<uint8_t>(good.begin(), good.end() - 1), false});
    // The length word of the last record is made larger than the whole file.
    cases.push_back({"a record longer than the file", patched(records[8], 0x7FFFFFFF), false});
    cases.push_back({"a thumbnail longer than the file", patched(4, 0xFFFFFFF0), false});
    cases.push_back({"another version", patched(0, 77), false});
    // These two cases leave the slot's head intact, so the damage is found only when the rest of
    // the file is read during the load.
    cases.push_back({"a huge count of call frames", patched(CallFrameCountAt(good), 0x7FFFFFFF), true});
    cases.push_back({"a huge count of placements", patched(records[8] + 4, 0x7FFFFFFF), true});

    for (const Case& c : cases) {
        ASSERT_TRUE(RunUntil([&] { return ex.engineMode == kModeSlotList && ex.screens.slotList.IsLoadScreen(); })) << c.name;
        // The slot was whole when the screen listed it; the file changed
        // since, and the load finds it damaged.
        game.Write("save05.dat", good);
        ex.ScanSaveSlots();
        game.Write("save05.dat", c.bytes);
        DoubleClickSlot(5);
        const auto boxes = TakeBoxes();
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        EXPECT_EQ(boxes[0].text, "ロード失敗しました\nファイルを開けません") << c.name;
        EXPECT_EQ(boxes[0].style, plat::MB_ICONSTOP) << c.name;
        EXPECT_EQ(ex.engineMode, kModeSlotList) << c.name << ": the screen stays open";
        EXPECT_EQ(ex.GetVariable(1), 42) << c.name;
        // A refused load must not write the load screen's result, the global variable.
        EXPECT_EQ(ex.GetVariable(kFirstGlobal), 0) << c.name;
        EXPECT_EQ(WaitsOf(ex).clickableChoiceShown, 0) << c.name;
        // The in-memory save image is also untouched by the refused file.
        EXPECT_EQ(std::vector<uint8_t>(SaveStateOf(ex).saveImage.data, SaveStateOf(ex).saveImage.data + SaveStateOf(ex).saveImage.size), good) << c.name;
        // Listed again, a damaged head cannot even be picked.
        ex.ScanSaveSlots();
        // After a new scan, a damaged head marks the slot unusable, while a whole head keeps it
        // usable.
        EXPECT_EQ(ex.screens.slotList.Page(0).Entry(5)->state, c.headWhole ? kSlotUsable : kSlotUnusable) << c.name;
        if (!c.headWhole) {
            // Double-clicking an unusable slot does nothing, so no box appears.
            DoubleClickSlot(5);
            EXPECT_TRUE(TakeBoxes().empty()) << c.name;
        }
        // The right click leaves the load screen; the jump in the script then reopens it for the
        // next case.
        Win().PostMessage(plat::WM_RBUTTONUP, 0, 0);
        Pass();
    }
    // The good file loads.
    ASSERT_TRUE(RunUntil([&] { return ex.engineMode == kModeSlotList && ex.screens.slotList.IsLoadScreen(); }));
    game.Write("save05.dat", good);
    Win().PostMessage(plat::WM_TIMER, 1, 0);
    Pass();
    ex.ScanSaveSlots();
    DoubleClickSlot(5);
    // The good file loads: variable 1 returns to 0, and the page is waiting again.
    EXPECT_EQ(ex.GetVariable(1), 0);
    EXPECT_EQ(WaitsOf(ex).clickableChoiceShown, 1);
}

TEST_F(SaveGame, ALoadedGameShowsThePageItWasSavedAt)
{
    ScriptWriter start;
    start.Command(Opcode::ShowTextWindow, {N(0)});
    start.Text(Sjis("あ"));
    start.Command(Opcode::WaitClick);
    start.Text(Sjis("いろはにほへと"));
    start.Command(Opcode::WaitClick);
    start.Command(Opcode::OpenLoadScreen, {A(kFirstGlobal)});
    ScriptWriter menu;  // the window's save button
    menu.Command(Opcode::OpenSaveScreen, {A(4)});
    menu.Command(Opcode::ReturnFromMenuScript);
    Start({{0, start}, {5, menu}});
    MainExecutive& ex = Ex();
    // Builds a character as the working text holds it, going by this lambda: its first byte, then
    // '0', then its second byte.
    const auto showing = [&](const char* text) {
        const std::string c = Sjis(text);
        const std::string cell{c[0], '0', c[1]};
        return ex.textWindow.state.workingText.find(cell) != std::string::npos;
    };
    ASSERT_TRUE(RunUntil([&] { return ex.textWindow.state.clickWait == 1 && showing("あ"); }));
    ASSERT_NE(ex.textWindow.waitIcon, nullptr);
    // The wait icon's place at the end of the first page, to compare against after the load.
    const int32_t iconX = ex.textWindow.waitIcon->x, iconY = ex.textWindow.waitIcon->y;
    // The window's button enters script 5, which opens the save screen while the first page waits.
    Click(950, 725);
    ASSERT_TRUE(RunUntil([&] { return ex.engineMode == kModeSlotList; }));
    DoubleClickSlot(0);
    ASSERT_EQ(TakeBoxes().size(), 1u);
    // Five frames pass without input. The release that ended the double click must not have turned
    // the page.
    for (int i = 0; i < 5; ++i) Pass();
    EXPECT_TRUE(showing("あ")) << "the release that ends the double click does not turn the page";
    Click(500, 300);
    ASSERT_TRUE(RunUntil([&] { return ex.textWindow.state.clickWait == 1 && showing("い"); }));
    // On the longer second page the wait icon has moved.
    ASSERT_NE(ex.textWindow.waitIcon->x, iconX);
    Click(500, 300);
    ASSERT_TRUE(RunUntil([&] { return ex.engineMode == kModeSlotList; }));
    // Loading slot 0 at the end of the second page must bring back the first page, in play mode
    // and waiting for a click.
    DoubleClickSlot(0);
    for (int i = 0; i < 5; ++i) Pass();
    EXPECT_EQ(ex.engineMode, kModePlay);
    EXPECT_TRUE(showing("あ")) << "loaded at the page it was saved at";
    EXPECT_EQ(ex.textWindow.state.clickWait, 1);
    // The icon left the longer page's end; it waits after the loaded page's
    // last character again.
    EXPECT_EQ(ex.textWindow.waitIcon->x, iconX);
    EXPECT_EQ(ex.textWindow.waitIcon->y, iconY);
}

TEST_F(SaveGame, PicturesInTheCacheComeBackAtTheirPlaceWithTheirCounts)
{
    ScriptWriter start;
    start.Command(Opcode::OpenSelectionWindow, {N(0), A(3), N(9999)});  // the snapshot point
    start.Command(Opcode::OpenLoadScreen, {A(kFirstGlobal)});
    Start({{0, start}});
    MainExecutive& ex = Ex();
    ASSERT_TRUE(RunUntil([&] { return WaitsOf(ex).clickableChoiceShown == 1; }));
    // Pictures the game holds in the cache, as the picture commands leave them.
    ASSERT_TRUE(ex.archive.LoadPicture(2, 5, 6));
    ASSERT_TRUE(ex.archive.LoadPicture(2, 5, 6));
    ASSERT_TRUE(ex.archive.LoadPicture(3, -7, 8));
    Click(50, 25);
    ASSERT_TRUE(RunUntil([&] { return ex.engineMode == kModeSlotList; }));
    // After the snapshot, pictures 2 and 3 are released and picture 4 is loaded. The load must
    // undo all three changes.
    ex.archive.ReleasePicture(2);
    ex.archive.ReleasePicture(3);
    ASSERT_TRUE(ex.archive.LoadPicture(4, 0, 0));
    // The current image is written straight into slot 0, and a scan lists it so it can be loaded.
    game.Write("save00.dat", std::vector<uint8_t>(SaveStateOf(ex).saveImage.data, SaveStateOf(ex).saveImage.data + SaveStateOf(ex).saveImage.size));
    ex.ScanSaveSlots();
    DoubleClickSlot(0);
    ASSERT_EQ(WaitsOf(ex).clickableChoiceShown, 1) << "loaded";
    const CPicture* two = ex.archive.GetPicture(2);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->x, 5);
    EXPECT_EQ(two->y, 6);
    EXPECT_EQ(two->referenceCount, 2);
    const CPicture* three = ex.archive.GetPicture(3);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->x, -7);
    EXPECT_EQ(three->referenceCount, 1);
    EXPECT_EQ(ex.archive.GetPicture(4), nullptr) << "a picture loaded after the snapshot is gone";
}

TEST_F(SaveGame, AMovieOnALayerPlaysAgainAfterTheLoad)
{
    ScriptWriter start;
    start.Layer({N(2), N(1), N(0), N(1), N(0), N(9999), N(0)});         // the movie's layer
    start.Command(Opcode::BaseLayerTransition, {N(3)});                 // fading in
    start.Command(Opcode::OpenSelectionWindow, {N(0), A(3), N(9999)});  // the snapshot point
    start.Command(Opcode::OpenLoadScreen, {A(kFirstGlobal)});
    // This callback adds the movie's layout entry and an encoded movie to the test archive before
    // the game starts.
    Start({{0, start}}, [](support::ArchiveFolder& g) {
        g.Add('f', support::LayoutEntry({.movies = {0}, .keys = {{300, 60, 8, 0}}}));
        g.AddMovie(support::EncodeMovie({}));
    });
    MainExecutive& ex = Ex();
    ASSERT_TRUE(RunUntil([&] { return WaitsOf(ex).clickableChoiceShown == 1; }));
    LayerRecord& layer = *ex.compositor.Layer(2);
    ASSERT_NE(layer.quad, nullptr) << "the movie shows";
    Click(50, 25);
    ASSERT_TRUE(RunUntil([&] { return ex.engineMode == kModeSlotList; }));
    game.Write("save00.dat", std::vector<uint8_t>(SaveStateOf(ex).saveImage.data, SaveStateOf(ex).saveImage.data + SaveStateOf(ex).saveImage.size));
    ex.ScanSaveSlots();
    DoubleClickSlot(0);
    ASSERT_EQ(WaitsOf(ex).clickableChoiceShown, 1) << "loaded";
    EXPECT_EQ(layer.shown, 1);
    ASSERT_NE(layer.quad, nullptr);
    EXPECT_NE(layer.texture, nullptr) << "the quad shows the movie's pictures";
    const auto movie = ex.archive.GetMovie(0);
    ASSERT_NE(movie, nullptr);
    EXPECT_NE(movie->Player(), nullptr) << "the movie plays";
    ASSERT_FALSE(layer.quad->instances.empty());
    // After the load, the quad's first instance is drawn at full alpha.
    EXPECT_EQ(layer.quad->instances[0]->alpha, 1.f);
    bool inScene = false;
    // The quad counts as drawn only if some layer of the scene's world quad set holds it.
    for (const DrawLayer* l : ex.scene->layerSets[kWorldQuadSet])
        for (const PolyObj* o : l->objects) inScene = inScene || o == layer.quad.get();
    EXPECT_TRUE(inScene) << "the quad is drawn";
}

TEST_F(SaveGame, ALayersClipIsDrawnAndPlaysOnAfterALoad)
{
    ScriptWriter start;
    start.Layer({N(1), N(1), N(0), N(2), N(0), N(9999), N(0)});  // the clip's layer
    start.Command(Opcode::ShowTextWindow, {N(0)});
    start.Text(Sjis("あ"));
    start.Command(Opcode::WaitClick);
    ScriptWriter menu;  // the window's first button: the load screen
    menu.Command(Opcode::OpenLoadScreen, {A(4)});
    menu.Command(Opcode::ReturnFromMenuScript);
    Start({{0, start}, {5, menu}});
    MainExecutive& ex = Ex();
    ASSERT_TRUE(RunUntil([&] { return ex.textWindow.state.clickWait == 1; }));
    const LayerRecord& layer = *ex.compositor.Layer(1);
    // The clip's quad is drawn and shows each picture the clip steps to.
    const auto plays = [&] {
        std::set<const TextureData*> shown;
        for (int i = 0; i < 40; ++i) {
            Pass();
            const ModelObj* q = layer.clip.quad.get();
            if (!q || q->textures.empty()) return false;
            shown.insert(q->textures[0]);
        }
        bool drawn = false;
        for (const DrawLayer* l : ex.scene->layerSets[kWorldQuadSet])
            for (const PolyObj* o : l->objects) drawn = drawn || o == layer.clip.quad.get();
        return drawn && shown.count(layer.clip.TextureOf(2)) == 1 && shown.count(layer.clip.TextureOf(3)) == 1;
    };
    ASSERT_TRUE(plays());
    // The window's button enters script 5, which opens the load screen here.
    Click(950, 725);
    ASSERT_TRUE(RunUntil([&] { return ex.engineMode == kModeSlotList; }));
    // The current image is written into slot 0 and listed, then loaded from the open load screen.
    game.Write("save00.dat", std::vector<uint8_t>(SaveStateOf(ex).saveImage.data, SaveStateOf(ex).saveImage.data + SaveStateOf(ex).saveImage.size));
    ex.ScanSaveSlots();
    DoubleClickSlot(0);
    ASSERT_EQ(ex.engineMode, kModePlay) << "loaded";
    EXPECT_TRUE(plays()) << "the clip goes on after the load";
}

TEST_F(SaveGame, TheLoadScreenOpenedAndLeftFourTimesKeepsNothingOfIt)
{
    ScriptWriter start;
    start.Command(Opcode::ShowTextWindow, {N(9999)});
    start.Text(Sjis("あいうえお"));
    start.Command(Opcode::WaitClick);
    // Four load screens open one after another, and each one is left with a right click.
    for (int i = 0; i < 4; ++i) start.Command(Opcode::OpenLoadScreen, {A(kFirstGlobal)});
    start.Text(Sjis("かきくけこ"));
    start.Command(Opcode::WaitClick);
    Start({{0, start}});
    MainExecutive& ex = Ex();
    // A save in every slot of both pages, each with its thumbnail.
    const std::vector<uint8_t> save = support::SaveFileBytes({});
    for (int32_t page = 0; page < 2; ++page)
        for (int32_t slot = 0; slot < kSlotsPerPage; ++slot)
            game.Write(std::filesystem::path(SlotFileName("", page, slot)).filename().string(), save);
    ASSERT_TRUE(RunUntil([&] { return ex.textWindow.state.clickWait == 1; }));
    auto& device = *static_cast<gfx::FakeDevice*>(ex.scene->Device());
    // The baselines of live textures and cached pictures, taken before any load screen opens.
    const size_t textures = device.LiveTextures();
    const int32_t pictures = ex.archive.PictureCacheCount();
    const auto thumbnailsHeld = [&] {
        size_t bytes = 0;
        for (int32_t page = 0; page < 2; ++page)
            for (int32_t slot = 0; slot < kSlotsPerPage; ++slot)
                bytes += ex.screens.slotList.Page(page).Thumbnail(slot).capacity();
        return bytes;
    };

    Click(500, 300);
    std::vector<size_t> open;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(RunUntil([&] { return ex.engineMode == kModeSlotList && ex.screens.slotList.Built(); })) << i;
        Pass();
        Pass();
        // Entry 49 of page 1 is usable, so the scan reached the last slot listed.
        ASSERT_EQ(ex.screens.slotList.Page(1).Entry(49)->state, kSlotUsable);
        EXPECT_EQ(thumbnailsHeld(), 100u * 57600u) << "while open, the thumbnails as stored";
        open.push_back(device.LiveTextures());
        EXPECT_LE(open.back() - textures, 12u + 9u) << "the entries in view and the screen's pictures";
        Win().PostMessage(plat::WM_RBUTTONUP, 0, 0);
        Pass();
    }
    ASSERT_TRUE(RunUntil([&] { return ex.engineMode != kModeSlotList && ex.textWindow.state.clickWait == 1; }));
    // Every opening holds the same number of live textures as the first one.
    EXPECT_EQ(open, std::vector<size_t>(4, open[0])) << "no opening holds more than the first";
    // After the fourth screen closes, textures, cached pictures and thumbnail memory are all back
    // to their baselines.
    EXPECT_EQ(device.LiveTextures(), textures);
    EXPECT_EQ(ex.archive.PictureCacheCount(), pictures);
    EXPECT_EQ(thumbnailsHeld(), 0u);

    // A quick save lists the slots too; their thumbnails are not kept.
    ex.QuickSave();
    ex.WaitForSaveWrites();
    // Any boxes left by the quick save are cleared; only the thumbnail memory is checked.
    TakeBoxes();
    EXPECT_EQ(thumbnailsHeld(), 0u);
}
