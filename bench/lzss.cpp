// LZSS decode of a full-screen picture with alpha (1024 x 1024, a photo-like
// colour plane and a soft alpha plane, 3 bytes a pixel each: 6 MiB), beside
// zlib's inflate of the same bytes in the same run, and beside a plain copy
// of the output's size: the floor no decoder goes below.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "archive/Lzss.h"
#include "support/ArchiveWriter.h"
#include "RatioReporter.h"

namespace {

// The picture's width and height in pixels, so each plane holds 1024 * 1024 * 3 = 3,145,728 bytes.
constexpr int kSide = 1024;

std::vector<uint8_t> PictureWithAlpha()
{
    std::vector<uint8_t> colour, alpha;
    colour.reserve(kSide * kSide * 3);
    alpha.reserve(kSide * kSide * 3);
    uint32_t noise = 12345;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            // A linear congruential step that wraps modulo 2^32 through unsigned overflow; its
            // fixed seed makes every run build the same picture.
            noise = noise * 1103515245u + 12345u;
            // At x = 0, y = 0 this gives 120, so the three channels start near 120, 138 and 156
            // before jitter.
            const double shade = 120 + 60 * std::sin(x / 37.0) * std::cos(y / 53.0) + (x + y) / 32.0;
            for (int c = 0; c < 3; ++c) {
                // Three bits are taken per channel, at shifts 24, 26 and 28, so jitter lies in
                // -3..4.
                const int jitter = static_cast<int>(noise >> (24 + 2 * c) & 7) - 3;
                colour.push_back(static_cast<uint8_t>(std::clamp(shade + c * 18 + jitter, 0.0, 255.0)));
            }
            // An opaque ellipse with a soft rim on a clear ground.
            const double dx = (x - 512) / 400.0, dy = (y - 540) / 460.0;
            const double edge = (1.0 - std::sqrt(dx * dx + dy * dy)) * 40.0;
            // Outside the ellipse, edge is negative and alpha clamps to 0. Alpha reaches 255 once
            // edge is 1 or more, at a radius of 0.975 or less, so the rim is only 2.5% of the
            // radius wide.
            const uint8_t a = static_cast<uint8_t>(std::clamp(edge * 255.0, 0.0, 255.0));
            alpha.insert(alpha.end(), {a, a, a});
        }
    }
    // The result is planar, the whole colour plane followed by the whole alpha plane, 6,291,456
    // bytes in all.
    colour.insert(colour.end(), alpha.begin(), alpha.end());
    return colour;
}

// Members are built in declaration order, so raw must stay above lzss and deflated, which read it.
struct Inputs {
    std::vector<uint8_t> raw = PictureWithAlpha();
    std::vector<uint8_t> lzss = support::LzssPack(raw);
    std::vector<uint8_t> deflated = [this] {
        uLongf n = compressBound(raw.size());
        std::vector<uint8_t> out(n);
        // compress2 writes the real compressed length back into n, and the resize below trims the
        // buffer to it.
        compress2(out.data(), &n, raw.data(), raw.size(), Z_DEFAULT_COMPRESSION);
        out.resize(n);
        return out;
    }();
};

const Inputs& Data()
{
    // The static is built once, on the first call; main calls Data before the benchmarks run, so
    // building it is never timed.
    static const Inputs inputs;
    return inputs;
}

void BM_LzssDecode(benchmark::State& state)
{
    const Inputs& in = Data();
    // The buffer is allocated outside the loop, so only decoding is timed.
    std::vector<uint8_t> out(in.raw.size());
    for (auto _ : state) {
        const size_t n = LzssDecode(in.lzss.data(), in.lzss.size(), out.data(), out.size());
        benchmark::DoNotOptimize(n);
        if (n != in.raw.size()) state.SkipWithError("short decode");
    }
    // This runs once after the loop, so the comparison is not timed, and it checks only the last
    // pass's output.
    if (out != in.raw) state.SkipWithError("decode differs");
    // The rate is counted on the decoded size in all three benchmarks, so their rates compare
    // directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.raw.size()));
}
BENCHMARK(BM_LzssDecode)->Unit(benchmark::kMillisecond);

void BM_ZlibInflate(benchmark::State& state)
{
    const Inputs& in = Data();
    std::vector<uint8_t> out(in.raw.size());
    for (auto _ : state) {
        // n must be reset each pass, because uncompress reads it as the capacity and overwrites it
        // with the length.
        uLongf n = out.size();
        const int rc = uncompress(out.data(), &n, in.deflated.data(), in.deflated.size());
        benchmark::DoNotOptimize(rc);
        if (rc != Z_OK || n != in.raw.size()) state.SkipWithError("inflate failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.raw.size()));
}
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state)
{
    const Inputs& in = Data();
    std::vector<uint8_t> out(in.raw.size());
    for (auto _ : state) {
        std::memcpy(out.data(), in.raw.data(), in.raw.size());
        benchmark::DoNotOptimize(out.data());
        // These keep the compiler from dropping the copy, since nothing reads its result.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.raw.size()));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

// Keeps each run's throughput to print the ratio at the end.

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const Inputs& in = Data();
    std::printf("input %zu bytes; LZSS %zu bytes, deflate %zu bytes\n", in.raw.size(), in.lzss.size(),
                in.deflated.size());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double lzss = reporter.values["BM_LzssDecode/bytes_per_second"];
    const double zlib = reporter.values["BM_ZlibInflate/bytes_per_second"];
    const double copy = reporter.values["BM_Memcpy/bytes_per_second"];
    // A ratio is printed only when both rates are positive; for example, 3000 MB/s against 600
    // MB/s gives 5.00.
    if (lzss > 0 && zlib > 0)
        std::printf("LZSS decode %.0f MB/s, zlib inflate %.0f MB/s, ratio %.2f (goal >= 3.0)\n", lzss / 1e6,
                    zlib / 1e6, lzss / zlib);
    // With memcpy at 12000 MB/s and LZSS at 3000 MB/s, this prints a ratio of 0.250 and 4.0 times.
    if (lzss > 0 && copy > 0)
        std::printf("floor: memcpy of the output %.0f MB/s, ratio %.3f (LZSS decode takes %.1f times its time)\n",
                    copy / 1e6, lzss / copy, copy / lzss);
    benchmark::Shutdown();
    return 0;
}
