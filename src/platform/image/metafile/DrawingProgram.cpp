// The drawing program: one metafile picture, read on standard input and
// played into its pixels, which it writes to descriptor kPixelsOut
// (Metafiles.h). Before it reads a byte it holds itself to the processor
// time and address space it is given, leaves no core behind and confines
// itself to reading the files its libraries need (Sandbox.h), so that
// whatever a file makes the player or the toolkit do ends there. It makes
// the toolkit's application only when a picture first draws text.
//
//   ostrevane-metafile wmf|emf CPU_SECONDS ADDRESS_SPACE_BYTES
#include <QGuiApplication>
#include <QThreadPool>
#include <QtGlobal>

#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/image/Image.h"
#include "platform/image/Metafiles.h"
#include "platform/image/metafile/Drawing.h"
#include "platform/image/metafile/Sandbox.h"

// Memory the program could not have. The player checks what it asks for,
// but the libraries under it do not all check theirs: a toolkit's region or
// rasteriser, or fontconfig, given no memory may write through the null
// pointer or abort. Every allocation goes through here and a failed one is
// noted, so that such a crash after it ends the program as out of memory,
// which it is, and not as a crash of unknown cause.
namespace {
volatile sig_atomic_t allocationFailed = 0;
}

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);

void* malloc(size_t size)
{
    void* p = __libc_malloc(size);
    if (!p && size) allocationFailed = 1;
    return p;
}

void* calloc(size_t count, size_t size)
{
    void* p = __libc_calloc(count, size);
    if (!p && count && size) allocationFailed = 1;
    return p;
}

void* realloc(void* old, size_t size)
{
    void* p = __libc_realloc(old, size);
    if (!p && size) allocationFailed = 1;
    return p;
}

void* memalign(size_t alignment, size_t size)
{
    void* p = __libc_memalign(alignment, size);
    if (!p && size) allocationFailed = 1;
    return p;
}

void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, size_t alignment, size_t size)
{
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* p = memalign(alignment, size);
    if (!p && size) return ENOMEM;
    *out = p;
    return 0;
}
}

namespace {

using namespace image::metafile;

constexpr int kUsage = 2;

// The address space the program may hold, and its own count of what it
// holds (/proc/self/statm, opened before the confinement and read afresh
// from its start each time).
rlim_t addressSpace = 0;
int statm = -1;
uint64_t pageSize = 4096;

// Whether the address space held lies within a margin of the limit: a
// library that maps a file or grows a stack there fails without an
// allocation of the heap's. Safe in a signal handler.
bool NearTheLimit()
{
    constexpr uint64_t kMargin = uint64_t{16} << 20;
    char text[64];
    const ssize_t n = statm < 0 ? -1 : ::pread(statm, text, sizeof text - 1, 0);
    if (n <= 0) return false;
    uint64_t pages = 0;
    for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i) pages = pages * 10 + uint64_t(text[i] - '0');
    return pages * pageSize + kMargin >= addressSpace;
}

// A fault or an abort after an allocation failed, or with the address
// space at its limit, is the end of a drawing that needed more memory than
// it may have. Any other comes back as it was: the handler is undone, and
// the fault or abort happens again.
void EndOutOfMemory(int)
{
    if (allocationFailed || NearTheLimit()) ::_exit(kOutOfMemory);
}

// The handler runs on a stack of its own, for a fault of a stack that
// could not grow; each thread has its own.
bool HandleSignalsOnAStackOfTheirOwn()
{
    static thread_local char altStack[64 * 1024];
    const stack_t stack{altStack, 0, sizeof altStack};
    return ::sigaltstack(&stack, nullptr) == 0;
}

bool WatchForFaultsAfterFailedAllocations()
{
    if (!HandleSignalsOnAStackOfTheirOwn()) return false;
    struct sigaction action{};
    action.sa_handler = EndOutOfMemory;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    ::sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGABRT})
        if (::sigaction(signal, &action, nullptr) != 0) return false;
    return true;
}

bool Limit(int resource, rlim_t soft, rlim_t hard)
{
    const rlimit r{soft, hard};
    return ::setrlimit(resource, &r) == 0;
}

