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
// again. Either way a picture is told on the terminal once, as long as it
// is among the last kRememberedPictures told.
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
#include <deque>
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

// Pictures remembered, the oldest forgotten first once there are more
// than kRememberedPictures. A screen shows a picture it shows again (the
// slot screen's frame, say) well within that many others refused or told,
// so a picture forgotten costs one more run and one more line at most,
// long after the last. Starting over instead would tell all the recent
// ones again at once, the pictures still on the screen among them.
class PictureMemo {
public:
    bool Holds(const PictureKey& key) const { return keys_.count(key) != 0; }
    // True where the picture was not remembered.
    bool Add(const PictureKey& key, size_t most)
    {
        if (!keys_.insert(key).second) return false;
        order_.push_back(key);
        KeepTo(most);
        return true;
    }
    void KeepTo(size_t most)
    {
        while (order_.size() > most) {
            keys_.erase(order_.front());
            order_.pop_front();
        }
    }

private:
    std::set<PictureKey> keys_;
    std::deque<PictureKey> order_;
};

std::mutex stateMutex;
DrawLimits limits = kDrawLimits;
size_t remembered = kRememberedPictures;
// The pictures that would be refused again, and those told on the terminal.
PictureMemo refused, told;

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
    return refused.Holds(key);
}

void NoteRefused(const PictureKey& key)
{
    std::lock_guard lock(stateMutex);
    refused.Add(key, remembered);
}

