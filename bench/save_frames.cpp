// The frames of a game that calls scripts often, on a disk whose every
// flush takes 50 ms: each script call (opcode 2) writes the global save.
//
// Ours: the time from frame to frame of the program playing a script that
// calls another script every 100 ms of game time, the flushes slowed to
// 50 ms, each frame paced to a 60 Hz display as the device paces its
// presents. Reference: the same program playing the same script without
// the call, in the same run. Goal: the longest frame with the calls at most 1.5
// times the longest frame without. Beside them, what one write costs when
// it is made on the frame's thread, as the frame would wait for it.
//
// The program runs on the fake window and the recording graphics device;
// files go to a folder in the current directory.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/CPelwyneApp.h"
#include "platform/sys/AtomicWrite.h"
#include "platform/sys/Files.h"
#include "platform/sys/fake/FakeClock.h"
#include "platform/window/fake/FakeWindow.h"
#include "support/ArchiveWriter.h"
#include "support/PictureWriter.h"
#include "support/ScriptWriter.h"
#include "RatioReporter.h"

namespace {

using support::N;

constexpr auto kSyncTime = std::chrono::milliseconds(50);
constexpr int kFrames = 400;
// The display's refresh, which the device paces its presents to.
constexpr auto kRefresh = std::chrono::microseconds(16667);

// A disk whose flushes take 50 ms each.
class SlowDisk final : public plat::sys::FileCalls {
public:
    SlowDisk() { plat::sys::InstallFileCalls(this); }
    ~SlowDisk() override { plat::sys::InstallFileCalls(nullptr); }
    int Sync(int fd) override
    {
        std::this_thread::sleep_for(kSyncTime);
        return plat::sys::SystemFileCalls().Sync(fd);
    }
    int SyncFolder(int fd) override
    {
        std::this_thread::sleep_for(kSyncTime);
        return plat::sys::SystemFileCalls().SyncFolder(fd);
    }
};

std::string MakeFolder()
{
    char name[] = "bench-frames-XXXXXX";
    return ::mkdtemp(name) ? std::string(name) : std::string(".");
}

// Script 0 waits 100 ms, calls script 1 (when `calls`), and starts again.
support::ArchiveFolder Game(bool calls)
{
    support::ArchiveFolder g;
    g.main.records[0] = "Bench\xFE";
    g.main.records[1] = support::SettingsRecord({
        {"W:", 1024}, {"H:", 768},  {"T:", -1},   {"C:", -1},  {"F:", 24}, {"N:", 0},  {"X:", 0},  {"Y:", 8},
        {"AT:", 596}, {"AL:", 56},  {"AB:", 752}, {"AR:", 968}, {"M:", 3},  {"L:", 60}, {"P:", -1}, {"GV:", 200},
        {"NV:", 200}, {"BV:", 256}, {"RC:", -1},  {"WH:", -1},  {"VR:", 1}, {"AV:", 4}, {"S:", -1}, {"US:", -1},
    });
    g.Add('b', support::SolidPicture(8, 8, {255, 255, 255}));
    support::ScriptWriter start;
    start.Command(Opcode::Wait, {N(100)});
    if (calls) start.Command(Opcode::CallScript, {N(1)});
    start.Command(Opcode::JumpToLine, {N(0)});
    support::ScriptWriter called;
    called.Command(Opcode::Return);
    g.AddScript(0, start.Bytes());
    g.AddScript(1, called.Bytes());
    return g;
}

struct Program {
    plat::sys::FakeClock clock{5000};
    std::string folder = MakeFolder();
    std::unique_ptr<CPelwyneApp> app;

    explicit Program(bool calls)
    {
        plat::UseFakeWindows();
        Game(calls).Write(folder);
        app = std::make_unique<CPelwyneApp>();
        app->SetGameFolder(folder);
        if (!app->StartUp()) std::abort();
    }
    ~Program()
    {
        app.reset();
        std::system(("rm -rf " + folder).c_str());
    }
    // The time from one frame to the next over n passes, in ms: each pass
    // of 16 ms of game time, then a wait for the display's next refresh as
    // the device's present makes.
    std::vector<double> Frames(int n)
    {
        std::vector<double> ms;
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) {
            clock.Advance(16);
            app->RunOnePass();
            auto next = start + kRefresh;
            while (next < std::chrono::steady_clock::now()) next += kRefresh;
            std::this_thread::sleep_until(next);
            const auto now = std::chrono::steady_clock::now();
            ms.push_back(std::chrono::duration<double, std::milli>(now - start).count());
            start = now;
        }
        return ms;
    }
};

double Longest(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); }

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

void BM_FramesWithScriptCallsOnASlowDisk(benchmark::State& state)
{
    SlowDisk disk;
    Program with(true), without(false);
    // The first frames load and place what the rest reuse.
    with.Frames(50);
    without.Frames(50);
    std::vector<double> ours, reference;
    for (auto _ : state) {
        // Taken in turns, so that the machine's moments fall on both alike.
        for (int round = 0; round < 4; ++round) {
            const auto a = with.Frames(kFrames / 4);
            ours.insert(ours.end(), a.begin(), a.end());
            const auto b = without.Frames(kFrames / 4);
            reference.insert(reference.end(), b.begin(), b.end());
        }
    }
    with.app->executive.WaitForSaveWrites();
    if (!plat::sys::FileExists(plat::sys::JoinPath(with.folder, "gsave00.dat")))
        state.SkipWithError("the script calls wrote no global save");
    // One global save written on the frame's thread, as it was before.
    const auto t = std::chrono::steady_clock::now();
    with.app->executive.WriteGlobalSave();
    with.app->executive.WaitForSaveWrites();
    state.counters["on_frame_ms"] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
    state.counters["longest_ms"] = Longest(ours);
    state.counters["p99_ms"] = Percentile(ours, 0.99);
    state.counters["median_ms"] = Percentile(ours, 0.5);
    state.counters["ref_longest_ms"] = Longest(reference);
    state.counters["ref_p99_ms"] = Percentile(reference, 0.99);
    state.counters["ref_median_ms"] = Percentile(reference, 0.5);
}
BENCHMARK(BM_FramesWithScriptCallsOnASlowDisk)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);


} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& v = reporter.values;
    if (v["ref_longest_ms"] > 0) {
        std::printf("frame to frame with a script call every 100 ms and flushes of 50 ms: median %.2f, 99th "
                    "percentile %.2f, longest %.2f ms\n",
                    v["median_ms"], v["p99_ms"], v["longest_ms"]);
        std::printf("without the calls: median %.2f, 99th percentile %.2f, longest %.2f ms\n", v["ref_median_ms"],
                    v["ref_p99_ms"], v["ref_longest_ms"]);
        std::printf("ratio of the 99th percentiles %.2f, of the longest frames %.2f (goal <= 1.5); one global save "
                    "written on the frame's thread would hold its frame %.1f ms\n",
                    v["p99_ms"] / v["ref_p99_ms"], v["longest_ms"] / v["ref_longest_ms"], v["on_frame_ms"]);
    }
    benchmark::Shutdown();
    return 0;
}
