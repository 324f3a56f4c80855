// The drawing program's confinement and what it leaves the program: once
// confined, a process reads its libraries and fonts and nothing else, and
// writes, makes, removes and runs nothing; a picture's text drawn by the
// confined program comes out as this process draws it.
#include <gtest/gtest.h>


#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/image/Image.h"
#include "platform/image/Metafiles.h"
#include "platform/image/metafile/Drawing.h"
#include "platform/image/metafile/Sandbox.h"
#include "support/GuiApplication.h"
#include "support/MetafileWriter.h"
#include "support/Skips.h"
#include "support/StderrCapture.h"
#include "support/TempDir.h"

using namespace image;
using support::Bytes;
using support::EmfWriter;

namespace {

// The file fontconfig gives for a family.
std::string FontFileOf(const char* family)
{
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string file;
    FcChar8* name = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &name) == FcResultMatch)
        file = reinterpret_cast<const char*>(name);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return file;
}

// The toolkit's own library file.
std::string ToolkitLibraryFile()
{
    Dl_info info{};
    return ::dladdr(reinterpret_cast<void*>(&qVersion), &info) && info.dli_fname ? info.dli_fname : "";
}

// What one confined attempt came to: "ok" or the error's name.
std::string Outcome(int result)
{
    return result >= 0 ? "ok" : strerrorname_np(errno);
}

std::string ReadOutcome(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Outcome(fd);
    char byte = 0;
    const ssize_t n = ::read(fd, &byte, 1);
    ::close(fd);
    return n == 1 ? "ok" : "unread";
}

std::string CloseOutcome(int fd)
{
    if (fd >= 0) ::close(fd);
    return Outcome(fd);
}

