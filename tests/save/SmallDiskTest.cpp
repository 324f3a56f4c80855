// Saves on a real file system that fills up or cannot be written: the game
// folder on a small file system of its own, mounted for these tests alone
// by run-on-small-disk.sh (the temporary folder points there). Without it
// they are skipped.

#include "SaveGame.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/sys/Files.h"
#include "platform/sys/Log.h"

using executive_access::SaveStateOf;
using executive_access::WaitsOf;
using support::A;
using support::N;
using support::ScriptWriter;

namespace {

constexpr char kSaveFailed[] = "セーブ失敗しました\nファイルに書き込めません";

const char* SmallDisk() { return std::getenv("OSTREVANE_SMALL_DISK"); }

// Script 0: the selection page (its button the snapshot point), then the
// save screen, again and again.
std::map<int32_t, ScriptWriter> SaveScreenAgainAndAgain()
{
    ScriptWriter start;
    start.Command(Opcode::OpenSelectionWindow, {N(0), A(3), N(9999)});
    start.Command(Opcode::OpenSaveScreen, {A(4)});
    start.Command(Opcode::JumpToLine, {N(1)});
    return {{0, start}};
}

// Fills the file system of `folder` up to its last byte; the file's path.
std::string FillUp(const std::string& folder)
{
    const std::string path = folder + "/filler";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return path;
    const std::vector<char> block(4096, 'f');
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
    }
    // The last partial block, a byte at a time.
    while (std::fputc('f', f) != EOF && std::fflush(f) == 0) {
    }
    std::fclose(f);
    return path;
}

class SmallDiskSaves : public SaveGame {
protected:
    void SetUp() override
    {
        if (!SmallDisk()) GTEST_SKIP() << "needs the small file system of run-on-small-disk.sh";
        SaveGame::SetUp();
    }
};

} // namespace

TEST_F(SmallDiskSaves, AFullDiskFailsTheSaveWithItsMessageAndTheNextSaveAfterSpaceIsFreedSucceeds)
{
    Start(SaveScreenAgainAndAgain());
    MainExecutive& ex = Ex();
    ASSERT_TRUE(RunUntil([&] { return WaitsOf(ex).clickableChoiceShown == 1; }));
    Click(50, 25);
    ASSERT_TRUE(RunUntil([&] { return ex.engineMode == kModeSlotList; }));
    DoubleClickSlot(1);
    ASSERT_EQ(TakeBoxes().at(0).text, "セーブしました");
    ex.WriteGlobalSave();
    ex.WaitForSaveWrites();
    ASSERT_TRUE(RunUntil([&] { return ex.engineMode == kModeSlotList; }));
    const auto oldSlot = plat::sys::ReadWholeFile(game.File("save01.dat"));
    const auto oldGlobal = plat::sys::ReadWholeFile(game.File("gsave00.dat"));
    ASSERT_TRUE(oldSlot && oldGlobal);

    const std::string filler = FillUp(game.Path());
    ex.SetVariable(1, 99);
    std::vector<std::string> log;
    plat::sys::SetLogSink([&](const std::string& line) { log.push_back(line); });
    DoubleClickSlot(1);
    auto boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kSaveFailed);
    EXPECT_EQ(ex.engineMode, kModeSlotList) << "the screen stays open";
    ex.QuickSave();
    ex.WaitForSaveWrites();
    Pass();
    boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kSaveFailed) << "the quick save too";
    ex.WriteGlobalSave();
    ex.WaitForSaveWrites();
    Pass();
    plat::sys::SetLogSink({});
    EXPECT_TRUE(TakeBoxes().empty());
    ASSERT_EQ(log.size(), 3u);
    for (const std::string& line : log) EXPECT_NE(line.find(std::strerror(ENOSPC)), std::string::npos) << line;
    EXPECT_EQ(plat::sys::ReadWholeFile(game.File("save01.dat")), oldSlot);
    EXPECT_EQ(plat::sys::ReadWholeFile(game.File("gsave00.dat")), oldGlobal);
    EXPECT_FALSE(plat::sys::FileExists(game.File("Qsave00.dat")));
    for (const std::string& name : game.List()) EXPECT_TRUE(plat::sys::TemporaryFileTarget(name).empty()) << name;

    // The game goes on; space freed, the next save is made.
    Win().PostMessage(plat::WM_RBUTTONUP, 0, 0);
    ASSERT_TRUE(RunUntil([&] { return ex.engineMode != kModeSlotList; }));
    ASSERT_TRUE(RunUntil([&] { return ex.engineMode == kModeSlotList; }));
    ASSERT_TRUE(plat::sys::RemoveFile(filler));
    DoubleClickSlot(1);
    EXPECT_EQ(TakeBoxes().at(0).text, "セーブしました");
    const GrowBuffer& image = SaveStateOf(ex).saveImage;
    EXPECT_EQ(plat::sys::ReadWholeFile(game.File("save01.dat")), std::vector<uint8_t>(image.data, image.data + image.size));
}

TEST_F(SmallDiskSaves, AGameFolderThatCannotBeWrittenSavesIntoTheDataFolder)
{
    // The data folder lies elsewhere, on a file system that can be written.
    const char* small = std::getenv("TMPDIR");
    ::unsetenv("TMPDIR");
    support::TempDir data;
    ::setenv("TMPDIR", small, 1);
    ::setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
    Start(SaveScreenAgainAndAgain());
    app.reset();
    ASSERT_EQ(::mount(nullptr, SmallDisk(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
    app = std::make_unique<CPelwyneApp>();
    app->SetGameFolder(game.Path());
    const bool started = app->StartUp();
    const std::string folder = Ex().saveFolder;
    EXPECT_TRUE(started);
    EXPECT_EQ(folder, data.Path() + "/ostrevane" + game.Path()) << "below the data folder at the game's whole path";
    MainExecutive& ex = Ex();
    if (started) {
        ASSERT_TRUE(RunUntil([&] { return WaitsOf(ex).clickableChoiceShown == 1; }));
        Click(50, 25);
        ASSERT_TRUE(RunUntil([&] { return ex.engineMode == kModeSlotList; }));
        TakeBoxes();
        DoubleClickSlot(1);
        EXPECT_EQ(TakeBoxes().at(0).text, "セーブしました");
        EXPECT_TRUE(plat::sys::FileExists(folder + "/save01.dat"));
    }
    app.reset();
    ASSERT_EQ(::mount(nullptr, SmallDisk(), nullptr, MS_REMOUNT, nullptr), 0) << std::strerror(errno);
}
