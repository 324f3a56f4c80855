// Metafile pictures drawn in the drawing program (Metafiles.h): the file's
// bytes go to it in a memory file on its standard input, the pixels come
// back through a pipe, and it is ended when it runs past its time. Nothing
// here waits on the program longer than the picture's limits allow, the
// program is reaped whichever way a drawing is left, and nothing it writes
// is taken but a picture of the size the header gave, and only once it
// has said it drew it.
//
// A picture the program did not draw is refused at once when shown again
// only where the same would come again: the file refused, the memory or the
// processor time used up, a crash. One that ran out of wall-clock time with
// its processor time under the limit found the machine busy, and is tried
// again. Either way a picture is told on the terminal once.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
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

// A picture by its format, bytes and the limits it had.
using PictureKey = std::tuple<FileFormat, size_t, size_t, uint32_t, uint32_t, uint64_t>;

std::mutex stateMutex;
DrawLimits limits = kDrawLimits;
// The pictures that would be refused again (the slot screen's frame, say,
// is shown many times), and those told on the terminal.
std::set<PictureKey> refused, told;

DrawLimits CurrentLimits()
{
    std::lock_guard lock(stateMutex);
    return limits;
}

PictureKey KeyOf(FileFormat format, const uint8_t* data, size_t size, const DrawLimits& l)
{
    const size_t hash = std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(data), size));
    return std::make_tuple(format, size, hash, l.milliseconds, l.cpuSeconds, l.addressSpace);
}

bool Refused(const PictureKey& key)
{
    std::lock_guard lock(stateMutex);
    return refused.count(key) != 0;
}

void NoteRefused(const PictureKey& key)
{
    std::lock_guard lock(stateMutex);
    refused.insert(key);
}

// True the first time a picture is to be told.
bool FirstTelling(const PictureKey& key)
{
    std::lock_guard lock(stateMutex);
    return told.insert(key).second;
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
// off screen (it needs no display, only fonts), and the C library's
// allocator told to ask for large pages: the program is new for each
// picture, and touching a fresh picture's pixels 4 KiB at a time can cost
// more than drawing them.
std::vector<std::string> DrawingEnvironment()
{
    constexpr std::string_view kPlatform = "QT_QPA_PLATFORM=", kTunables = "GLIBC_TUNABLES=";
    std::string tunables = std::string(kTunables) + "glibc.malloc.hugetlb=1";
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const std::string_view v = *e;
        if (v.starts_with(kTunables)) tunables.append(":").append(v.substr(kTunables.size()));
        else if (!v.starts_with(kPlatform)) env.emplace_back(v);
    }
    env.emplace_back(std::string(kPlatform) + "offscreen");
    env.push_back(tunables);
    return env;
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { Close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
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

// Starts the program on the file in input, drawing into pixels; the error
// posix_spawn gives.
int StartProgram(const std::string& program, FileFormat format, const DrawLimits& l, int input, int pixels, pid_t& pid)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, 0);
    posix_spawn_file_actions_adddup2(&actions, pixels, kPixelsOut);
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
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned;
}

using Clock = std::chrono::steady_clock;

constexpr int kPipeBytes = 1 << 20;

int MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

// One run of the drawing program. Its owner ends and reaps it when it
// goes, whichever way the drawing is left; its status and processor time
// come from its reaping.
class DrawingRun {
public:
    explicit DrawingRun(pid_t pid) : pid_(pid) {}
    ~DrawingRun()
    {
        if (!reaped_) End();
    }
    DrawingRun(const DrawingRun&) = delete;
    DrawingRun& operator=(const DrawingRun&) = delete;

