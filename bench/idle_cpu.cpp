// The program on the sample game, on Mesa's software renderer: its CPU time
// per second of wall time when it draws only what changed, beside the same
// figure when it draws and shows every frame whole (OSTREVANE_WHOLE_FRAMES=1,
// as it used to), measured in the same run, and the ratio of the two.
//
// - Waiting: the program itself under Xvfb, on the sample game's first page
//   waiting for a click with the wait icon blinking (goal: at most 0.05).
// - Through a transition and while text is typed: the program's application
//   object in this process on the headless surface, through the game's
//   opening fade, while a page is typed at 50 ms a character, and waiting.
//
// The two ways take turns, so that whatever else the machine does weighs on
// both alike; each figure is the mean of its rounds.

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/CPelwyneApp.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/HeadlessSurface.h"
#include "platform/window/fake/FakeWindow.h"
#include "support/TempDir.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 2;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void SleepSeconds(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

// One figure of both ways: CPU seconds per wall second, and frames shown a
// second.
struct Figure {
    double changes = 0, whole = 0;
    double changesFrames = 0, wholeFrames = 0;
};
std::map<std::string, Figure> g_figures;

void Add(const std::string& name, bool whole, double cpuPerSecond, double framesPerSecond)
{
    Figure& f = g_figures[name];
    (whole ? f.whole : f.changes) += cpuPerSecond / kRounds;
    (whole ? f.wholeFrames : f.changesFrames) += framesPerSecond / kRounds;
}

// --- The program under Xvfb ---------------------------------------------------

pid_t Spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& env, int fdAs3)
{
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (!env.count(entry.substr(0, entry.find('=')))) entries.push_back(entry);
    }
    for (const auto& [k, v] : env) entries.push_back(k + "=" + v);
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& e : entries) envp.push_back(const_cast<char*>(e.c_str()));
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (fdAs3 >= 0) posix_spawn_file_actions_adddup2(&actions, fdAs3, 3);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void Stop(pid_t pid)
{
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) return;
        SleepSeconds(0.1);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
}

// An X server of its own; its display name, empty when none starts.
struct XServer {
    pid_t pid = -1;
    int numberPipe = -1;  // kept open: the server writes its number in pieces
    std::string display;
    XServer()
    {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, {}, fds[1]);
        close(fds[1]);
        numberPipe = fds[0];
        std::string number;
        const auto start = Clock::now();
        while (pid > 0 && number.find('\n') == std::string::npos && Clock::now() - start < std::chrono::seconds(20)) {
            pollfd p{numberPipe, POLLIN, 0};
            if (poll(&p, 1, 1000) != 1) continue;
            char c[16];
            const ssize_t n = read(numberPipe, c, sizeof c);
            if (n <= 0) break;
            number.append(c, static_cast<size_t>(n));
        }
        if (number.find('\n') != std::string::npos) display = ":" + number.substr(0, number.find('\n'));
    }
    ~XServer()
    {
        Stop(pid);
        if (numberPipe >= 0) close(numberPipe);
    }
};

// The CPU time of every thread of the process so far, in seconds.
double ProcessCpuSeconds(pid_t pid)
{
    double total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(tasks.c_str());
    if (!d) return 0;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream in(tasks + "/" + e->d_name + "/schedstat");
        unsigned long long ns = 0;
        if (in >> ns) total += static_cast<double>(ns) * 1e-9;
    }
    closedir(d);
    return total;
}

long FramesShown(const std::string& file)
{
    std::ifstream in(file);
    long n = 0;
    in >> n;
    return n;
}

// The program on the sample game until its first page waits, then the
// figure over `seconds` of waiting.
bool MeasureWaitingProgram(const std::string& display, bool whole, double seconds)
{
    support::TempDir game, data, runtime;
    std::filesystem::copy(OSTREVANE_DEMO_GAME_DIR, game.Path(), std::filesystem::copy_options::recursive);
    chmod(runtime.Path().c_str(), 0700);
    const std::string frames = data.File("frames");
    const pid_t pid = Spawn({OSTREVANE_PROGRAM, "--game", game.Path()},
                            {{"DISPLAY", display},
                             {"QT_QPA_PLATFORM", "xcb"},
                             {"SDL_AUDIODRIVER", "dummy"},
                             {"XDG_DATA_HOME", data.Path()},
                             {"XDG_RUNTIME_DIR", runtime.Path()},
                             {"OSTREVANE_FRAME_COUNT", frames},
                             {"OSTREVANE_WHOLE_FRAMES", whole ? "1" : "0"}},
                            -1);
    if (pid <= 0) return false;
    const auto start = Clock::now();
    while (FramesShown(frames) < 1 && Clock::now() - start < std::chrono::seconds(60)) SleepSeconds(0.1);
    if (FramesShown(frames) < 1) {
        Stop(pid);
        return false;
    }
    // The opening fade and the first line take under two seconds; the page
    // then waits.
    SleepSeconds(6.0);
    const double cpu0 = ProcessCpuSeconds(pid);
    const long frames0 = FramesShown(frames);
    const auto wall0 = Clock::now();
    SleepSeconds(seconds);
    const double cpu1 = ProcessCpuSeconds(pid);
    const long frames1 = FramesShown(frames);
    const double wall = Seconds(Clock::now() - wall0);
    Stop(pid);
    Add("waiting, the program under Xvfb", whole, (cpu1 - cpu0) / wall, static_cast<double>(frames1 - frames0) / wall);
    return true;
}

