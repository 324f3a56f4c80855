// Loading a full-screen 'a' picture with alpha (1024 x 768, both planes) from
// its archive entry into a cached picture, beside the LZSS decode of the same
// entry alone, in the same run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "archive/LZW.h"
#include "archive/Lzss.h"
#include "support/ArchiveWriter.h"
#include "support/PictureWriter.h"
#include "support/TempDir.h"
#include "RatioReporter.h"

namespace {

// The picture's full-screen size; both its colour plane and its alpha plane are built at 1024 x
// 768.
constexpr uint32_t kWidth = 1024, kHeight = 768;

support::Bytes ScreenPicture()
{
    // The noise is a linear congruential sequence from a fixed seed, stepped once per call of the
    // lambda, so each run builds the same bytes as long as the pixels are visited in the same
    // order.
    uint32_t noise = 99;
    const support::Bytes colour = support::Plane(kWidth, kHeight, [&](uint32_t x, uint32_t y) {
        noise = noise * 1664525u + 1013904223u;
        const double sky = 90 + 80 * std::sin(y / 90.0) + 20 * std::cos(x / 70.0);
        std::array<uint8_t, 3> bgr{};
        // Each channel c is the sky value plus 25 * c plus two noise bits taken at bit 26 + c,
        // clamped to 0..255. At x = 0, y = 0 the sky is 110, so channel 2 comes to 160..163.
        for (int c = 0; c < 3; ++c)
            bgr[static_cast<size_t>(c)] =
                static_cast<uint8_t>(std::clamp(sky + 25 * c + static_cast<int>(noise >> (26 + c) & 3), 0.0, 255.0));
        return bgr;
    });
    const support::Bytes alpha = support::AlphaPlane(kWidth, kHeight, [](uint32_t x, uint32_t y) {
        // The distance from (512, 420) is scaled by 380 across and 330 down. Alpha is (1 - r) * 12
        // * 255 clamped: 255 while r <= 11/12 (about 0.917), falling to 0 at r = 1, and 0 outside.
        const double dx = (x - 512.0) / 380.0, dy = (y - 420.0) / 330.0;
        return static_cast<uint8_t>(std::clamp((1.0 - std::sqrt(dx * dx + dy * dy)) * 12.0 * 255.0, 0.0, 255.0));
    });
    return support::PackedPicture(kWidth, kHeight, colour, alpha, 6);
}

// The members are set up in their declared order, so blob exists before packed is made from it.
// The constructor body then writes the archive folder, and only then opens it.
struct Fixture {
    support::Bytes blob = ScreenPicture();
    support::Bytes packed = support::LzssPack(blob);
    support::TempDir dir;
    LZW archive;
    Fixture()
    {
        support::ArchiveFolder game = support::MinimalGame();
        game.Add('b', blob);
        game.Write(dir.Path());
        archive.OpenArchives(dir.Path());
    }
};

Fixture& Data()
{
    // The fixture is built on its first call, which main makes before any benchmark runs, so
    // building the picture, packing it and writing the archive all stay outside the timings.
    static Fixture fixture;
    return fixture;
}

void BM_LoadPictureIntoCache(benchmark::State& state)
{
    Fixture& f = Data();
    for (auto _ : state) {
        f.archive.LoadPicture(0, 0, 0);
        const CPicture* p = f.archive.GetPicture(0);
        // A load that leaves the alpha plane without capacity counts as a failure, as does a
        // missing picture.
        if (!p || p->alphaPlane.capacity == 0) state.SkipWithError("picture not loaded");
        benchmark::DoNotOptimize(p);
        // Slot 0 is released after each check so that each pass starts from the same state.
        f.archive.ReleasePicture(0);
    }
    // Both benchmarks count the unpacked entry's size, so their rates compare on the same bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.blob.size()));
}
// The machine is shared: each figure is the fastest of several runs.
void FastestOfRuns(benchmark::internal::Benchmark* b)
{
    // Only the aggregates of the seven repetitions are reported; the added "min" statistic is what
    // main reads as "/min".
    b->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true)->ComputeStatistics(
        "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}
BENCHMARK(BM_LoadPictureIntoCache)->Apply(FastestOfRuns);

void BM_LzssDecodeOfTheEntry(benchmark::State& state)
{
    Fixture& f = Data();
    // The output is sized exactly to the entry, so any count other than blob.size() is a short or
    // failed decode.
    std::vector<uint8_t> out(f.blob.size());
    for (auto _ : state) {
        const size_t n = LzssDecode(f.packed.data(), f.packed.size(), out.data(), out.size());
        benchmark::DoNotOptimize(n);
        if (n != f.blob.size()) state.SkipWithError("short decode");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.blob.size()));
}
BENCHMARK(BM_LzssDecodeOfTheEntry)->Apply(FastestOfRuns);

// Keeps each figure's time per iteration to print the ratio at the end.

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The fixture is built before the run, so its sizes print first and its cost is never timed.
    const Fixture& f = Data();
    std::printf("picture entry %zu bytes, packed %zu bytes\n", f.blob.size(), f.packed.size());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double load = reporter.aggregates["BM_LoadPictureIntoCache/min"];
    const double decode = reporter.aggregates["BM_LzssDecodeOfTheEntry/min"];
    // The ratio is printed only when both minimums are positive: for example, a 3.0 ms load beside
    // a 2.6 ms decode gives 1.15.
    if (load > 0 && decode > 0)
        std::printf("load into the cache %.2f ms, LZSS decode alone %.2f ms, ratio %.2f (goal <= 1.2)\n", load, decode,
                    load / decode);
    benchmark::Shutdown();
    return 0;
}
