// Save files are written beside the old one, flushed and renamed over it:
// whichever call fails, the old file stays byte for byte and no temporary
// file is left behind.

#include <gtest/gtest.h>

#include "platform/sys/AtomicWrite.h"
#include "platform/sys/Files.h"
#include "platform/sys/fake/FailingFileCalls.h"
#include "support/TempDir.h"

using plat::sys::FailingFileCalls;
using plat::sys::WriteOutcome;

namespace {

// This returns n bytes, each of value v.
std::vector<uint8_t> Bytes(size_t n, uint8_t v) { return std::vector<uint8_t>(n, v); }

} // namespace

TEST(AtomicWrite, ANewFileReplacesTheOldOneWhole)
{
    support::TempDir dir;
    const std::string path = dir.File("save00.dat");
    dir.Write("save00.dat", Bytes(10, 1));
    const std::vector<uint8_t> data = Bytes(100000, 7);
    FailingFileCalls calls;  // fails nothing; counts the calls
    std::string error;
    ASSERT_EQ(plat::sys::WriteFileAtomically(path, data.data(), data.size(), &error), WriteOutcome::Written) << error;
    EXPECT_EQ(plat::sys::ReadWholeFile(path), data);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"save00.dat"});
    // Exactly two flushes are counted: one for the new file and one for its folder.
    EXPECT_EQ(calls.Syncs(), 2) << "the file and its folder are flushed";
}

TEST(AtomicWrite, AFailedWriteKeepsTheOldFileAsItWas)
{
    using Call = FailingFileCalls::Call;
    // Each case names the file call made to fail and the errno it reports.
    struct Case {
        const char* name;
        Call call;
        int error;
    } cases[] = {
        {"no temporary file", Call::MakeTemporary, EACCES},
        {"the write fails", Call::Write, EIO},
        {"the disk fills up", Call::ShortWrite, ENOSPC},
        {"the flush fails", Call::Sync, EIO},
        {"the close fails", Call::Close, EIO},
        {"the rename fails", Call::Rename, EXDEV},
    };
    for (const Case& c : cases) {
        support::TempDir dir;
        const std::string path = dir.File("save00.dat");
        const std::vector<uint8_t> old = Bytes(333, 5);
        dir.Write("save00.dat", old);
        const std::vector<uint8_t> data = Bytes(5000, 9);
        std::string error;
        {
            // The inner scope ends the injected failure before the file is read back and the
            // folder listed.
            FailingFileCalls calls(c.call, 1, c.error);
            EXPECT_EQ(plat::sys::WriteFileAtomically(path, data.data(), data.size(), &error), WriteOutcome::NotWritten)
                << c.name;
        }
        // Every failure must leave a description in error.
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_EQ(plat::sys::ReadWholeFile(path), old) << c.name;
        // Only the original name may remain, so any temporary file must have been removed.
        EXPECT_EQ(dir.List(), std::vector<std::string>{"save00.dat"}) << c.name << ": no temporary file is left";
    }
}

TEST(AtomicWrite, AFolderThatCannotBeFlushedLeavesTheNewFileInPlaceAndSaysSo)
{
    using Call = FailingFileCalls::Call;
    // A failure to open or flush the folder comes after the rename: the new contents are in place,
    // the outcome is WrittenNotDurable and the error names the folder.
    for (Call call : {Call::OpenFolder, Call::SyncFolder}) {
        support::TempDir dir;
        const std::string path = dir.File("gsave00.dat");
        dir.Write("gsave00.dat", Bytes(10, 1));
        const std::vector<uint8_t> data = Bytes(64, 3);
        std::string error;
        FailingFileCalls calls(call, 1, EIO);
        EXPECT_EQ(plat::sys::WriteFileAtomically(path, data.data(), data.size(), &error),
                  WriteOutcome::WrittenNotDurable);
        EXPECT_NE(error.find(dir.Path()), std::string::npos) << error;
        EXPECT_EQ(plat::sys::ReadWholeFile(path), data) << "written, only not known to be on the disk";
        EXPECT_EQ(dir.List(), std::vector<std::string>{"gsave00.dat"});
    }
    // A file system that cannot flush a folder at all does not count.
    support::TempDir dir;
    const std::vector<uint8_t> data = Bytes(64, 3);
    // EINVAL on the folder flush counts as a plain Written; here no error string is passed at all.
    FailingFileCalls calls(Call::SyncFolder, 1, EINVAL);
    EXPECT_EQ(plat::sys::WriteFileAtomically(dir.File("x.dat"), data.data(), data.size()), WriteOutcome::Written);
}

TEST(AtomicWrite, OnlyOurOwnTemporaryNamesAreKnownAsSuch)
{
    // The target is the name before ".tmp" followed by exactly six letters or digits; five, seven,
    // a dash or an empty target give an empty result.
    const struct {
        const char* name;
        const char* target;
    } cases[] = {
        {"save00.dat.tmpA1b2C3", "save00.dat"},
        {"gsave00.dat.tmpzzzzzz", "gsave00.dat"},
        {"save00.dat", ""},
        {"save00.dat.tmp", ""},
        {"save00.dat.tmpA1b2C", ""},
        {"save00.dat.tmpA1b2C3x", ""},
        {"save00.dat.tmpA1-2C3", ""},
        {"notes.tmp123456", "notes"},
        {".tmp123456", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(plat::sys::TemporaryFileTarget(c.name), c.target) << c.name;
}
