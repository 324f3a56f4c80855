// The drawing program's confinement (Sandbox.h) through Landlock's own
// calls. A ruleset handles every file system right the kernel's version
// knows, so that each is refused unless a rule grants it, and the rules
// grant reading alone; from version 4 on it handles the network ports it
// knows and grants none, from version 6 on it keeps signals and abstract
// sockets inside the program. The system's header may be older than the
// kernel: the newer rights are numbered here.
#include "platform/image/metafile/Sandbox.h"

#include <QLibraryInfo>
#include <QString>

#include <fontconfig/fontconfig.h>
#include <linux/landlock.h>

#include <fcntl.h>
#include <link.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace image::metafile {
namespace {

// Rights the header may not know yet, by the version that brought them.
constexpr uint64_t kAccessFsRefer = uint64_t{1} << 13;     // 2
constexpr uint64_t kAccessFsTruncate = uint64_t{1} << 14;  // 3
constexpr uint64_t kAccessFsIoctlDev = uint64_t{1} << 15;  // 5
constexpr uint64_t kAccessNetBindTcp = 1, kAccessNetConnectTcp = 2;  // 4
constexpr uint64_t kScopeAbstractUnixSocket = 1, kScopeSignal = 2;  // 6

// The ruleset's attributes as a kernel of version 6 or later reads them;
// an older one is given only the fields it knows.
struct RulesetAttributes {
    uint64_t handledAccessFs = 0;
    uint64_t handledAccessNet = 0;
    uint64_t scoped = 0;
};

constexpr uint64_t kReadFile = LANDLOCK_ACCESS_FS_READ_FILE, kReadDir = LANDLOCK_ACCESS_FS_READ_DIR;

// Every file system right a kernel of that version handles.
uint64_t FileSystemRights(int abi)
{
    uint64_t rights = (uint64_t{1} << 13) - 1;  // executing to making symbolic links: version 1
    if (abi >= 2) rights |= kAccessFsRefer;
    if (abi >= 3) rights |= kAccessFsTruncate;
    if (abi >= 5) rights |= kAccessFsIoctlDev;
    return rights;
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// The step that failed and the error it met, told by errno.
std::string Failure(const char* step, const std::string& what = "")
{
    const int error = errno;
    return std::string(step) + (what.empty() ? "" : " " + what) + ": " + std::strerror(error);
}

// Whether a real path lies at least two folders down (/usr/lib, not /usr
// or /).
bool DeepEnough(const std::string& real) { return std::count(real.begin(), real.end(), '/') >= 2; }

std::string FolderOf(const std::string& path) { return path.substr(0, std::max<size_t>(path.rfind('/'), 1)); }

// Each string of a fontconfig list, which the call takes.
template <class OnEach>
void EachOf(FcStrList* list, OnEach&& onEach)
{
    if (!list) return;
    while (const FcChar8* s = FcStrListNext(list)) onEach(std::string(reinterpret_cast<const char*>(s)));
    FcStrListDone(list);
}

} // namespace

std::vector<std::string> ReadablePathsOf(const std::vector<std::string>& found)
{
    std::set<std::string> paths;
    for (const std::string& path : found) {
        char real[PATH_MAX];
        if (path.empty() || path[0] != '/' || !::realpath(path.c_str(), real) || !DeepEnough(real)) continue;
        paths.insert(real);
    }
    return {paths.begin(), paths.end()};
}

std::vector<std::string> ReadablePaths()
{
    std::vector<std::string> found;
    // The folders of every object loaded: the libraries that the toolkit's
    // plugins need later lie beside those it needs now, or beneath them.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* to) {
            const std::string name = info->dlpi_name ? info->dlpi_name : "";
            if (name.find('/') == std::string::npos) return 0;  // this program, the kernel's own object
            auto& found = *static_cast<std::vector<std::string>*>(to);
            found.push_back(FolderOf(name));
            char real[PATH_MAX];
            if (::realpath(name.c_str(), real)) found.push_back(FolderOf(real));
            return 0;
        },
        &found);
    // The loader's index of libraries, so that a plugin's libraries are
    // found where they would be found unconfined.
    found.push_back("/etc/ld.so.cache");
    found.push_back(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString());
    // Fontconfig's configuration, loaded here with its fonts, as the
    // toolkit would load it at the first text: it is the one the toolkit
    // then takes, and it names the folders wherever the user's
    // configuration puts them.
    found.push_back("/etc/fonts");
    if (FcConfig* config = FcConfigGetCurrent()) {
        const auto add = [&](const std::string& path) { found.push_back(path); };
        EachOf(FcConfigGetConfigDirs(config), add);
        EachOf(FcConfigGetConfigFiles(config), add);
        EachOf(FcConfigGetFontDirs(config), add);
        EachOf(FcConfigGetCacheDirs(config), add);
    }
    return ReadablePathsOf(found);
}

int LandlockVersion()
{
    const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi >= 0) return static_cast<int>(abi);
    // Built without it, or turned off at boot.
    return errno == ENOSYS || errno == EOPNOTSUPP ? 0 : -1;
}

Confinement ConfineToReading()
{
    Confinement c;
    c.abi = LandlockVersion();
    if (c.abi == 0) {
        c.outcome = Confinement::kNotOffered;
        return c;
    }
    if (c.abi < 0) {
        c.abi = 0;
        c.failure = Failure("asking the kernel's Landlock version");
        return c;
    }
    RulesetAttributes attributes;
    attributes.handledAccessFs = FileSystemRights(c.abi);
    size_t attributesSize = sizeof attributes.handledAccessFs;
    if (c.abi >= 4) {
        attributes.handledAccessNet = kAccessNetBindTcp | kAccessNetConnectTcp;
        attributesSize += sizeof attributes.handledAccessNet;
    }
    if (c.abi >= 6) {
        attributes.scoped = kScopeAbstractUnixSocket | kScopeSignal;
        attributesSize += sizeof attributes.scoped;
    }

    const std::vector<std::string> readable = ReadablePaths();
    const Descriptor ruleset(static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attributes, attributesSize, 0)));
    if (ruleset.Get() < 0) {
        c.failure = Failure("making the Landlock ruleset");
        return c;
    }
    for (const std::string& path : readable) {
        // A folder that is not there holds nothing to read.
        const Descriptor at(::open(path.c_str(), O_PATH | O_CLOEXEC));
        if (at.Get() < 0) continue;
        struct stat st{};
        if (::fstat(at.Get(), &st) != 0) continue;
        landlock_path_beneath_attr rule{};
        rule.allowed_access = S_ISDIR(st.st_mode) ? kReadFile | kReadDir : kReadFile;
        rule.parent_fd = at.Get();
        if (::syscall(SYS_landlock_add_rule, ruleset.Get(), LANDLOCK_RULE_PATH_BENEATH, &rule, 0) != 0) {
            c.failure = Failure("granting reading beneath", path);
            return c;
        }
    }
    // The kernel confines a process without privileges only once nothing it
    // runs can gain them.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        c.failure = Failure("giving up new privileges");
        return c;
    }
    if (::syscall(SYS_landlock_restrict_self, ruleset.Get(), 0) != 0) {
        c.failure = Failure("restricting the program to its ruleset");
        return c;
    }
    c.outcome = Confinement::kConfined;
    return c;
}

} // namespace image::metafile
