/*
 * Implements the file and folder helpers over POSIX calls. ReadFile owns one read-only descriptor
 * and the size taken at open, and ReadWholeFile builds on it. The other functions each stat, open
 * or list a path on their own and report failure by an empty or false result or an errno value.
 * The process helpers find the executable through /proc/self/exe and start programs with
 * posix_spawnp, reaping each one on a detached thread.
 */
#include "platform/sys/Files.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fcntl.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace plat::sys {

ReadFile::~ReadFile() { Close(); }

// The moved-from object is left closed, with fd -1 and size 0, so its destructor closes nothing.
ReadFile::ReadFile(ReadFile&& other) noexcept : fd_(other.fd_), size_(other.size_)
{
    other.fd_ = -1;
    other.size_ = 0;
}

ReadFile& ReadFile::operator=(ReadFile&& other) noexcept
{
    if (this != &other) {
        // This object's own descriptor is closed first so that it is not leaked.
        Close();
        fd_ = other.fd_;
        size_ = other.size_;
        other.fd_ = -1;
        other.size_ = 0;
    }
    return *this;
}

bool ReadFile::Open(const std::string& path)
{
    // Any open file is closed first, so a failed Open leaves the object closed.
    Close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // Only regular files are accepted, and a folder reports EISDIR. If fstat itself failed, st
        // stays zeroed, so S_ISDIR is false and fstat's errno is kept.
        const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        // errno is set again after close, which may change it, so the caller sees the reason.
        errno = error;
        return false;
    }
    fd_ = fd;
    size_ = st.st_size;
    return true;
}

void ReadFile::Close()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    size_ = 0;
}

int64_t ReadFile::ReadAt(int64_t offset, void* out, size_t n) const
{
    if (fd_ < 0 || offset < 0) return -1;
    size_t done = 0;
    auto* p = static_cast<uint8_t*>(out);
    while (done < n) {
        // pread leaves the descriptor's position alone, so reads at different offsets share no
        // seek state.
        const ssize_t r = ::pread(fd_, p + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        // Zero means the end of the file: the count so far is returned, which may be less than n.
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    return static_cast<int64_t>(done);
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string WhyNotAFile(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return {};
    // lstat sees the link itself, and stat then follows it; a failing stat means the target is
    // missing. When stat succeeds, st describes the target.
    if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0) return "a link that leads nowhere";
    if (S_ISREG(st.st_mode)) return {};
    return S_ISDIR(st.st_mode) ? "a folder, not a file" : "not a file (a device or a pipe)";
}

int64_t ModificationTime(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    // Seconds and nanoseconds are joined into one count; 2 s and 5 ns give 2000000005.
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

bool DirectoryExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int FolderError(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    // R_OK lets the names be listed, and X_OK lets the entries be reached.
    return ::access(path.c_str(), R_OK | X_OK) == 0 ? 0 : errno;
}

bool IsWritableDirectory(const std::string& path)
{
    return DirectoryExists(path) && ::access(path.c_str(), W_OK | X_OK) == 0;
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path, int* error)
{
    const auto failed = [&](int e) -> std::optional<std::vector<uint8_t>> {
        if (error) *error = e;
        return std::nullopt;
    };
    ReadFile f;
    if (!f.Open(path)) return failed(errno);
    // A negative size, or one above half the address range, is refused with EFBIG before anything
    // is allocated.
    if (f.Size() < 0 || static_cast<uint64_t>(f.Size()) > SIZE_MAX / 2) return failed(EFBIG);
    std::vector<uint8_t> bytes(static_cast<size_t>(f.Size()));
    const int64_t got = f.ReadAt(0, bytes.data(), bytes.size());
    if (got < 0) return failed(errno);
    // The vector is cut to what was actually read, in case the file shrank after it was opened.
    bytes.resize(static_cast<size_t>(got));
    if (error) *error = 0;
    return bytes;
}

std::vector<std::string> ListFolder(const std::string& folder)
{
    std::vector<std::string> names;
    // An empty folder name stands for the current folder.
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return names;
    while (const dirent* e = ::readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    ::closedir(dir);
    return names;
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool CreateOneDirectory(const std::string& path)
{
    return ::mkdir(path.c_str(), 0755) == 0;
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty()) return name;
    // "saves/" and "a.dat" give "saves/a.dat"; "saves" gets the slash added and gives the same.
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

std::string AbsolutePath(const std::string& path)
{
    if (path.empty()) return path;
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(path, ec);
    // On failure, the path comes back as given.
    if (ec) return path;
    // lexically_normal resolves "." and ".." without touching the disk; the trailing slashes are
    // then dropped, but a lone "/" is kept. For example, "/a/b/../c/" becomes "/a/c".
    std::string out = p.lexically_normal().string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

std::string FindFileNoCase(const std::string& folder, const std::string& name)
{
    const std::string exact = JoinPath(folder, name);
    // The exact name is tried first, which avoids scanning the folder when the case already
    // matches.
    if (FileExists(exact)) return exact;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return {};
    std::string found;
    while (const dirent* e = ::readdir(dir)) {
        // strcasecmp folds only ASCII case, and the first match in readdir order that is a regular
        // file wins.
        if (::strcasecmp(e->d_name, name.c_str()) == 0) {
            const std::string candidate = JoinPath(folder, e->d_name);
            if (FileExists(candidate)) {
                found = candidate;
                break;
            }
        }
    }
    ::closedir(dir);
    return found;
}

std::string ExecutableFolder()
{
    std::vector<char> buf(PATH_MAX + 1);
    // readlink adds no terminator, so the length comes from n; one byte of the buffer is kept
    // spare.
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return ".";
    std::string path(buf.data(), static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return path;
    // An executable in the root, such as "/prog", gives "/" rather than an empty name.
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string DataHomeFolder()
{
    // XDG_DATA_HOME is used only when it is absolute; a relative or empty value falls back to
    // HOME, and to /tmp without HOME.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && x[0] == '/') return x;
    const char* home = std::getenv("HOME");
    return std::string(home && home[0] ? home : "/tmp") + "/.local/share";
}

bool SpawnDetached(const std::vector<std::string>& argv)
{
    if (argv.empty()) return false;
    std::vector<char*> args;
    // The pointers borrow argv's strings, which outlive the spawn call.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp searches PATH for args[0], and environ hands this process's environment to the
    // child.
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    // Reap it in the background so that no zombie is left behind.
    std::thread([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
    return true;
}

bool OpenUrl(const std::string& url) { return SpawnDetached({"xdg-open", url}); }

} // namespace plat::sys
