/*
 * Replaces a file so that readers see either the old contents or the new. The data goes into a
 * temporary file beside the target, is flushed and closed, and is renamed over the path, after
 * which the folder is flushed. Every system call except fchmod goes through the FileCalls held in
 * g_calls, which InstallFileCalls can replace. TemporaryFileTarget recognises the names such
 * temporaries leave behind.
 */
#include "platform/sys/AtomicWrite.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/sys/Installable.h"

namespace plat::sys {
namespace {

Installable<FileCalls, FileCalls> g_calls;

// mkstemp completes the six X with letters and digits.
constexpr char kTemporaryMark[] = ".tmp";
constexpr size_t kTemporaryTail = 6;

std::string Reason(const char* what, const std::string& path, int error)
{
    return std::string(what) + " " + path + ": " + std::strerror(error);
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // "save.dat" gives ".", "/save.dat" gives "/" and "a/b/save.dat" gives "a/b".
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

} // namespace

int FileCalls::MakeTemporary(std::string& name)
{
    // mkostemp rewrites the X in place, so it works on a mutable copy and the resulting name is
    // copied back.
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
    name.assign(buffer.data());
    return fd;
}

ssize_t FileCalls::Write(int fd, const void* data, size_t n) { return ::write(fd, data, n); }
int FileCalls::Sync(int fd) { return ::fsync(fd); }
int FileCalls::Close(int fd) { return ::close(fd); }
int FileCalls::Rename(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()); }
int FileCalls::OpenFolder(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }
int FileCalls::SyncFolder(int fd) { return ::fsync(fd); }
int FileCalls::Remove(const std::string& path) { return ::unlink(path.c_str()); }

FileCalls& SystemFileCalls() { return g_calls.System(); }

FileCalls& CurrentFileCalls() { return g_calls.Current(); }

void InstallFileCalls(FileCalls* calls) { g_calls.Install(calls); }

WriteOutcome WriteFileAtomically(const std::string& path, const void* data, size_t size, std::string* error)
{
    FileCalls& calls = CurrentFileCalls();
    std::string failure;
    std::string temporary = path + kTemporaryMark + std::string(kTemporaryTail, 'X');
    const int fd = calls.MakeTemporary(temporary);
    if (fd < 0) {
        // Nothing was created, so there is nothing to remove.
        if (error) *error = Reason("cannot create a file beside", path, errno);
        return WriteOutcome::NotWritten;
    }

    const auto* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size && failure.empty()) {
        const ssize_t w = calls.Write(fd, p + done, size - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            // A write that takes nothing would loop for ever: the disk is full.
            failure = Reason("cannot write", temporary, w < 0 ? errno : ENOSPC);
            break;
        }
        done += static_cast<size_t>(w);
    }
    // The file is made private by mkstemp; a save file is an ordinary one.
    if (failure.empty() && ::fchmod(fd, 0644) != 0) failure = Reason("cannot set the mode of", temporary, errno);
    if (failure.empty() && calls.Sync(fd) != 0) failure = Reason("cannot flush", temporary, errno);
    // The descriptor is closed even after an earlier failure; failure keeps the first error, so a
    // close error shows only when nothing else failed.
    if (calls.Close(fd) != 0 && failure.empty()) failure = Reason("cannot close", temporary, errno);
    if (failure.empty() && calls.Rename(temporary, path) != 0) failure = Reason("cannot rename over", path, errno);
    if (!failure.empty()) {
        // Any failure up to and including the rename removes the temporary and leaves the old file
        // untouched.
        calls.Remove(temporary);
        if (error) *error = failure;
        return WriteOutcome::NotWritten;
    }

    // The rename lives in the folder: flush it too. From here on the new
    // file is in place whatever fails. Some file systems cannot flush a
    // folder at all (EINVAL); for them the rename is as safe as it gets.
    const std::string folder = FolderOf(path);
    // A folder that cannot be opened or flushed still leaves the new file in place, so the outcome
    // is WrittenNotDurable rather than NotWritten.
    const int dir = calls.OpenFolder(folder);
    if (dir < 0) failure = Reason("cannot open the folder", folder, errno);
    else {
        if (calls.SyncFolder(dir) != 0 && errno != EINVAL && errno != ENOTSUP)
            failure = Reason("cannot flush", folder, errno);
        if (calls.Close(dir) != 0 && failure.empty()) failure = Reason("cannot close", folder, errno);
    }
    if (!failure.empty()) {
        if (error) *error = failure;
        return WriteOutcome::WrittenNotDurable;
    }
    return WriteOutcome::Written;
}

std::string TemporaryFileTarget(const std::string& fileName)
{
    // The tail is the 10 characters of .tmp and the six completed X: "save.dat.tmpAb12Cd" gives
    // "save.dat", while ".tmpAb12Cd" alone, with nothing before the mark, gives an empty string.
    const size_t tail = sizeof kTemporaryMark - 1 + kTemporaryTail;
    if (fileName.size() <= tail) return {};
    const size_t mark = fileName.size() - tail;
    if (fileName.compare(mark, sizeof kTemporaryMark - 1, kTemporaryMark) != 0) return {};
    // A name whose last six characters are not all letters or digits is not a temporary.
    for (size_t i = fileName.size() - kTemporaryTail; i < fileName.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(fileName[i]))) return {};
    return fileName.substr(0, mark);
}

} // namespace plat::sys
