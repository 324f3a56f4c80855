// Saving and loading a full scene: twelve picture layers and a clip, fifty
// pages of history, two hundred variables, arrays and a call stack.
//
// Save: the save image built at a snapshot point and written beside the old
// file, flushed, renamed over it and the folder flushed; beside it, the same
// number of bytes written with the same calls (write, flush, close, rename,
// folder flush) and nothing else. Goal: a ratio of at most 1.5.
//
// Load: a quick load (the slot scan, the file read and checked, the game
// torn down and rebuilt) until the first frame is drawn, beside reading the
// same file whole.
//
// The program runs on the fake window and the recording graphics device;
// files go to a folder in the current directory (a real disk, where the
// flushes cost what they cost).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/CPelwyneApp.h"
#include "platform/sys/AtomicWrite.h"
#include "platform/sys/Files.h"
#include "platform/sys/fake/FakeClock.h"
#include "platform/window/fake/FakeWindow.h"
#include "support/ArchiveWriter.h"
#include "support/ClickMapWriter.h"
#include "support/ExecutiveAccess.h"
#include "support/PictureWriter.h"
#include "support/ScriptWriter.h"
#include "RatioReporter.h"

using executive_access::SaveStateOf;

using executive_access::WaitsOf;

namespace {

using support::A;
using support::N;

// The layer count also gives the index of the solid picture added after the layers.
constexpr int kLayers = 12;
constexpr int kPages = 50;

std::string MakeFolder()
{
    // mkdtemp fills in the Xs of this local array in place, making a new folder in the current
    // directory; if that fails, "." is used.
    char name[] = "bench-save-XXXXXX";
    return ::mkdtemp(name) ? std::string(name) : std::string(".");
}

support::ArchiveFolder Game()
{
    support::ArchiveFolder g;
    g.main.records[0] = "Bench\xFE";
    g.main.records[1] = support::SettingsRecord({
        {"W:", 1024}, {"H:", 768},  {"T:", -1},   {"C:", -1},   {"F:", 24},  {"N:", 0},   {"X:", 0},  {"Y:", 8},
        {"AT:", 596}, {"AL:", 56},  {"AB:", 752}, {"AR:", 968}, {"M:", 3},   {"L:", 60},  {"P:", -1}, {"GV:", 50},
        {"NV:", 200}, {"BV:", 64},  {"RC:", -1},  {"WH:", -1},  {"VR:", 1},  {"AV:", 4},  {"S:", -1}, {"US:", -1},
    });
    // Each layer adds a 512 x 384 picture whose colours depend on k, plus a layout entry that
    // names picture k.
    for (int k = 0; k < kLayers; ++k) {
        g.Add('b', support::PackedPicture(512, 384, support::Plane(512, 384, [k](uint32_t x, uint32_t y) {
                                              return std::array<uint8_t, 3>{static_cast<uint8_t>(x + k),
                                                                            static_cast<uint8_t>(y * 3),
                                                                            static_cast<uint8_t>(k * 20)};
                                          })));
        g.Add('f', support::LayoutEntry({.pictures = {k}, .keys = {{k * 40, k * 20, k + 1, 0}}}));
    }
    // The solid picture follows the twelve layer pictures; the clip and the last layout name it as
    // picture kLayers.
    g.Add('b', support::SolidPicture(8, 8, {255, 255, 255}));
    support::ClipTableSpec clip;
    clip.fixedPicture = kLayers;
    clip.commands = {{.type = 1, .pictureOrJump = kLayers, .duration = 100}};
    g.Add('p', support::ClipTableEntry(clip));
    g.Add('f', support::LayoutEntry({.pictures = {kLayers}, .clips = {0}, .keys = {{0, 0, 20, 0}}}));
    support::ClickMapSpec page;
    support::ButtonSpec pick;
    // The constructor's final click at (50, 25) falls inside this 100 x 50 rectangle.
    pick.rect = {0, 0, 100, 50};
    pick.value = 1;
    pick.snapshot = 1;
    page.buttons = {pick};
    g.Add('e', support::ClickMapEntry(page));

    support::ScriptWriter start;
    start.Command(Opcode::CallScript, {N(1)});
    support::ScriptWriter scene;
    // The scene script lays the twelve layers and the clip layer, then sets 200 variables and 100
    // array cells spread over arrays 1 to 3 by i % 3, so the save image has all of these to carry.
    for (int k = 0; k < kLayers; ++k) scene.Layer({N(k), N(1), N(0), N(1), N(0), N(9999), N(0)});
    scene.Layer({N(kLayers), N(1), N(0), N(2), N(0), N(9999), N(0)});
    for (int v = 1; v <= 200; ++v) scene.Command(Opcode::LetVariable, {A(v), N(v * 7)});
    for (int i = 0; i < 100; ++i) scene.Command(Opcode::ArraySet, {N(1 + i % 3), N(i), N(i * i)});
    scene.Command(Opcode::ShowTextWindow, {N(9999)});
    const std::string line = "\x82\xA0\x82\xA2\x82\xA4\x82\xA6\x82\xA8\x82\xA9\x82\xAB\x82\xAD";
    // Fifty pages of the same line, each waiting for a click, fill the history.
    for (int p = 0; p < kPages; ++p) {
        scene.Text(line);
        scene.Command(Opcode::WaitClick);
    }
    scene.Text(line);
    scene.Command(Opcode::OpenSelectionWindow, {N(0), A(1), N(9999)});
    // The quick save after the selection writes Qsave00.dat, which the constructor checks and the
    // load benchmark reads.
    scene.Command(Opcode::QuickSave);
    g.AddScript(0, start.Bytes());
    g.AddScript(1, scene.Bytes());
    return g;
}

// The reference: the same system calls an atomic write makes, on the bytes
// as they are.
void PlainAtomicWrite(const std::string& path, const uint8_t* data, size_t size)
{
    // If the temporary file cannot be opened, nothing is written. A short write aborts the run, so
    // the reference never times fewer bytes than the save.
    const std::string temporary = path + ".plain";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (::write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
    ::fsync(fd);
    ::close(fd);
    ::rename(temporary.c_str(), path.c_str());
    // The folder is the path up to its last '/'; flushing it is the last of the calls the measured
    // save also makes.
    const std::string folder = path.substr(0, path.rfind('/'));
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(dir);
    ::close(dir);
}

struct Program {
    // Game time moves only when Pass advances it, starting from 5000.
    plat::sys::FakeClock clock{5000};
    std::string folder = MakeFolder();
    std::unique_ptr<CPelwyneApp> app;

    Program()
    {
        // Fake windows are chosen before the app exists, since Post reaches the app through the
        // last fake window.
        plat::UseFakeWindows();
        Game().Write(folder);
        app = std::make_unique<CPelwyneApp>();
        app->SetGameFolder(folder);
        if (!app->StartUp()) std::abort();
        MainExecutive& ex = app->executive;
        // Through the pages to the selection page, then its button.
        for (int i = 0; i < 5000 && WaitsOf(ex).clickableChoiceShown != 1; ++i) {
            if (ex.textWindow.state.clickWait) Post(plat::WM_LBUTTONUP, 500, 300);
            Pass();
        }
        Post(plat::WM_LBUTTONUP, 50, 25);
        for (int i = 0; i < 10; ++i) Pass();
        // Pending save writes are awaited so that the check below sees Qsave00.dat once it is
        // written.
        ex.WaitForSaveWrites();
        // Both benchmarks need the save image and the quick save file, so a start without them
        // aborts.
        if (SaveStateOf(ex).saveImage.size <= 0 || !plat::sys::FileExists(plat::sys::JoinPath(folder, "Qsave00.dat"))) std::abort();
    }
    ~Program()
    {
        // The app is destroyed before its folder is removed.
        app.reset();
        std::system(("rm -rf " + folder).c_str());
    }
    void Post(uint32_t message, int32_t x, int32_t y)
    {
        // Each post sends a button-down first, at the same point, so a WM_LBUTTONUP arrives as the
        // end of a whole click.
        plat::LastFakeWindow()->PostMessage(plat::WM_LBUTTONDOWN, 0, plat::MakeLParam(x, y));
        plat::LastFakeWindow()->PostMessage(message, 0, plat::MakeLParam(x, y));
    }
    void Pass()
    {
        // Each pass is 16 ms of game time, about one frame at 60 Hz.
        clock.Advance(16);
        app->RunOnePass();
    }
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // For an even count this takes the upper middle value: {1, 2, 3, 4} gives 3. An empty list
    // gives 0.
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

Program& TheProgram()
{
    // The program is built on first use, so its start-up and the fifty pages stay outside the
    // timings, and both benchmarks share the game state it leaves.
    static Program p;
    return p;
}

void BM_SaveBesidePlainWrite(benchmark::State& state)
{
    Program& p = TheProgram();
    MainExecutive& ex = p.app->executive;
    const std::string path = plat::sys::JoinPath(p.folder, "save00.dat");
    const std::string plain = plat::sys::JoinPath(p.folder, "plain.dat");
    std::vector<double> ours, reference;
    for (auto _ : state) {
        auto t = std::chrono::steady_clock::now();
        // The timed save covers building the image as well as the atomic write. The plain write
        // then takes the same image bytes, so both write the same count.
        ex.BuildSaveImage();
        plat::sys::WriteFileAtomically(path, SaveStateOf(ex).saveImage.data,
                                       static_cast<size_t>(SaveStateOf(ex).saveImage.size));
        ours.push_back(MsSince(t));
        t = std::chrono::steady_clock::now();
        PlainAtomicWrite(plain, SaveStateOf(ex).saveImage.data, static_cast<size_t>(SaveStateOf(ex).saveImage.size));
        reference.push_back(MsSince(t));
    }
    // Each iteration's times are kept, and their medians are reported in place of the framework's
    // mean; main divides save_ms by write_ms, so 6 ms beside 4.5 ms gives 1.33.
    state.counters["save_ms"] = Median(ours);
    state.counters["write_ms"] = Median(reference);
    state.counters["bytes"] = SaveStateOf(ex).saveImage.size;
}
BENCHMARK(BM_SaveBesidePlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_LoadBesideFileRead(benchmark::State& state)
{
    Program& p = TheProgram();
    MainExecutive& ex = p.app->executive;
    const std::string path = plat::sys::JoinPath(p.folder, "Qsave00.dat");
    std::vector<double> ours, reference;
    for (auto _ : state) {
        // The fake window's answer list is set to yes before each quick load, for the question the
        // load may ask.
        plat::LastFakeWindow()->answers = {plat::IDYES};
        auto t = std::chrono::steady_clock::now();
        ex.QuickLoad();
        // Drawing the frame is inside the timing, since the load is measured up to the first frame
        // drawn.
        p.app->RenderFrame();
        ours.push_back(MsSince(t));
        t = std::chrono::steady_clock::now();
        const auto bytes = plat::sys::ReadWholeFile(path);
        benchmark::DoNotOptimize(bytes);
        reference.push_back(MsSince(t));
    }
    // Checked once after the loop: the last load must have brought back the selection page.
    if (WaitsOf(ex).clickableChoiceShown != 1) state.SkipWithError("the load did not bring the page back");
    state.counters["load_ms"] = Median(ours);
    state.counters["read_ms"] = Median(reference);
}
BENCHMARK(BM_LoadBesideFileRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);


} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& v = reporter.values;
    // Each line prints only when its reference median is positive, so the division never runs on a
    // zero.
    if (v["write_ms"] > 0)
        std::printf("save of %.0f bytes: build and write %.3f ms, plain write %.3f ms, ratio %.2f (goal <= 1.5)\n",
                    v["bytes"], v["save_ms"], v["write_ms"], v["save_ms"] / v["write_ms"]);
    if (v["read_ms"] > 0)
        std::printf("quick load to the first frame %.3f ms, reading the file %.3f ms, ratio %.1f\n", v["load_ms"],
                    v["read_ms"], v["load_ms"] / v["read_ms"]);
    benchmark::Shutdown();
    return 0;
}
