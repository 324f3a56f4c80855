// Every step of every save write made to fail (EIO, ENOSPC) or cut off by
// the end of the program: a slot save, a quick save and the global save,
// each through the program's own path. Afterwards the save's file is the old
// one byte for byte or the whole new one; the player (or stderr, for the
// global save) is told when the save did not happen; nothing else in the
// folder changed; and after a death the next start finds no temporary file
// and a file that loads.

#include "SaveGame.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <map>

#include "platform/sys/Files.h"
#include "platform/sys/Log.h"
#include "platform/sys/fake/FailingFileCalls.h"
#include "support/SaveFileWriter.h"

using executive_access::SaveStateOf;
using executive_access::WaitsOf;
using plat::sys::FailingFileCalls;
using support::A;
using support::N;
using support::ScriptWriter;

namespace {

constexpr char kSaveFailed[] = "セーブ失敗しました\nファイルに書き込めません";

// How the program reports a save of one kind.
enum class Reports { SlotScreen, QuickSave, Stderr };

// One save: the file it writes, the folder as it stands before it, the
// bytes it should write, and the save itself through the program.
struct SaveUnderTest {
    std::string name;
    std::string file;
    std::function<void()> putOld;
    std::function<std::vector<uint8_t>()> newBytes;
    std::function<void()> save;
    Reports reports;
};

enum class Fault { Eio, Enospc, Death };

std::string FaultName(Fault f) { return f == Fault::Eio ? "EIO" : f == Fault::Enospc ? "ENOSPC" : "death"; }

class SaveFaultInjection : public SaveGame {
protected:
    // The program at its snapshot point with the save screen open: after a
    // start, the selection page's button is the snapshot point.
    void ToSaveScreen()
    {
        ASSERT_TRUE(RunUntil([&] {
            return Ex().engineMode == kModeSlotList || WaitsOf(Ex()).clickableChoiceShown == 1;
        }));
        if (Ex().engineMode != kModeSlotList) {
            Click(50, 25);
            ASSERT_TRUE(RunUntil([&] { return Ex().engineMode == kModeSlotList; }));
        }
        ASSERT_GT(SaveStateOf(Ex()).saveImage.size, 0);
        Ex().SetVariable(4, 0);
        TakeBoxes();
    }

    std::vector<uint8_t> Image()
    {
        const GrowBuffer& image = SaveStateOf(Ex()).saveImage;
        return std::vector<uint8_t>(image.data, image.data + image.size);
    }

    // Every file of the folder with its bytes.
    std::map<std::string, std::vector<uint8_t>> Folder()
    {
        std::map<std::string, std::vector<uint8_t>> files;
        for (const std::string& name : game.List()) files[name] = plat::sys::ReadWholeFile(game.File(name)).value_or(std::vector<uint8_t>{});
        return files;
    }