    // Waits for the program's end until the deadline, and ends it there.
    void EndBy(Clock::time_point deadline)
    {
        // Its descriptor is readable once it has ended; a kernel without
        // one is asked every millisecond.
        const Descriptor ended(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
        while (!reaped_ && !Reap(WNOHANG)) {
            const int left = MillisecondsLeft(deadline);
            if (left == 0) {
                endedAtDeadline_ = true;
                End();
                return;
            }
            if (ended.Get() >= 0) {
                pollfd p{ended.Get(), POLLIN, 0};
                ::poll(&p, 1, left);
            } else {
                ::usleep(1000);
            }
        }
    }
    // Ends it at the deadline, before anything else can end it.
    void EndAtDeadline()
    {
        if (reaped_) return;
        endedAtDeadline_ = true;
        End();
    }
    // Ends it now.
    void End()
    {
        ::kill(pid_, SIGKILL);
        while (!Reap(0)) {
        }
    }

    int Status() const { return status_; }
    // Whether its end could not be waited on (children reaped elsewhere):
    // its status says nothing then.
    bool Lost() const { return lost_; }
    bool EndedAtDeadline() const { return endedAtDeadline_; }
    // Its own processor time, user and system.
    double ProcessorSeconds() const
    {
        const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
        return seconds(usage_.ru_utime) + seconds(usage_.ru_stime);
    }

private:
    // True once reaped (or when it cannot be waited on at all).
    bool Reap(int options)
    {
        const pid_t r = ::wait4(pid_, &status_, options, &usage_);
        lost_ = r < 0 && errno != EINTR;
        reaped_ = r == pid_ || lost_;
        return reaped_;
    }

    pid_t pid_;
    bool reaped_ = false;
    bool lost_ = false;
    bool endedAtDeadline_ = false;
    int status_ = 0;
    rusage usage_{};
};

// Asks the kernel to back the pages of a buffer not yet touched with large
// pages where it can: a fresh picture's first touch then costs a few
// faults instead of one for each 4 KiB.
void InLargePages(uint8_t* buffer, size_t size)
{
    constexpr uintptr_t kLarge = uintptr_t{2} << 20;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(buffer) + kLarge - 1) & ~(kLarge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(buffer) + size) & ~(kLarge - 1);
    if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

// Reads exactly size bytes before the deadline; false at an early end, an
// error or the deadline (then late is set).
bool ReadBefore(int fd, uint8_t* to, size_t size, Clock::time_point deadline, bool& late)
{
    while (size > 0) {
        const int left = MillisecondsLeft(deadline);
        if (left == 0) {
            late = true;
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, left);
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

const char* FormatName(FileFormat format) { return format == FileFormat::Wmf ? "a WMF" : "an EMF"; }

// How a run that gave no picture ended: why, for the terminal (empty where
// the file itself was refused, which the picture loader's own failure
// tells), and whether the same would come again.
struct Ending {
    std::string why;
    bool comesAgain = true;
};

Ending EndingOf(const DrawingRun& run, const DrawLimits& l)
{
    if (run.Lost()) return {"the drawing program's end could not be waited on"};
    const int status = run.Status();
    if (WIFEXITED(status)) {
        switch (WEXITSTATUS(status)) {
        case kDrawn: return {"the drawing program gave no picture of its size"};
        case kRefused: return {""};
        case kOutOfMemory:
            return {"drawing it needs more than its limit of " + std::to_string(l.addressSpace >> 20) + " MiB of memory"};
        case kPastBound:
            return {"its clip regions would hold more than its bound of " + std::to_string(kMaxHeldClipRectangles) +
                    " rectangles at once"};
        default: return {"the drawing program ended with status " + std::to_string(WEXITSTATUS(status))};
        }
    }
    if (!WIFSIGNALED(status)) return {"the drawing program stopped with status " + std::to_string(status)};
    // The processor time the program really took says which limit it met:
    // the kernel's warning at the limit, its end a second later, or ours at
    // the deadline.
    const int sig = WTERMSIG(status);
    if (sig == SIGXCPU || (sig == SIGKILL && run.ProcessorSeconds() >= l.cpuSeconds))
        return {"drawing it took more than its limit of " + std::to_string(l.cpuSeconds) + " s of processor time"};
    // Ended by us at the deadline, whatever signal came first (a program
    // still writing meets the pipe closed behind it).
    if (run.EndedAtDeadline())
        return {"drawing it took longer than its limit of " + std::to_string(l.milliseconds) + " ms of wall-clock time",
                false};
    return {std::string("its drawing stopped on signal ") + std::to_string(sig) + " (" + ::strsignal(sig) + ")"};
}

} // namespace

void UseDrawLimits(const DrawLimits& l)
{
    std::lock_guard lock(stateMutex);
    limits = l;
}

bool DrawInOwnProcess(FileFormat format, const uint8_t* data, size_t size, const ImageInfo& info, Picture& out)
{
    const DrawLimits l = CurrentLimits();
    const PictureKey key = KeyOf(format, data, size, l);
    if (Refused(key)) return false;
    const std::string program = DrawingProgramPath();
    const auto tell = [&](const std::string& why) {
        if (!why.empty() && FirstTelling(key))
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
    // The most a pipe may hold without privilege, so that the pixels come
    // in a sixteenth of the turns.
    ::fcntl(pixels.Get(), F_SETPIPE_SZ, kPipeBytes);

    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(l.milliseconds);
    pid_t pid = 0;
    const int spawned = StartProgram(program, format, l, input.Get(), pixelsOut.Get(), pid);
    pixelsOut.Close();
    input.Close();
    if (spawned != 0) {
        static std::once_flag toldOnce;
        std::call_once(toldOnce, [&] {
            plat::sys::LogWarning("the metafile drawing program " + program + " cannot be started (" +
                                  std::strerror(spawned) + "); WMF and EMF pictures are not drawn");
        });
        return false;
    }
    DrawingRun run(pid);
    Picture picture;
    picture.width = info.width;
    picture.height = info.height;
    const size_t pictureBytes = static_cast<size_t>(info.width) * info.height * 4;
    picture.bgra.reserve(pictureBytes);
    InLargePages(picture.bgra.data(), pictureBytes);
    picture.bgra.resize(pictureBytes);
    bool late = false;
    const bool read = ReadBefore(pixels.Get(), picture.bgra.data(), pictureBytes, deadline, late);
    // A program past its time is ended before its pipe is closed behind it;
    // one that ended early, or wrote too little, says why by its status;
    // nothing it writes past the picture is read.
    if (late) run.EndAtDeadline();
    pixels.Close();
    run.EndBy(deadline);
    const bool exited = !run.Lost() && WIFEXITED(run.Status());
    if (read && exited && WEXITSTATUS(run.Status()) == kDrawn) {
        out = std::move(picture);
        return true;
    }
    if (exited && WEXITSTATUS(run.Status()) == kUnconfined) {
        NoteRefused(key);
        static std::once_flag toldOnce;
        std::call_once(toldOnce, [&] {
            plat::sys::LogWarning("the metafile drawing program cannot confine itself to reading files, as the "
                                  "kernel's Landlock offers; WMF and EMF pictures are not drawn");
        });
        return false;
    }
    const Ending ending = EndingOf(run, l);
    if (ending.comesAgain) NoteRefused(key);
    tell(ending.why);
    return false;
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
