#pragma once
// Files and folders. Paths are UTF-8 std::string; nothing here cuts a path.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plat::sys {

// A file opened for reading, read with pread at 64-bit offsets.
class ReadFile {
public:
    ReadFile() = default;
    ~ReadFile();
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;
    ReadFile(ReadFile&& other) noexcept;
    ReadFile& operator=(ReadFile&& other) noexcept;

    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    // The length at open time.
    int64_t Size() const { return size_; }
    // Reads up to n bytes at offset; the number read, -1 on error. Retries
    // short reads until the end of the file.
    int64_t ReadAt(int64_t offset, void* out, size_t n) const;
    // True only when all n bytes were read.
    bool ReadExactlyAt(int64_t offset, void* out, size_t n) const
    {
        return ReadAt(offset, out, n) == static_cast<int64_t>(n);
    }

private:
    int fd_ = -1;
    int64_t size_ = 0;
};

bool FileExists(const std::string& path);
// What stands at the path in place of a file that can be read (a folder, a
// link that leads nowhere, a device or a pipe), in a few words; "" when
// nothing is there, or a file is.
std::string WhyNotAFile(const std::string& path);
// The last time the file was written, in nanoseconds since the epoch; -1
// when there is no such file.
int64_t ModificationTime(const std::string& path);
bool DirectoryExists(const std::string& path);
// 0 when the folder exists and its entries can be read; else the reason, an
// errno value (ENOTDIR when the path is no folder).
int FolderError(const std::string& path);
// True when files can be created in the folder.
bool IsWritableDirectory(const std::string& path);
// Reads a whole file; nullopt when it cannot be read, with the reason (an
// errno value; ENOENT when there is no such file) in `error` when given.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path, int* error = nullptr);
// The names of a folder's entries, without "." and ".."; empty when it
// cannot be read.
std::vector<std::string> ListFolder(const std::string& folder);
// Removes a file; true when it is gone now.
bool RemoveFile(const std::string& path);
// Creates one folder; true when it was created now (false when it existed or
// could not be made).
bool CreateOneDirectory(const std::string& path);
// The entry of `folder` whose name equals `name` without regard to ASCII
// case; the exact name is preferred. Empty when there is none.
std::string FindFileNoCase(const std::string& folder, const std::string& name);
// folder + '/' + name, without doubling the slash.
std::string JoinPath(const std::string& folder, const std::string& name);
// The path from the root: a relative one is taken from the current folder
// and its "." and ".." steps are resolved (links are not followed).
std::string AbsolutePath(const std::string& path);

// The folder of the running executable.
std::string ExecutableFolder();
// $XDG_DATA_HOME, else $HOME/.local/share.
std::string DataHomeFolder();

// Starts a program with an argument vector, never through a shell; does not
// wait for it. True when it started.
bool SpawnDetached(const std::vector<std::string>& argv);
// Opens an address with xdg-open.
bool OpenUrl(const std::string& url);

} // namespace plat::sys