    void CheckEveryStep(const SaveUnderTest& s);
};

void SaveFaultInjection::CheckEveryStep(const SaveUnderTest& s)
{
    const std::string fileName = s.file.substr(s.file.rfind('/') + 1);
    // The steps of a whole write.
    ToSaveScreen();
    s.putOld();
    const std::vector<uint8_t> whole = s.newBytes();
    std::vector<FailingFileCalls::Call> steps;
    {
        FailingFileCalls counting;
        s.save();
        steps = counting.Steps();
    }
    ASSERT_EQ(plat::sys::ReadWholeFile(s.file), whole) << s.name;
    const auto rename = std::find(steps.begin(), steps.end(), FailingFileCalls::Call::Rename);
    ASSERT_NE(rename, steps.end()) << s.name;
    const int renameStep = static_cast<int>(rename - steps.begin()) + 1;

    for (int step = 1; step <= static_cast<int>(steps.size()); ++step) {
        for (Fault fault : {Fault::Eio, Fault::Enospc, Fault::Death}) {
            const std::string what = s.name + ", step " + std::to_string(step) + ", " + FaultName(fault);
            ToSaveScreen();
            s.putOld();
            const std::vector<uint8_t> fresh = s.newBytes();
            const auto before = Folder();
            std::vector<std::string> log;
            plat::sys::SetLogSink([&](const std::string& line) { log.push_back(line); });
            {
                FailingFileCalls faults;
                if (fault == Fault::Death) faults.DieAtStep(step);
                else faults.FailStep(step, fault == Fault::Eio ? EIO : ENOSPC);
                s.save();
            }
            plat::sys::SetLogSink({});
            const auto boxes = TakeBoxes();
            // The new file is in place once the rename was made.
            const bool inPlace = step > renameStep;
            const auto after = Folder();
            ASSERT_TRUE(after.count(fileName)) << what;
            EXPECT_EQ(after.at(fileName), inPlace ? fresh : before.at(fileName)) << what;
            for (const auto& [name, bytes] : after) {
                if (name == fileName) continue;
                // Only a death may leave its temporary file, until the next start.
                if (fault == Fault::Death && plat::sys::TemporaryFileTarget(name) == fileName) continue;
                EXPECT_TRUE(before.count(name) && before.at(name) == bytes) << what << ": " << name << " changed";
            }
            for (const auto& [name, bytes] : before) EXPECT_TRUE(after.count(name)) << what << ": " << name << " went";

            if (fault == Fault::Death) {
                Restart();
                for (const std::string& name : game.List())
                    EXPECT_TRUE(plat::sys::TemporaryFileTarget(name).empty()) << what << ": " << name << " stayed";
                EXPECT_EQ(plat::sys::ReadWholeFile(s.file), inPlace ? fresh : before.at(fileName)) << what;
                continue;
            }
            // What the player is told, or stderr.
            switch (s.reports) {
            case Reports::SlotScreen:
                ASSERT_EQ(boxes.size(), 1u) << what;
                EXPECT_EQ(boxes[0].text, inPlace ? "セーブしました" : kSaveFailed) << what;
                EXPECT_EQ(Ex().GetVariable(4), inPlace ? 1 : 0) << what << ": the result variable";
                break;
            case Reports::QuickSave:
                if (inPlace) {
                    EXPECT_TRUE(boxes.empty()) << what;
                } else {
                    ASSERT_EQ(boxes.size(), 1u) << what;
                    EXPECT_EQ(boxes[0].text, kSaveFailed) << what;
                }
                break;
            case Reports::Stderr:
                EXPECT_TRUE(boxes.empty()) << what;
                break;
            }
            ASSERT_EQ(log.size(), 1u) << what << ": one line on stderr";
            EXPECT_NE(log[0].find(inPlace ? "not yet known to be on the disk" : fileName), std::string::npos)
                << what << ": " << log[0];
        }
    }
}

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

void SetWritten(const std::string& path, int64_t seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

} // namespace

TEST_F(SaveFaultInjection, ASlotSaveFailedOrCutOffAtAnyStepLosesNothing)
{
    Start(SaveScreenAgainAndAgain());
    const std::vector<uint8_t> old = support::SaveFileBytes({});
    CheckEveryStep({"slot save", game.File("save01.dat"), [&] { game.Write("save01.dat", old); },
                    [&] { return Image(); }, [&] { DoubleClickSlot(1); }, Reports::SlotScreen});

    // The save made whole loads.
    ToSaveScreen();
    DoubleClickSlot(1);
    Restart();
    ASSERT_TRUE(RunUntil([&] { return WaitsOf(Ex()).clickableChoiceShown == 1; }));
    Ex().ScanSaveSlots();
    EXPECT_EQ(Ex().screens.slotList.Page(0).Entry(1)->state, kSlotUsable);
}

TEST_F(SaveFaultInjection, AQuickSaveFailedOrCutOffAtAnyStepLosesNothing)
{
    Start(SaveScreenAgainAndAgain());
    // Every quick slot taken, slot 00 the oldest: the quick save replaces it.
    const std::vector<uint8_t> old = support::SaveFileBytes({});
    const auto ring = [&] {
        char name[16];
        for (int n = 0; n < 50; ++n) {
            std::snprintf(name, sizeof name, "Qsave%02d.dat", n);
            game.Write(name, old);
            SetWritten(game.File(name), 1700000000 + n);
        }
    };
    CheckEveryStep({"quick save", game.File("Qsave00.dat"), ring, [&] { return Image(); },
                    [&] {
                        Ex().QuickSave();
                        Ex().WaitForSaveWrites();
                        Pass();
                    },
                    Reports::QuickSave});
}

TEST_F(SaveFaultInjection, AGlobalSaveFailedOrCutOffAtAnyStepLosesNothing)
{
    Start(SaveScreenAgainAndAgain());
    // The old file holds global variable 55 at 1; the new one at 2.
    const auto write = [&](int32_t value) {
        Ex().SetVariable(kFirstGlobal + 4, value);
        Ex().WriteGlobalSave();
        Ex().WaitForSaveWrites();
        Ex().FinishSaveWrites();
        return *plat::sys::ReadWholeFile(game.File("gsave00.dat"));
    };
    std::vector<uint8_t> old;
    CheckEveryStep({"global save", game.File("gsave00.dat"), [&] { old = write(1); },
                    [&] {
                        const std::vector<uint8_t> fresh = write(2);
                        game.Write("gsave00.dat", old);
                        return fresh;
                    },
                    [&] {
                        Ex().WriteGlobalSave();
                        Ex().WaitForSaveWrites();
                        Pass();
                    },
                    Reports::Stderr});
    // The start after each death read whichever file it found: the game
    // goes on with its value.
    EXPECT_EQ(Ex().GetVariable(kFirstGlobal + 4), 2);
}
