// Metafile pictures drawn in the drawing program (Metafiles.h): the file's
// bytes go to it in a memory file on its standard input, the pixels come
// back through a pipe, and it is ended when it runs past its time. Nothing
// here waits on the program longer than the picture's limits allow, and
// nothing the program writes is taken but a picture of the size the
// header gave.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/image/Image.h"
#include "platform/image/Metafiles.h"
#include "platform/sys/Files.h"
#include "platform/sys/Log.h"

extern char** environ;

namespace image::metafile {
namespace {

std::mutex limitsMutex;
DrawLimits limits = kDrawLimits;
// The files the program did not draw, by their format, bytes and the limits
// they had: a picture shown again (the slot screen's frame, say) is refused
// at once and told only the first time, not waited on again for the same
// outcome.
std::set<std::tuple<FileFormat, size_t, size_t, uint32_t, uint32_t, uint64_t>> notDrawn;

DrawLimits CurrentLimits()
{
    std::lock_guard lock(limitsMutex);
    return limits;
}

auto NotDrawnKey(FileFormat format, const uint8_t* data, size_t size, const DrawLimits& l)
{
    const size_t hash = std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(data), size));
    return std::make_tuple(format, size, hash, l.milliseconds, l.cpuSeconds, l.addressSpace);
}

bool KnownNotDrawn(FileFormat format, const uint8_t* data, size_t size, const DrawLimits& l)
{
    std::lock_guard lock(limitsMutex);
    return notDrawn.count(NotDrawnKey(format, data, size, l)) != 0;
}

void NoteNotDrawn(FileFormat format, const uint8_t* data, size_t size, const DrawLimits& l)
{
    std::lock_guard lock(limitsMutex);
    notDrawn.insert(NotDrawnKey(format, data, size, l));
}

// Beside the program, else where the build put it (for the tests, whose
// programs lie elsewhere).
std::string DrawingProgramPath()
{
    const std::string beside = plat::sys::JoinPath(plat::sys::ExecutableFolder(), kDrawingProgram);
    if (::access(beside.c_str(), X_OK) == 0) return beside;
#ifdef OSTREVANE_METAFILE_PROGRAM
    if (::access(OSTREVANE_METAFILE_PROGRAM, X_OK) == 0) return OSTREVANE_METAFILE_PROGRAM;
#endif
    return beside;
}