bool ReadAll(int fd, std::vector<uint8_t>& bytes)
{
    struct stat st{};
    if (::fstat(fd, &st) != 0 || st.st_size < 0) return false;
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

void Silent(QtMsgType, const QMessageLogContext&, const QString&) {}

// The application text needs, made once and kept to the program's end; it
// draws off screen, as the environment the game gives says.
bool MakeApplicationHere()
{
    static int argc = 1;
    static char name[] = "ostrevane-metafile";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* application = new QGuiApplication(argc, argv);
    return application != nullptr;
}

// The drawing runs on one thread, a thread of the toolkit's own pool. The
// toolkit spreads a large fill or conversion over its pool, waking threads
// and waiting on them for each, which costs more than it saves on a long
// line in a wide pen and takes the game's other cores for a picture's
// whole time; on a thread of its pool it does the work where it is. So
// the program's processor time is never more than its wall time. The main
// thread waits, and makes the application on the drawing's first text,
// as the toolkit wants it made there.
class DrawingThread {
public:
    // Starts the thread, which waits for its work; before the address space
    // is held, so that its stack is there whatever the picture takes.
    bool Start()
    {
        return QThreadPool::globalInstance()->tryStart([this] {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return work_ != nullptr; });
            lock.unlock();
            if (HandleSignalsOnAStackOfTheirOwn()) (*work_)();
            lock.lock();
            done_ = true;
            changed_.notify_all();
        });
    }
    // Runs work on the thread, and waits for it.
    void Run(const std::function<void()>& work)
    {
        std::unique_lock lock(mutex_);
        work_ = &work;
        changed_.notify_all();
        for (;;) {
            changed_.wait(lock, [this] { return done_ || asked_; });
            if (done_) return;
            asked_ = false;
            lock.unlock();
            const bool made = MakeApplicationHere();
            lock.lock();
            made_ = made;
            answered_ = true;
            changed_.notify_all();
        }
    }
    // For the work: the application, made by the main thread.
    bool Application()
    {
        std::unique_lock lock(mutex_);
        if (!answered_) {
            asked_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return answered_; });
        }
        return made_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    const std::function<void()>* work_ = nullptr;
    bool done_ = false, asked_ = false, answered_ = false, made_ = false;
};

DrawingThread drawing;

bool MakeApplication() { return drawing.Application(); }

int Draw(int argc, char** argv)
{
    if (argc != 4) return kUsage;
    const std::string name = argv[1];
    const image::FileFormat format = name == "wmf"   ? image::FileFormat::Wmf
                                     : name == "emf" ? image::FileFormat::Emf
                                                     : image::FileFormat::Unknown;
    if (format == image::FileFormat::Unknown) return kUsage;
    char* end = nullptr;
    const unsigned long long cpu = std::strtoull(argv[2], &end, 10);
    if (*end || cpu == 0) return kUsage;
    const unsigned long long space = std::strtoull(argv[3], &end, 10);
    if (*end || space == 0) return kUsage;
    // Past the soft limit of processor time the program is told to stop,
    // a second later it is ended.
    if (!Limit(RLIMIT_CORE, 0, 0) || !Limit(RLIMIT_CPU, cpu, cpu + 1)) return kUsage;
    // One arena: the address space is the picture's, not reserved for
    // threads the libraries may start.
    ::mallopt(M_ARENA_MAX, 1);
    qInstallMessageHandler(Silent);
    addressSpace = space;
    statm = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (const long page = ::sysconf(_SC_PAGESIZE); page > 0) pageSize = uint64_t(page);
    // The confinement loads fontconfig's configuration, from the system's
    // files alone, before the address space is held: fontconfig does not
    // survive running out of memory while it parses it, and what it takes
    // there is the same for every picture.
    if (ConfineToReading().outcome == Confinement::kFailed) return kUnconfined;
    if (!drawing.Start() || !WatchForFaultsAfterFailedAllocations() || !Limit(RLIMIT_AS, space, space))
        return kUsage;

    std::vector<uint8_t> bytes;
    if (!ReadAll(0, bytes)) return kRefused;
    image::ImageInfo info;
    const bool sound = format == image::FileFormat::Wmf ? image::ReadWmfInfo(bytes.data(), bytes.size(), info)
                                                        : image::ReadEmfInfo(bytes.data(), bytes.size(), info);
    if (!sound) return kRefused;
    std::vector<uint8_t> bgra(static_cast<size_t>(info.width) * info.height * 4);
    SetApplicationMaker(MakeApplication);
    DrawingBound bound = DrawingBound::kNone;
    Played played = Played::kRefused;
    drawing.Run([&] { played = PlayMetafile(format, bytes.data(), bytes.size(), info, bgra.data(), &bound); });
    switch (played) {
    case Played::kDrawn: break;
    case Played::kRefused: return kRefused;
    case Played::kOutOfMemory: return kOutOfMemory;
    case Played::kPastBound: {
        // The bound passed, for the line the game tells.
        const auto code = static_cast<uint8_t>(bound);
        WriteWhole(kPixelsOut, &code, 1);
        return kPastBound;
    }
    }
    return WriteWhole(kPixelsOut, bgra.data(), bgra.size()) ? kDrawn : kRefused;
}

} // namespace

// The program ends without running the toolkit's or the libraries'
// destructors: what they would free goes with the process, and none of
// them can turn a drawn picture into a crash on the way out.
int main(int argc, char** argv)
{
    int status = kOutOfMemory;
    try {
        status = Draw(argc, argv);
    } catch (const std::bad_alloc&) {
        status = kOutOfMemory;
    }
    std::fflush(nullptr);
    ::_exit(status);
}
