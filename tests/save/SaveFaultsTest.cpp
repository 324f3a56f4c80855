// Saves when the disk does not behave: a global save that is there but
// cannot be read, temporary files that a killed write left behind, a disk
// slow to flush.

#include "SaveGame.h"

#include <chrono>
#include <condition_variable>
#include <linux/capability.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/sys/Files.h"
#include "platform/sys/Log.h"
#include "platform/sys/fake/FailingFileCalls.h"

using support::A;
using support::N;
using support::ScriptWriter;

namespace {

// While it lives, this thread is held to the files' permission bits even
// when it runs as root (as a player's program does not).
class WithoutFileOverride {
public:
    WithoutFileOverride()
    {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0;
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        lowered_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~WithoutFileOverride()
    {
        if (lowered_) ::syscall(SYS_capset, &header_, saved_);
    }
    WithoutFileOverride(const WithoutFileOverride&) = delete;
    WithoutFileOverride& operator=(const WithoutFileOverride&) = delete;

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool lowered_ = false;
};

} // namespace

TEST_F(SaveGame, AGlobalSaveThatCannotBeReadIsReportedAndNeverWrittenOver)
{
    ScriptWriter start;
    start.Command(Opcode::ShowTextWindow, {N(9999)});
    start.Text("a");
    start.Command(Opcode::WaitClick);
    start.Command(Opcode::WriteGlobalSave);  // opcode 34
    start.Command(Opcode::WaitClick);
    Start({{0, start}});
    Ex().SetVariable(kFirstGlobal + 4, 12345);
    Ex().WriteGlobalSave();
    Restart();
    ASSERT_EQ(Ex().GetVariable(kFirstGlobal + 4), 12345);
    Ex().WriteGlobalSave();
    Ex().WaitForSaveWrites();
    const std::string path = game.File("gsave00.dat");
    const auto kept = plat::sys::ReadWholeFile(path);
    ASSERT_TRUE(kept);
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);

    std::vector<std::string> log;
    plat::sys::SetLogSink([&](const std::string& line) { log.push_back(line); });
    {
        WithoutFileOverride asAPlayer;
        app.reset();
        app = std::make_unique<CPelwyneApp>();
        app->SetGameFolder(game.Path());
        ASSERT_TRUE(app->StartUp()) << "the game goes on";
        const auto boxes = TakeBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "グローバルセーブデータを正しく認識できませんでした。");
        EXPECT_EQ(boxes[0].style, plat::MB_ICONEXCLAMATION);
        EXPECT_EQ(Ex().GetVariable(kFirstGlobal + 4), 0) << "on the defaults";
        // Opcode 34, then a quit: neither writes the file.
        ASSERT_TRUE(RunUntil([&] { return Ex().textWindow.state.clickWait == 1; }));
        Click(500, 300);
        for (int i = 0; i < 5; ++i) Pass();
        Ex().WriteGlobalSave();
        Win().answers = {plat::IDYES};
        Win().PostMessage(plat::WM_CLOSE, 0, 0);
        ASSERT_TRUE(RunUntil([&] { return Win().destroyed; }));
        app.reset();
    }
    plat::sys::SetLogSink({});
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    EXPECT_EQ(plat::sys::ReadWholeFile(path), kept) << "byte for byte";
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log[0].find(path), std::string::npos) << log[0];

    // Readable again, it is read as it was.
    Restart();
    EXPECT_EQ(Ex().GetVariable(kFirstGlobal + 4), 12345);
}

TEST_F(SaveGame, TemporaryFilesOfCutOffWritesGoWhenTheSaveFolderIsOpened)
{
    ScriptWriter start;
    start.Command(Opcode::WaitClick);
    Start({{0, start}});
    const std::vector<std::string> ours = {"save00.dat.tmpA1b2C3", "Qsave49.dat.tmp000000", "gsave00.dat.tmpzZ9yY8"};
    const std::vector<std::string> others = {"notes.txt",          "save00.dat.tmp",        "save50.dat.tmpA1b2C3",
                                             "other.dat.tmpA1b2C3", "save00.dat.tmpA1b2C3x", "save00.dat"};
    for (const auto& name : ours) game.Write(name, std::vector<uint8_t>(1000, 1));
    for (const auto& name : others) game.Write(name, std::vector<uint8_t>(10, 2));
    Restart();
    for (const auto& name : ours) EXPECT_FALSE(plat::sys::FileExists(game.File(name))) << name;
    for (const auto& name : others) EXPECT_TRUE(plat::sys::FileExists(game.File(name))) << name;
}