// The program's environment: this one's, with the toolkit told to draw
// off screen (it needs no display, only fonts).
std::vector<std::string> DrawingEnvironment()
{
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0) env.emplace_back(*e);
    env.emplace_back("QT_QPA_PLATFORM=offscreen");
    return env;
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { Close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    void Reset(int fd)
    {
        Close();
        fd_ = fd;
    }
    void Close()
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// The file in a memory file, read from its start.
int MemoryFileOf(const uint8_t* data, size_t size)
{
    const int fd = ::memfd_create("metafile", MFD_CLOEXEC);
    if (fd < 0) return -1;
    if (!WriteWhole(fd, data, size) || ::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

using Clock = std::chrono::steady_clock;

// Reads exactly size bytes before the deadline; false at an early end, an
// error or the deadline (then *late is set).
bool ReadBefore(int fd, uint8_t* to, size_t size, Clock::time_point deadline, bool* late)
{
    while (size > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            *late = true;
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
        if (ready < 0 && errno != EINTR) return false;
        if (ready <= 0) continue;
        const ssize_t n = ::read(fd, to, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        to += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Waits for the program's end until the deadline, then ends it; its status.
int EndOf(pid_t pid, Clock::time_point deadline, bool* late)
{
    int status = 0;
    while (true) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return status;
        if (r < 0 && errno != EINTR) return 0;
        if (Clock::now() >= deadline) {
            *late = true;
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return status;
        }
        ::usleep(1000);
    }
}

const char* FormatName(FileFormat format) { return format == FileFormat::Wmf ? "a WMF" : "an EMF"; }

// Why the program gave no picture, for the terminal; empty where the file
// itself was refused, which the picture loader's own failure tells.
std::string WhyNotDrawn(int status, bool late, const DrawLimits& l)
{
    if (late) return "drawing it took longer than its limit of " + std::to_string(l.milliseconds) + " ms";
    if (WIFEXITED(status)) {
        if (WEXITSTATUS(status) == kOutOfMemory)
            return "drawing it needs more than its limit of " + std::to_string(l.addressSpace >> 20) + " MiB of memory";
        if (WEXITSTATUS(status) == kRefused || WEXITSTATUS(status) == kDrawn) return "";
        return "the drawing program ended with status " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        if (sig == SIGXCPU || sig == SIGKILL)
            return "drawing it took more than its limit of " + std::to_string(l.cpuSeconds) + " s of processor time";
        return std::string("its drawing stopped on signal ") + std::to_string(sig) + " (" + ::strsignal(sig) + ")";
    }
    return "";
}

} // namespace

void UseDrawLimits(const DrawLimits& l)
{
    std::lock_guard lock(limitsMutex);
    limits = l;
}

bool DrawInOwnProcess(FileFormat format, const uint8_t* data, size_t size, const ImageInfo& info, Picture& out)
{
    const DrawLimits l = CurrentLimits();
    if (KnownNotDrawn(format, data, size, l)) return false;
    const std::string program = DrawingProgramPath();
    const auto tell = [&](const std::string& why) {
        plat::sys::LogWarning(std::string(FormatName(format)) + " picture of " + std::to_string(info.width) +
                              " x " + std::to_string(info.height) + ": " + why + "; it is not drawn");
    };

    Descriptor input(MemoryFileOf(data, size));
    int ends[2];
    if (input.Get() < 0 || ::pipe2(ends, O_CLOEXEC) != 0) {
        tell(std::string("its drawing could not be set up (") + std::strerror(errno) + ")");
        return false;
    }
    Descriptor pixels(ends[0]), pixelsOut(ends[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input.Get(), 0);
    posix_spawn_file_actions_adddup2(&actions, pixelsOut.Get(), kPixelsOut);
    // Nothing the libraries say reaches the terminal.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, kPixelsOut + 1);
    std::vector<std::string> argStrings = {program, format == FileFormat::Wmf ? "wmf" : "emf",
                                           std::to_string(l.cpuSeconds), std::to_string(l.addressSpace)};
    std::vector<char*> args;
    for (std::string& a : argStrings) args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<std::string> envStrings = DrawingEnvironment();
    std::vector<char*> env;
    for (std::string& e : envStrings) env.push_back(e.data());
    env.push_back(nullptr);

    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(l.milliseconds);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    pixelsOut.Close();
    input.Close();
    if (spawned != 0) {
        static std::once_flag told;
        std::call_once(told, [&] {
            plat::sys::LogWarning("the metafile drawing program " + program + " cannot be started (" +
                                  std::strerror(spawned) + "); WMF and EMF pictures are not drawn");
        });
        return false;
    }

    bool late = false;
    uint8_t head[8];
    Picture picture;
    picture.width = info.width;
    picture.height = info.height;
    bool ok = ReadBefore(pixels.Get(), head, sizeof head, deadline, &late) &&
              std::memcmp(head, &info.width, 4) == 0 && std::memcmp(head + 4, &info.height, 4) == 0;
    if (ok) {
        picture.bgra.resize(static_cast<size_t>(info.width) * info.height * 4);
        ok = ReadBefore(pixels.Get(), picture.bgra.data(), picture.bgra.size(), deadline, &late);
    }
    // A program that ended, or wrote something else, says why by its status.
    if (late) ::kill(pid, SIGKILL);
    pixels.Close();
    const int status = EndOf(pid, deadline, &late);
    ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == kDrawn;
    if (!ok) {
        const std::string why = WhyNotDrawn(status, late, l);
        if (!why.empty()) tell(why);
        NoteNotDrawn(format, data, size, l);
        return false;
    }
    out = std::move(picture);
    return true;
}

} // namespace image::metafile

namespace image {

bool DecodeWmf(const uint8_t* data, size_t size, Picture& out)
{
    ImageInfo info;
    return ReadWmfInfo(data, size, info) && metafile::DrawInOwnProcess(FileFormat::Wmf, data, size, info, out);
}

bool DecodeEmf(const uint8_t* data, size_t size, Picture& out)
{
    ImageInfo info;
    return ReadEmfInfo(data, size, info) && metafile::DrawInOwnProcess(FileFormat::Emf, data, size, info, out);
}

} // namespace image
