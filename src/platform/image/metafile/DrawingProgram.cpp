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
#include <QtGlobal>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/image/Image.h"
#include "platform/image/Metafiles.h"
#include "platform/image/metafile/Drawing.h"
#include "platform/image/metafile/Sandbox.h"

namespace {

using namespace image::metafile;

constexpr int kUsage = 2;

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
bool MakeApplication()
{
    static int argc = 1;
    static char name[] = "ostrevane-metafile";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* application = new QGuiApplication(argc, argv);
    return application != nullptr;
}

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
    if (!Limit(RLIMIT_CORE, 0, 0) || !Limit(RLIMIT_CPU, cpu, cpu + 1) || !Limit(RLIMIT_AS, space, space))
        return kUsage;
    // One arena: the address space is the picture's, not reserved for
    // threads the libraries may start.
    ::mallopt(M_ARENA_MAX, 1);
    qInstallMessageHandler(Silent);
    if (ConfineToReading().outcome == Confinement::kFailed) return kUnconfined;

    std::vector<uint8_t> bytes;
    if (!ReadAll(0, bytes)) return kRefused;
    image::ImageInfo info;
    const bool sound = format == image::FileFormat::Wmf ? image::ReadWmfInfo(bytes.data(), bytes.size(), info)
                                                        : image::ReadEmfInfo(bytes.data(), bytes.size(), info);
    if (!sound) return kRefused;
    std::vector<uint8_t> bgra(static_cast<size_t>(info.width) * info.height * 4);
    SetApplicationMaker(MakeApplication);
    switch (PlayMetafile(format, bytes.data(), bytes.size(), info, bgra.data())) {
    case Played::kDrawn: break;
    case Played::kRefused: return kRefused;
    case Played::kPastBound: return kPastBound;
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
