// The drawing program: one metafile picture, read on standard input and
// drawn by its library, its pixels written to descriptor kPixelsOut
// (Metafiles.h). Before it reads a byte it holds itself to the processor
// time and address space it is given, and it leaves no core behind, so
// that whatever a file makes the libraries do ends there.
//
//   ostrevane-metafile wmf|emf CPU_SECONDS ADDRESS_SPACE_BYTES
#include <QGuiApplication>
#include <QtGlobal>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/image/Image.h"
#include "platform/image/Metafiles.h"
#include "platform/image/metafile/Drawing.h"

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

int Draw(int argc, char** argv)
{
    if (argc != 4) return kUsage;
    const std::string format = argv[1];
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

    std::vector<uint8_t> bytes;
    if (!ReadAll(0, bytes)) return kRefused;
    image::Picture picture;
    bool drawn = false;
    if (format == "wmf") {
        drawn = DrawWmf(bytes.data(), bytes.size(), picture);
    } else if (format == "emf") {
        // The toolkit's fonts, for text, need an application; it draws off
        // screen.
        int qtArgc = 1;
        char* qtArgv[] = {argv[0], nullptr};
        QGuiApplication app(qtArgc, qtArgv);
        drawn = DrawEmf(bytes.data(), bytes.size(), picture);
    } else {
        return kUsage;
    }
    if (!drawn) return kRefused;
    const uint32_t size[2] = {picture.width, picture.height};
    if (!WriteWhole(kPixelsOut, size, sizeof size) || !WriteWhole(kPixelsOut, picture.bgra.data(), picture.bgra.size()))
        return kRefused;
    return kDrawn;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return Draw(argc, argv);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
}
