// The mixer's cost for eight playing buffers (looping, of several rates,
// channel counts and sample sizes, so that most are resampled), as a
// multiple of real time; beside memcpy of the same source bytes in the same
// run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/sound/fake/NullSoundDevice.h"
#include "platform/sys/fake/FakeClock.h"
#include "support/AudioFixtures.h"
#include "RatioReporter.h"

namespace {

// This is the rate the null device mixes to. The five sources whose rate differs from it must be
// resampled.
constexpr uint32_t kOutputRate = 44100;

struct Source {
    uint16_t channels, bits;
    uint32_t rate;
};
// Three sources match the output format, and the rest differ in rate, channel count or sample
// size.
constexpr Source kSources[] = {{2, 16, 44100}, {2, 16, 44100}, {2, 16, 44100}, {2, 16, 48000},
                               {1, 16, 22050}, {1, 16, 22050}, {2, 16, 32000}, {1, 8, 11025}};

// Bytes one second of every source takes.
size_t SourceBytesPerSecond()
{
    size_t n = 0;
    // Each source adds rate × channels × bytes per sample. For example, {2, 16, 44100} gives
    // 176400 and {1, 8, 11025} gives 11025, and all eight together give 948425 bytes.
    for (const Source& s : kSources) n += static_cast<size_t>(s.rate) * s.channels * s.bits / 8;
    return n;
}

void BM_MixEightBuffers(benchmark::State& state)
{
    plat::sys::FakeClock clock;
    plat::sound::NullSoundDevice device(clock, nullptr, kOutputRate);
    std::vector<std::unique_ptr<plat::sound::Buffer>> buffers;
    for (const Source& s : kSources) {
        plat::sound::PcmFormat f;
        f.channels = s.channels;
        f.rate = s.rate;
        f.bits = s.bits;
        // Two seconds of a tone each.
        std::vector<uint8_t> bytes = s.bits == 16 ? support::PcmBytes(support::MakeTone(s.channels, s.rate, 2 * s.rate, 330.0, 0.1))
                                                  : support::MakeTone8(s.channels, s.rate, 2 * s.rate, 330.0);
        // Each buffer holds exactly its two seconds of tone, copied in between Lock and Unlock
        // before playing starts.
        auto b = device.CreateBuffer(static_cast<uint32_t>(bytes.size()), f);
        plat::sound::LockedRegion r;
        b->Lock(0, 0, r, true);
        std::memcpy(r.first, bytes.data(), bytes.size());
        b->Unlock(r);
        b->SetVolume(-600);
        b->Play(true);
        buffers.push_back(std::move(b));
    }
    // One second of output per iteration.
    for (auto _ : state) {
        // The clock is fake, so no waiting is timed. The iteration's cost is the mixing that
        // CatchUp does for the second the clock moved.
        clock.Advance(1000);
        device.CatchUp();
    }
    // As a rate, the counter is iterations divided by elapsed seconds, and each iteration is one
    // second of sound. So 400 iterations in 0.5 s read as 800 times real time.
    state.counters["x_real_time"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // This counts the source bytes consumed, which is also the amount the memcpy baseline copies.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * SourceBytesPerSecond()));
}
BENCHMARK(BM_MixEightBuffers)->Unit(benchmark::kMillisecond);

void BM_MemcpySameBytes(benchmark::State& state)
{
    const size_t n = SourceBytesPerSecond();
    std::vector<uint8_t> from(n, 1), to(n);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), n);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMicrosecond);


} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // If realTime or copied is zero, the summary is skipped. The final ratio compares the mixer's
    // source throughput with plain copying of the same bytes.
    const double realTime = reporter.values["BM_MixEightBuffers/x_real_time"];
    const double mixed = reporter.values["BM_MixEightBuffers/bytes_per_second"];
    const double copied = reporter.values["BM_MemcpySameBytes/bytes_per_second"];
    if (realTime > 0 && copied > 0)
        std::printf("eight buffers mixed at %.0f x real time (%.0f MB/s of source), memcpy %.0f MB/s, ratio %.4f\n",
                    realTime, mixed / 1e6, copied / 1e6, mixed / copied);
    benchmark::Shutdown();
    return 0;
}
