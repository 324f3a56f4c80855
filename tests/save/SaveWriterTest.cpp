// The writer of save files: in order, the newest bytes of a file that
// waits replacing the older ones, each outcome kept for the frame, and every
// write done before it ends.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "platform/sys/Files.h"
#include "platform/sys/fake/FailingFileCalls.h"
#include "save/SaveWriter.h"
#include "support/TempDir.h"

using plat::sys::FailingFileCalls;
using plat::sys::WriteOutcome;

namespace {

// Each test tells writes apart by size and value: Bytes(50, 5) is fifty bytes of 5, so reading a
// file back shows which write reached it.
std::vector<uint8_t> Bytes(size_t n, uint8_t v) { return std::vector<uint8_t>(n, v); }

// Holds every flush until opened.
struct Gate {
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
    int waiting = 0;
    // Counts the caller and wakes WaitForAWriter before blocking; both waits share the one
    // condition variable, so every change is signalled with notify_all.
    void Wait()
    {
        std::unique_lock<std::mutex> l(lock);
        ++waiting;
        opened.notify_all();
        opened.wait(l, [&] { return open; });
    }
    // Returns once any flush has reached Wait; waiting is never lowered, so later calls return at
    // once.
    void WaitForAWriter()
    {
        std::unique_lock<std::mutex> l(lock);
        opened.wait(l, [&] { return waiting > 0; });
    }
    // The flag is never cleared, so after Open every later flush passes Wait without blocking.
    void Open()
    {
        {
            std::lock_guard<std::mutex> l(lock);
            open = true;
        }
        opened.notify_all();
    }
};

// Files written through calls that hold every flush at the gate.
struct GatedDisk {
    Gate gate;
    FailingFileCalls calls;
    // The hook captures this, so the disk must outlive every flush; each test declares its writer
    // after the disk, which ends the writer first.
    GatedDisk() { calls.beforeSync = [this] { gate.Wait(); }; }
};

} // namespace

TEST(SaveWriter, WritesInOrderAndOnlyTheNewestBytesOfAFileThatWaits)
{
    support::TempDir dir;
    const std::string a = dir.File("save00.dat"), b = dir.File("gsave00.dat");
    GatedDisk disk;
    Gate& gate = disk.gate;
    {
        SaveWriter writer;
        writer.Write(a, Bytes(10, 1), SaveWriter::Kind::Slot);
        // Holding the first flush makes the next four writes queue behind it instead of replacing
        // a write already under way.
        gate.WaitForAWriter();  // the first is being flushed
        writer.Write(b, Bytes(20, 2), SaveWriter::Kind::Global);
        writer.Write(a, Bytes(30, 3), SaveWriter::Kind::Quick);
        writer.Write(b, Bytes(40, 4), SaveWriter::Kind::Global);  // takes the place of the waiting 20
        writer.Write(a, Bytes(50, 5), SaveWriter::Kind::Quick);   // and of the waiting 30
        EXPECT_TRUE(writer.Pending(SaveWriter::Kind::Slot));
        // Nothing has finished yet, so there is no outcome to take.
        EXPECT_TRUE(writer.TakeOutcomes().empty());
        gate.Open();
        writer.WaitUntilWritten();
        EXPECT_FALSE(writer.Pending(SaveWriter::Kind::Slot));
        const auto outcomes = writer.TakeOutcomes();
        // Five writes give three outcomes: a as Slot, then b, then a again with the kind of its
        // newest write, Quick; the replaced writes leave no outcome.
        ASSERT_EQ(outcomes.size(), 3u);
        EXPECT_EQ(outcomes[0].path, a);
        EXPECT_EQ(outcomes[0].kind, SaveWriter::Kind::Slot);
        EXPECT_EQ(outcomes[1].path, b);
        EXPECT_EQ(outcomes[2].path, a);
        EXPECT_EQ(outcomes[2].kind, SaveWriter::Kind::Quick);
        for (const auto& o : outcomes) EXPECT_EQ(o.result, WriteOutcome::Written) << o.error;
        EXPECT_TRUE(writer.TakeOutcomes().empty()) << "each outcome is taken once";
    }
    // One temporary file per write that reached the disk: the first a, then b with 40 bytes and a
    // with 50.
    EXPECT_EQ(disk.calls.temporaries.size(), 3u);
    EXPECT_EQ(plat::sys::ReadWholeFile(a), Bytes(50, 5));
    EXPECT_EQ(plat::sys::ReadWholeFile(b), Bytes(40, 4));
}

TEST(SaveWriter, WaitsForOnlyTheFilesAskedAbout)
{
    support::TempDir dir;
    const std::string global = dir.File("gsave00.dat");
    GatedDisk disk;
    Gate& gate = disk.gate;
    SaveWriter writer;
    writer.Write(global, Bytes(8, 1), SaveWriter::Kind::Global);
    gate.WaitForAWriter();
    // The predicate picks the paths to wait for; it is false for the global save, so the call
    // returns while that write is still held.
    writer.WaitUntilWritten([&](const std::string& path) { return path != global; });
    EXPECT_TRUE(writer.Pending(SaveWriter::Kind::Global)) << "returned while the global save is flushed";
    // Opening the gate lets the held flush finish before the writer goes out of scope.
    gate.Open();
}

TEST(SaveWriter, AFailureIsKeptWithItsReasonAndItsEndWaitsForTheLastWrite)
{
    support::TempDir dir;
    const std::string path = dir.File("Qsave00.dat");
    dir.Write("Qsave00.dat", Bytes(5, 9));
    {
        // The rename that would put the temporary in place fails with ENOSPC, so the file keeps
        // its five bytes of 9, as checked below.
        FailingFileCalls calls(FailingFileCalls::Call::Rename, 1, ENOSPC);
        SaveWriter writer;
        writer.Write(path, Bytes(100, 1), SaveWriter::Kind::Quick);
        writer.WaitUntilWritten();
        const auto outcomes = writer.TakeOutcomes();
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0].result, WriteOutcome::NotWritten);
        EXPECT_NE(outcomes[0].error.find(path), std::string::npos) << outcomes[0].error;
    }
    EXPECT_EQ(plat::sys::ReadWholeFile(path), Bytes(5, 9));
    {
        SaveWriter writer;
        // Twenty writes to twenty files with no wait: the end of the block alone must see each one
        // written.
        for (uint8_t v = 1; v <= 20; ++v) writer.Write(dir.File("save" + std::to_string(10 + v) + ".dat"), Bytes(v, v),
                                                       SaveWriter::Kind::Slot);
    }
    for (uint8_t v = 1; v <= 20; ++v)
        EXPECT_EQ(plat::sys::ReadWholeFile(dir.File("save" + std::to_string(10 + v) + ".dat")), Bytes(v, v)) << int(v);
}