// True the first time a picture is to be told.
bool FirstTelling(const PictureKey& key)
{
    std::lock_guard lock(stateMutex);
    return told.Add(key, remembered);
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
    // Nothing the toolkit or fontconfig say reaches the terminal.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, kPixelsOut + 1);
    std::vector<std::string> argStrings = {program, format == FileFormat::Wmf ? "wmf" : "emf",
                                           std::to_string(l.cpuSeconds), std::to_string(l.addressSpace)};
    std::vector<char*> args;
    for (std::string& a : argStrings) args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<std::string> envStrings = DrawingEnvironment(environ);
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
//
// The run is held by the program's process descriptor, opened as soon as
// it starts: it is watched, signalled and reaped through that, so that
// nothing meant for it can reach another process that took its id after
// something else in this process reaped it. A kernel that cannot give or
// wait on a descriptor (before 5.4) has the run held by its id, signalled
// only after a look shows the program still this process's child, not yet
// reaped, whose id no other process can take; only a reaper elsewhere that
// takes it between the look and the signal could make the id another's.
class DrawingRun {
public:
    // The program just started as pid.
    explicit DrawingRun(pid_t pid) : pid_(pid), handle_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)))
    {
        // The descriptor names this process's child, not yet reaped, or
        // nothing: an id taken over before it was opened names another's.
        siginfo_t info{};
        if (handle_.Get() >= 0 && Wait(info, WNOHANG | WNOWAIT) != 0) {
            if (errno == ECHILD) lost_ = reaped_ = true;
            handle_.Close();
        }
    }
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
        while (!reaped_ && !Reap(WNOHANG)) {
            const int left = MillisecondsLeft(deadline);
            if (left == 0) {
                endedAtDeadline_ = true;
                End();
                return;
            }
            if (handle_.Get() >= 0) {
                pollfd p{handle_.Get(), POLLIN, 0};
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
        if (reaped_) return;
        if (handle_.Get() >= 0) {
            ::syscall(SYS_pidfd_send_signal, handle_.Get(), SIGKILL, nullptr, 0);
        } else {
            siginfo_t info{};
            if (Wait(info, WNOHANG | WNOWAIT) == 0 && info.si_pid == 0) ::kill(pid_, SIGKILL);
        }
        while (!Reap(0)) {
        }
    }

    // As a wait status.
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
    // The kernel's own wait, which gives the processor time of the child
    // it reaps; 0, or -1 with errno.
    long Wait(siginfo_t& info, int options)
    {
        return handle_.Get() >= 0 ? ::syscall(SYS_waitid, P_PIDFD, handle_.Get(), &info, WEXITED | options, &usage_)
                                  : ::syscall(SYS_waitid, P_PID, pid_, &info, WEXITED | options, &usage_);
    }
    // True once reaped (or when it cannot be waited on at all).
    bool Reap(int options)
    {
        siginfo_t info{};
        if (Wait(info, options) != 0) {
            lost_ = errno != EINTR;
            reaped_ = lost_;
            return reaped_;
        }
        if (info.si_pid == 0) return false;  // still running
        if (info.si_code == CLD_EXITED) status_ = W_EXITCODE(info.si_status, 0);
        else status_ = W_EXITCODE(0, info.si_status) | (info.si_code == CLD_DUMPED ? WCOREFLAG : 0);
        reaped_ = true;
        return true;
    }

    pid_t pid_;
    Descriptor handle_;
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
// error or the deadline (then late is set). got: how many it read.
bool ReadBefore(int fd, uint8_t* to, size_t size, Clock::time_point deadline, bool& late, size_t& got)
{
    got = 0;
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
        got += static_cast<size_t>(n);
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

// What the program named as the bound it would have passed.
std::string BoundPassed(DrawingBound bound)
{
    switch (bound) {
    case DrawingBound::kHeldClipRectangles:
        return "its clip regions would hold more than its bound of " + std::to_string(kMaxHeldClipRectangles) +
               " rectangles at once";
    case DrawingBound::kClipRegion:
        return "a clip region of it would hold more than its bound of " + std::to_string(kMaxRegionRects) +
               " rectangles";
    case DrawingBound::kHeldBitmapPixels:
        return "its objects' bitmaps would hold more than its bound of " + std::to_string(kMaxHeldBitmapPixels) +
               " pixels at once";
    case DrawingBound::kShapePoints:
        return "a shape or path of it would hold more than its bound of " + std::to_string(kMaxShapePoints) + " points";
    case DrawingBound::kNone: break;
    }
    return "its drawing would hold more than one of its bounds";
}

Ending EndingOf(const DrawingRun& run, const DrawLimits& l, DrawingBound bound)
{
    if (run.Lost()) return {"the drawing program's end could not be waited on"};
    const int status = run.Status();
    if (WIFEXITED(status)) {
        switch (WEXITSTATUS(status)) {
        case kDrawn: return {"the drawing program gave no picture of its size"};
        case kRefused: return {""};
        case kOutOfMemory:
            return {"drawing it needs more than its limit of " + std::to_string(l.addressSpace >> 20) + " MiB of memory"};
        case kPastBound: return {BoundPassed(bound)};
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

std::vector<std::string> DrawingEnvironment(const char* const* from)
{
    // Fontconfig's configuration, caches and the user's fonts are found
    // from these, its default language from the locale's; the toolkit's
    // off-screen platform reads nothing else that the drawing needs.
    static constexpr std::string_view kKept[] = {
        "HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "FONTCONFIG_FILE",
        "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "FC_LANG", "LANG", "LANGUAGE"};
    std::vector<std::string> env;
    for (const char* const* e = from; e && *e; ++e) {
        const std::string_view v = *e;
        const size_t equals = v.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view name = v.substr(0, equals);
        if (name.starts_with("LC_") || std::find(std::begin(kKept), std::end(kKept), name) != std::end(kKept))
            env.emplace_back(v);
    }
    // The toolkit draws off screen (it needs no display, only fonts), and
    // the C library's allocator asks for large pages: the program is new
    // for each picture, and touching a fresh picture's pixels 4 KiB at a
    // time can cost more than drawing them.
    env.emplace_back("QT_QPA_PLATFORM=offscreen");
    env.emplace_back("GLIBC_TUNABLES=glibc.malloc.hugetlb=1");
    return env;
}

void RememberPictures(size_t count)
{
    std::lock_guard lock(stateMutex);
    remembered = count;
    refused.KeepTo(count);
    told.KeepTo(count);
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
    if (spawned != 0) {
        static std::once_flag toldOnce;
        std::call_once(toldOnce, [&] {
            plat::sys::LogWarning("the metafile drawing program " + program + " cannot be started (" +
                                  std::strerror(spawned) + "); WMF and EMF pictures are not drawn");
        });
        return false;
    }
    DrawingRun run(pid);
    pixelsOut.Close();
    input.Close();
    Picture picture;
    picture.width = info.width;
    picture.height = info.height;
    const size_t pictureBytes = static_cast<size_t>(info.width) * info.height * 4;
    picture.bgra.reserve(pictureBytes);
    InLargePages(picture.bgra.data(), pictureBytes);
    picture.bgra.resize(pictureBytes);
    bool late = false;
    size_t got = 0;
    const bool read = ReadBefore(pixels.Get(), picture.bgra.data(), pictureBytes, deadline, late, got);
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
    // Past a bound the program wrote one byte, which names it.
    const Ending ending = EndingOf(run, l, got == 1 ? static_cast<DrawingBound>(picture.bgra[0]) : DrawingBound::kNone);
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
