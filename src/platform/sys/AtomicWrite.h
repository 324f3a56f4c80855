#pragma once
// Writing a file so that a reader finds either the old file or the whole new
// one: the bytes go to a temporary file in the same folder, which is flushed
// to the disk, closed and renamed over the old name; then the folder itself
// is flushed so that the rename survives a crash. Every call is checked; on
// a failure before the rename the temporary file is removed and the old file
// is left as it was.
//
// The system calls go through FileCalls, which a test may replace (see
// fake/FailingFileCalls.h) to make any one of them fail.

#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/types.h>

namespace plat::sys {

class FileCalls {
public:
    virtual ~FileCalls() = default;
    // Creates and opens a unique file from a name ending in "XXXXXX", which
    // it completes; the descriptor or -1.
    virtual int MakeTemporary(std::string& name);
    virtual ssize_t Write(int fd, const void* data, size_t n);
    virtual int Sync(int fd);
    virtual int Close(int fd);
    virtual int Rename(const std::string& from, const std::string& to);
    // Opens a folder for flushing; the descriptor or -1.
    virtual int OpenFolder(const std::string& path);
    // Flushes an opened folder.
    virtual int SyncFolder(int fd);
    virtual int Remove(const std::string& path);
};

// The calls of the machine.
FileCalls& SystemFileCalls();
// The calls in use: the machine's unless a test installed others.
FileCalls& CurrentFileCalls();
// nullptr puts the machine's calls back.
void InstallFileCalls(FileCalls* calls);

enum class WriteOutcome {
    // Nothing new is in place; the old file (or none) is as it was.
    NotWritten,
    // The new file is in place and on the disk.
    Written,
    // The new file is in place, but its folder could not be flushed: a
    // crash soon after could still bring back the old one.
    WrittenNotDurable,
};

// Writes the bytes to `path` as described above; on any outcome but Written
// the reason is in `error` when given.
WriteOutcome WriteFileAtomically(const std::string& path, const void* data, size_t size,
                                 std::string* error = nullptr);

// The name that a temporary file of ours stands in for ("save00.dat" for
// "save00.dat.tmpA1b2C3"); empty for any other name. A write that was cut
// off by the end of the process leaves such a file behind.
std::string TemporaryFileTarget(const std::string& fileName);

} // namespace plat::sys