void BM_WaitingProgramUnderXvfb(benchmark::State& state)
{
    for (auto _ : state) {
        XServer x;
        if (x.display.empty()) {
            state.SkipWithError("no Xvfb");
            return;
        }
        for (int round = 0; round < kRounds; ++round)
            for (bool whole : {false, true})
                if (!MeasureWaitingProgram(x.display, whole, 6.0)) {
                    state.SkipWithError("the program did not start");
                    return;
                }
    }
}
BENCHMARK(BM_WaitingProgramUnderXvfb)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// --- The application object on the headless surface ----------------------------

double OwnCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

class Player {
public:
    bool Start(const std::string& gameFolder, bool whole)
    {
        surface_ = gfx::HeadlessSurface::Create(1024, 768);
        if (!surface_) return false;
        plat::InstallWindowFactory([this] {
            auto w = std::make_unique<plat::FakeWindow>();
            w->drawOn = surface_.get();
            window_ = w.get();
            return std::unique_ptr<plat::Window>(std::move(w));
        });
        gfx::DrawWholeFrames(whole);
        app_ = std::make_unique<CPelwyneApp>();
        app_->SetGameFolder(gameFolder);
        const bool started = app_->StartUp() && app_->executive.startupComplete == 1;
        gfx::DrawWholeFrames(false);
        return started;
    }
    ~Player()
    {
        if (surface_) surface_->MakeCurrent();
        app_.reset();
    }
    MainExecutive& Ex() { return app_->executive; }
    int Swaps() const { return surface_->swaps; }
    void Turn()
    {
        app_->RunOnePass();
        app_->WaitForNextFrame();
    }
    bool TurnUntil(const std::function<bool()>& done, double limitSeconds)
    {
        const auto start = Clock::now();
        while (!done()) {
            if (Seconds(Clock::now() - start) > limitSeconds) return false;
            Turn();
        }
        return true;
    }
    void Click()
    {
        window_->PostMessage(plat::WM_LBUTTONDOWN, 1, plat::MakeLParam(500, 300));
        window_->PostMessage(plat::WM_LBUTTONUP, 0, plat::MakeLParam(500, 300));
    }

private:
    std::unique_ptr<gfx::HeadlessSurface> surface_;
    plat::FakeWindow* window_ = nullptr;
    std::unique_ptr<CPelwyneApp> app_;
};

// Measures the turns while `during` holds (at most `limit` seconds).
void Measure(Player& p, const std::string& name, bool whole, const std::function<bool()>& during, double limit)
{
    const double cpu0 = OwnCpuSeconds();
    const int swaps0 = p.Swaps();
    const auto wall0 = Clock::now();
    p.TurnUntil([&] { return !during(); }, limit);
    const double wall = Seconds(Clock::now() - wall0);
    if (wall > 0) Add(name, whole, (OwnCpuSeconds() - cpu0) / wall, (p.Swaps() - swaps0) / wall);
}

bool MeasurePhases(bool whole)
{
    support::TempDir game;
    std::filesystem::copy(OSTREVANE_DEMO_GAME_DIR, game.Path(), std::filesystem::copy_options::recursive);
    Player p;
    if (!p.Start(game.Path(), whole)) return false;
    MainExecutive& ex = p.Ex();
    // The opening fade.
    if (!p.TurnUntil([&] { return ex.compositor.TransitionRunning(); }, 30)) return false;
    Measure(p, "through the opening fade", whole, [&] { return ex.compositor.TransitionRunning(); }, 10);
    // The next page typed at the slowest speed the text window offers.
    const auto waiting = [&] { return ex.textWindow.state.clickWait == 1; };
    if (!p.TurnUntil(waiting, 30)) return false;
    ex.textWindow.configuredCharacterDelay = ex.textWindow.characterDelay = 50;
    ex.textWindow.instantText = 0;
    p.Click();
    if (!p.TurnUntil([&] { return !waiting(); }, 5)) return false;
    SleepSeconds(0.2);
    Measure(p, "typing, 50 ms a character", whole, [&] { return !waiting(); }, 20);
    // And the page that waits.
    const auto until = Clock::now() + std::chrono::seconds(4);
    Measure(p, "waiting, on the headless surface", whole, [&] { return Clock::now() < until; }, 10);
    return true;
}

void BM_PhasesOnTheHeadlessSurface(benchmark::State& state)
{
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    support::TempDir data;
    ::setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round)
            for (bool whole : {false, true})
                if (!MeasurePhases(whole)) {
                    state.SkipWithError("no headless OpenGL 3.3, or the game did not play as expected");
                    return;
                }
    }
}
BENCHMARK(BM_PhasesOnTheHeadlessSurface)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nCPU time per second of wall time (frames shown a second), drawing only what changed beside "
                "drawing every frame whole:\n");
    for (const auto& [name, f] : g_figures) {
        std::printf("  %-36s changes %.3f (%.1f/s)   whole %.3f (%.1f/s)   ratio %.3f\n", name.c_str(), f.changes,
                    f.changesFrames, f.whole, f.wholeFrames, f.whole > 0 ? f.changes / f.whole : 0.0);
    }
    const auto it = g_figures.find("waiting, the program under Xvfb");
    if (it != g_figures.end())
        std::printf("waiting with the icon blinking: %.3f of a core (goal <= 0.05)\n", it->second.changes);
    benchmark::Shutdown();
    return 0;
}