TEST_F(SaveGame, AScriptCallGoesOnWhileTheGlobalSaveIsFlushed)
{
    // Script 0 calls script 1 (the global save is written before the call)
    // and sets a variable when it is back.
    ScriptWriter start;
    start.Command(Opcode::CallScript, {N(1)});
    start.Command(Opcode::LetVariable, {A(1), N(1)});
    start.Command(Opcode::WaitClick);
    ScriptWriter one;
    one.Command(Opcode::Return);
    Start({{0, start}, {1, one}});
    // A disk whose flush does not end until the test lets it (or five
    // seconds have passed).
    std::mutex lock;
    std::condition_variable changed;
    bool released = false, timedOut = false;
    plat::sys::FailingFileCalls disk;
    disk.beforeSync = [&] {
        std::unique_lock<std::mutex> l(lock);
        if (!changed.wait_for(l, std::chrono::seconds(5), [&] { return released; })) timedOut = true;
    };
    EXPECT_TRUE(RunUntil([&] { return Ex().GetVariable(1) == 1; }, 20));
    for (int i = 0; i < 10; ++i) Pass();
    {
        std::lock_guard<std::mutex> l(lock);
        EXPECT_FALSE(timedOut) << "the frames waited for the disk";
        EXPECT_FALSE(plat::sys::FileExists(game.File("gsave00.dat"))) << "still being flushed";
        released = true;
    }
    changed.notify_all();
    Ex().WaitForSaveWrites();
    EXPECT_TRUE(plat::sys::FileExists(game.File("gsave00.dat")));
}

namespace {

// A disk whose every flush waits until the test lets it go (or five seconds
// have passed, which the test then reports).
class HeldDisk {
public:
    HeldDisk()
    {
        calls_.beforeSync = [this] {
            std::unique_lock<std::mutex> l(lock_);
            if (!changed_.wait_for(l, std::chrono::seconds(5), [this] { return released_; })) timedOut_ = true;
        };
    }
    ~HeldDisk() { Release(); }
    HeldDisk(const HeldDisk&) = delete;
    HeldDisk& operator=(const HeldDisk&) = delete;

    // True when no flush gave up waiting so far.
    bool HeldAll()
    {
        std::lock_guard<std::mutex> l(lock_);
        return !timedOut_;
    }
    void Release()
    {
        {
            std::lock_guard<std::mutex> l(lock_);
            released_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool released_ = false, timedOut_ = false;
    // Last, so that it is taken off the file layer first.
    plat::sys::FailingFileCalls calls_;
};

} // namespace

TEST_F(SaveGame, AQuickSaveAndASlotSaveGoOnWhileTheirFilesAreFlushed)
{
    ScriptWriter start;
    start.Command(Opcode::OpenSelectionWindow, {N(0), A(3), N(9999)});  // the snapshot point
    start.Command(Opcode::OpenSaveScreen, {A(4)});
    start.Command(Opcode::WaitClick);
    Start({{0, start}});
    ASSERT_TRUE(RunUntil([&] { return executive_access::WaitsOf(Ex()).clickableChoiceShown == 1; }));
    Click(50, 25);
    ASSERT_TRUE(RunUntil([&] { return Ex().engineMode == kModeSlotList; }));
    TakeBoxes();

    {
        HeldDisk disk;
        Ex().QuickSave();
        for (int i = 0; i < 10; ++i) Pass();
        EXPECT_TRUE(disk.HeldAll()) << "the frames waited for the disk";
        EXPECT_FALSE(plat::sys::FileExists(game.File("Qsave00.dat"))) << "still being flushed";
        disk.Release();
        Ex().WaitForSaveWrites();
        Pass();
    }
    EXPECT_TRUE(plat::sys::FileExists(game.File("Qsave00.dat")));
    EXPECT_TRUE(TakeBoxes().empty()) << "a quick save that succeeds says nothing";

    {
        HeldDisk disk;
        Win().PostMessage(plat::WM_TIMER, 1, 0);
        Pass();
        Pass();
        const plat::Rect r = Ex().screens.slotList.EntryRect(1);
        DoubleClick((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        for (int i = 0; i < 10; ++i) Pass();
        EXPECT_TRUE(disk.HeldAll()) << "the frames waited for the disk";
        EXPECT_FALSE(plat::sys::FileExists(game.File("save01.dat"))) << "still being flushed";
        EXPECT_TRUE(TakeBoxes().empty()) << "nothing said before the file is written";
        disk.Release();
        Ex().WaitForSaveWrites();
        Pass();
    }
    EXPECT_TRUE(plat::sys::FileExists(game.File("save01.dat")));
    const auto boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "セーブしました");
}
