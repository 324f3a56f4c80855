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
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/image/Image.h"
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