// Runs checks() in a child of this process, which has this thread alone,
// and gives what the child wrote; the child ends without this process's
// exit handlers (the leak checker's among them, which reads what the
// confinement forbids).
std::string InChild(const std::function<std::string()>& checks)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ends[0]);
        const std::string report = checks();
        const bool written = ::write(ends[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(ends[1]);
    std::string report;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(ends[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) report.append(buffer, static_cast<size_t>(n));
    ::close(ends[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report += "\nthe child ended with status " + std::to_string(status);
    return report;
}

} // namespace

// Each attempt of a confined process against what it may do: read the
// libraries and the fonts; read nothing else, even in a folder made for
// it; write, make, remove, rename or run nothing, even in the temporary
// folder; and, where the kernel knows networking, open no connection.
TEST(MetafileProgram, TheConfinedProgramReadsItsLibrariesAndFontsAndNothingElse)
{
    const int abi = metafile::LandlockVersion();
    if (abi <= 0) return support::SkipWithout("Landlock in this kernel");
    support::TempDir dir;
    dir.Write("kept.txt", std::string("kept"));
    const std::string font = FontFileOf("Sans"), library = ToolkitLibraryFile();
    ASSERT_FALSE(font.empty());
    ASSERT_FALSE(library.empty());
    // A connection refused at once where nothing confines the process.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(1);
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

    const std::string report = InChild([&] {
        const metafile::Confinement c = metafile::ConfineToReading();
        if (c.outcome != metafile::Confinement::kConfined) return "not confined: " + c.failure;
        std::string r;
        const auto expect = [&](const char* what, const std::string& got, const std::string& wanted) {
            if (got != wanted) r += std::string(what) + ": " + got + ", not " + wanted + "\n";
        };
        expect("reading a font", ReadOutcome(font), "ok");
        expect("reading a library", ReadOutcome(library), "ok");
        expect("reading a file in a fresh folder", ReadOutcome(dir.File("kept.txt")), "EACCES");
        expect("listing a fresh folder", CloseOutcome(::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY)), "EACCES");
        expect("writing a file", CloseOutcome(::open(dir.File("kept.txt").c_str(), O_WRONLY)), "EACCES");
        expect("making a file", CloseOutcome(::open(dir.File("new").c_str(), O_WRONLY | O_CREAT, 0600)), "EACCES");
        const std::string inTmp = "/tmp/ostrevane-confined-" + std::to_string(::getpid());
        expect("making a file in /tmp", CloseOutcome(::open(inTmp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600)),
               "EACCES");
        expect("making a folder", Outcome(::mkdir(dir.File("folder").c_str(), 0700)), "EACCES");
        expect("removing a file", Outcome(::unlink(dir.File("kept.txt").c_str())), "EACCES");
        expect("renaming a file", Outcome(::rename(dir.File("kept.txt").c_str(), dir.File("moved").c_str())),
               "EACCES");
        expect("writing a font", CloseOutcome(::open(font.c_str(), O_WRONLY)), "EACCES");
        if (abi >= 4) {
            const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            expect("connecting", Outcome(::connect(s, reinterpret_cast<const sockaddr*>(&local), sizeof local)),
                   "EACCES");
            if (s >= 0) ::close(s);
        }
        const char* argv[] = {"/bin/true", nullptr};
        ::execv(argv[0], const_cast<char* const*>(argv));
        expect("running a program", strerrorname_np(errno), "EACCES");
        return r;
    });
    EXPECT_EQ(report, "");
    EXPECT_EQ(dir.List(), std::vector<std::string>{"kept.txt"});
}

namespace {

// Wide text at (x, y) in an EMF's long text record, its characters after
// the record's fixed part.
std::vector<uint32_t> TextAt(uint32_t x, uint32_t y, const std::u16string& text)
{
    const uint32_t count = static_cast<uint32_t>(text.size());
    std::vector<uint32_t> w = {0, 0, 480, 96, 1, 0x3F800000, 0x3F800000, x, y, count, 76, 0, 0, 0, 480, 96, 0};
    for (size_t i = 0; i < text.size(); i += 2)
        w.push_back(text[i] | (i + 1 < text.size() ? uint32_t{text[i + 1]} << 16 : 0));
    return w;
}

// A font of that face and height made in the handle slot given, as its
// record holds it.
std::vector<uint32_t> Font(uint32_t slot, int32_t height, const std::u16string& face)
{
    std::vector<uint32_t> w = {slot, static_cast<uint32_t>(height), 0, 0, 0, 400, 0, 0};
    for (size_t i = 0; i < face.size(); i += 2)
        w.push_back(face[i] | (i + 1 < face.size() ? uint32_t{face[i + 1]} << 16 : 0));
    w.resize(24);
    return w;
}

// Text in a serif face, a sans face and Japanese, which the fonts' own
// choice of a fallback draws, over a filled ground.
Bytes TextPicture(bool withText)
{
    EmfWriter e(480, 96);
    e.Fill({0, 0, 479, 95, {96, 32, 0}});
    if (withText) {
        e.Record(82, Font(2, -28, u"Serif")).Record(37, {2}).Record(24, {0x00FFFFFF});
        e.Record(84, TextAt(4, 4, u"Drawn confined, Qgjy 0123"));
        e.Record(82, Font(3, -32, u"Sans")).Record(37, {3});
        e.Record(84, TextAt(4, 48, u"\u63CF\u753B\u3072\u3089\u304C\u306A Sans"));
    }
    Bytes f = e.File();
    f[56] = 4;  // the handle table: the file's own, the ground's brush, the fonts
    return f;
}

} // namespace

// The confined program finds the fonts, their configuration and caches and
// the toolkit's plugins as this process does: its picture of text is this
// process's to the pixel.
TEST(MetafileProgram, TextDrawnByTheProgramIsTheTextDrawnHere)
{
    support::NeedGuiApplication();
    const Bytes f = TextPicture(true), ground = TextPicture(false);
    ImageInfo info;
    ASSERT_TRUE(ReadEmfInfo(f.data(), f.size(), info));
    std::vector<uint8_t> here(static_cast<size_t>(info.width) * info.height * 4);
    ASSERT_EQ(metafile::PlayMetafile(FileFormat::Emf, f.data(), f.size(), info, here.data()), metafile::Played::kDrawn);

    support::StderrCapture err;
    Picture drawn, plain;
    ASSERT_TRUE(DecodeImage(f.data(), f.size(), drawn)) << err.Text();
    ASSERT_TRUE(DecodeImage(ground.data(), ground.size(), plain)) << err.Text();
    ASSERT_EQ(drawn.bgra.size(), here.size());
    // Pixels unlike this process's picture, and pixels of text in the first
    // line and in the Japanese of the second.
    size_t differ = 0, latin = 0, japanese = 0;
    for (uint32_t y = 0; y < info.height; ++y)
        for (uint32_t x = 0; x < info.width; ++x) {
            const size_t i = (static_cast<size_t>(y) * info.width + x) * 4;
            differ += std::memcmp(&drawn.bgra[i], &here[i], 4) != 0;
            if (std::memcmp(&drawn.bgra[i], &plain.bgra[i], 4) == 0) continue;
            if (y < 44) ++latin;
            else if (x < 190) ++japanese;
        }
    EXPECT_EQ(differ, 0u);
    EXPECT_GT(latin, 1000u);
    EXPECT_GT(japanese, 1000u);
    EXPECT_EQ(err.Text(), "");
}

namespace {

// An EMF the header reading takes and the drawing program refuses: a line
// of more points than its record holds. Each number makes another file.
Bytes RefusedPicture(uint32_t number)
{
    EmfWriter e(8, 8);
    e.Record(87, {number, 0, 7, 7, 1000});
    return e.File();
}

// The processor time of this process's children reaped so far: it grows
// by each run of the drawing program.
double ChildrenProcessorSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

// The pictures remembered as refused are the last few (here two, in the
// program kRememberedPictures): once one more is refused, the oldest is
// drawn again when it is shown, and the one after it is still refused at
// once.
TEST(MetafileProgram, RefusedPicturesAreRememberedUpToTheBoundTheOldestForgottenFirst)
{
    struct RememberTwo {
        RememberTwo() { metafile::RememberPictures(2); }
        ~RememberTwo() { metafile::RememberPictures(metafile::kRememberedPictures); }
    } rememberTwo;
    Picture p;
    for (uint32_t i = 0; i < 3; ++i) {
        const Bytes f = RefusedPicture(i);
        ASSERT_FALSE(DecodeImage(f.data(), f.size(), p));
    }
    const Bytes oldest = RefusedPicture(0), next = RefusedPicture(1);
    double before = ChildrenProcessorSeconds();
    EXPECT_FALSE(DecodeImage(next.data(), next.size(), p));
    EXPECT_EQ(ChildrenProcessorSeconds(), before) << "the program was started again";
    before = ChildrenProcessorSeconds();
    EXPECT_FALSE(DecodeImage(oldest.data(), oldest.size(), p));
    EXPECT_GT(ChildrenProcessorSeconds(), before) << "the program was not started again";
}

// Where the kernel reaps this process's children itself (SIGCHLD ignored),
// the program's end cannot be waited on: its picture is not taken, and a
// line says why.
TEST(MetafileProgram, AProgramReapedElsewhereIsToldAndItsPictureNotTaken)
{
    EmfWriter e(8, 8);
    e.Fill({0, 0, 7, 7, {1, 2, 3}});
    const Bytes f = e.File();
    struct sigaction ignore{}, before{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &before), 0);
    support::StderrCapture err;
    Picture p;
    const bool decoded = DecodeImage(f.data(), f.size(), p);
    ::sigaction(SIGCHLD, &before, nullptr);
    EXPECT_FALSE(decoded);
    EXPECT_NE(err.Text().find("could not be waited on"), std::string::npos) << err.Text();
}

// Of the game's environment the program gets what fontconfig and the locale
// need, then the off-screen platform and the allocator's large pages of its
// own; nothing that steers what it loads, nor the display, the session bus
// or the game's own tunables and platform.
TEST(MetafileProgram, TheProgramGetsOnlyTheEnvironmentFontsAndTheLocaleNeed)
{
    const std::vector<std::string> kept = {
        "HOME=/home/player", "XDG_CONFIG_HOME=/home/player/.config", "XDG_CACHE_HOME=/home/player/.cache",
        "XDG_DATA_HOME=/home/player/.local/share", "XDG_DATA_DIRS=/usr/local/share:/usr/share",
        "FONTCONFIG_FILE=/home/player/fonts.conf", "FONTCONFIG_PATH=/etc/fonts", "FONTCONFIG_SYSROOT=/",
        "FC_LANG=ja", "LANG=ja_JP.UTF-8", "LANGUAGE=ja", "LC_ALL=ja_JP.UTF-8", "LC_CTYPE=ja_JP.UTF-8",
    };
    const std::vector<std::string> left = {
        "LD_PRELOAD=/tmp/hook.so", "LD_LIBRARY_PATH=/tmp", "LD_AUDIT=/tmp/audit.so",
        "QT_PLUGIN_PATH=/tmp/plugins", "QT_QPA_PLATFORM_PLUGIN_PATH=/tmp/platforms", "QT_QPA_PLATFORM=xcb",
        "QT_QPA_FONTDIR=/tmp/fonts", "GLIBC_TUNABLES=glibc.rtld.nns=8", "DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0",
        "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus", "XDG_RUNTIME_DIR=/run/user/1000",
        "PATH=/usr/bin", "HOMEDRIVE=C:", "LANG", "=HOME",
    };
    std::vector<const char*> from;
    for (size_t i = 0; i < std::max(kept.size(), left.size()); ++i)
        for (const std::vector<std::string>* list : {&left, &kept})
            if (i < list->size()) from.push_back((*list)[i].c_str());
    from.push_back(nullptr);

    std::vector<std::string> wanted = kept;
    wanted.insert(wanted.end(), {"QT_QPA_PLATFORM=offscreen", "GLIBC_TUNABLES=glibc.malloc.hugetlb=1"});
    EXPECT_EQ(metafile::DrawingEnvironment(from.data()), wanted);
}

// A game started with the loader told to look for the toolkit's library in
// a folder of its own, where a file of that name is no library, still has
// its pictures drawn: the program loads what it was built with.
TEST(MetafileProgram, TheGamesLibraryPathDoesNotReachTheProgram)
{
    support::TempDir dir;
    const std::string library = ToolkitLibraryFile();
    ASSERT_FALSE(library.empty());
    dir.Write(library.substr(library.rfind('/') + 1), std::string("no library"));
    EmfWriter e(8, 8);
    e.Fill({0, 0, 7, 7, {4, 5, 6}});
    const Bytes f = e.File();

    const char* before = std::getenv("LD_LIBRARY_PATH");
    const std::string saved = before ? before : "";
    ASSERT_EQ(::setenv("LD_LIBRARY_PATH", dir.Path().c_str(), 1), 0);
    support::StderrCapture err;
    Picture p;
    const bool decoded = DecodeImage(f.data(), f.size(), p);
    if (before) ::setenv("LD_LIBRARY_PATH", saved.c_str(), 1);
    else ::unsetenv("LD_LIBRARY_PATH");
    ASSERT_TRUE(decoded) << err.Text();
    EXPECT_EQ(std::vector<uint8_t>(p.bgra.begin(), p.bgra.begin() + 4), (std::vector<uint8_t>{4, 5, 6, 255}));
}

// Nothing near the root is granted for reading, however the libraries or
// fontconfig name it: "/", the folders under it however written, and links
// to them are left out, while a deeper folder is granted by its real path,
// once, whether named through a link or not.
TEST(MetafileProgram, NoFolderNearTheRootIsGrantedForReading)
{
    support::TempDir dir;
    ASSERT_EQ(::mkdir(dir.File("fonts").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("/", dir.File("root").c_str()), 0);
    ASSERT_EQ(::symlink("/etc", dir.File("etc").c_str()), 0);
    ASSERT_EQ(::symlink(dir.File("fonts").c_str(), dir.File("fonts-link").c_str()), 0);
    char fonts[PATH_MAX];
    ASSERT_NE(::realpath(dir.File("fonts").c_str(), fonts), nullptr);
    const std::vector<std::string> found = {
        "/", "//", "/usr", "/usr/", "/etc/.", "/usr/lib/..", "/etc/fonts/../..", dir.File("root"), dir.File("etc"),
        dir.File("root") + "/usr", "", "etc/fonts", dir.File("missing"), dir.File("fonts"), dir.File("fonts-link"),
        dir.File("fonts") + "/",
    };
    EXPECT_EQ(metafile::ReadablePathsOf(found), std::vector<std::string>{fonts});

    // Those the program grants: each its own real path, none near the root.
    const std::vector<std::string> granted = metafile::ReadablePaths();
    EXPECT_FALSE(granted.empty());
    for (const std::string& path : granted) {
        char real[PATH_MAX];
        EXPECT_TRUE(::realpath(path.c_str(), real) && path == real) << path;
        EXPECT_GE(std::count(path.begin(), path.end(), '/'), 2) << path;
    }
}
