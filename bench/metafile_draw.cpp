// Drawing the largest metafile pictures a file may claim (4096 x 2048
// pixels), each one photograph-like 24-bit bitmap over the whole picture
// (a WMF's stretched DIB, an EMF's stretched DIB bits), through the
// drawing program as the game draws them and by the drawing in this
// process, beside decoding a BMP file of the same pixels in the same run;
// and the program's own cost, on a picture any drawing fills at once, at
// that size and at 64 x 48.
// It prints each metafile's ratio to the BMP and the program's processor
// time per picture against its limit; a picture the program refuses is
// reported as refused, with the line it told.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/image/Image.h"
#include "platform/image/Metafiles.h"
#include "platform/image/metafile/Drawing.h"
#include "platform/sys/Log.h"
#include "support/MetafileWriter.h"
#include "support/PictureWriter.h"
#include "RatioReporter.h"

namespace {

using support::Bytes;

constexpr uint32_t kWidth = 4096, kHeight = 2048;
constexpr size_t kBmpFileHeader = 14;

// A photograph's smooth light with three bits of noise in each channel.
std::array<uint8_t, 3> Photograph(uint32_t x, uint32_t y)
{
    uint32_t h = x * 0x9E3779B1u ^ y * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    const double u = x / double(kWidth), v = y / double(kHeight);
    const double smooth[3] = {30 + 170 * u + 20 * std::sin(y / 97.0), 50 + 140 * v + 25 * std::cos(x / 131.0),
                              110 + 70 * std::sin((x + y) / 400.0) + 40 * u * v};
    std::array<uint8_t, 3> bgr{};
    for (int c = 0; c < 3; ++c)
        bgr[size_t(c)] = static_cast<uint8_t>(std::clamp(smooth[c], 0.0, 247.0) + ((h >> (3 * c)) & 7));
    return bgr;
}

// A WMF of one stretched DIB record: the copy operation (SRCCOPY), the
// colour use, the source's height, width, y and x, the destination's
// height, width, y and x, then the DIB.
Bytes StretchDibWmf(const Bytes& dib)
{
    std::vector<int16_t> r = {0x0020, 0x00CC, 0, int16_t(kHeight), int16_t(kWidth), 0, 0, int16_t(kHeight),
                              int16_t(kWidth), 0, 0};
    for (size_t i = 0; i < dib.size(); i += 2) r.push_back(static_cast<int16_t>(dib[i] | dib[i + 1] << 8));
    return support::WmfWriter(0, 0, int16_t(kWidth), int16_t(kHeight)).Record(0x0F43, r).File();
}

// An EMF of one stretched DIB bits record: bounds, destination, source
// and its size, where the header and the bits lie in the record and their
// sizes, the colour use, the copy operation, the destination's size; then
// the header and the bits.
Bytes StretchDibitsEmf(const Bytes& dib)
{
    constexpr uint32_t kHeaderAt = 80, kHeaderSize = 40;
    const uint32_t bits = static_cast<uint32_t>(dib.size()) - kHeaderSize;
    std::vector<uint32_t> r = {0, 0, kWidth - 1, kHeight - 1, 0, 0, 0, 0, kWidth, kHeight, kHeaderAt, kHeaderSize,
                               kHeaderAt + kHeaderSize, bits, 0, 0x00CC0020, kWidth, kHeight};
    for (size_t i = 0; i < dib.size(); i += 4)
        r.push_back(dib[i] | dib[i + 1] << 8 | dib[i + 2] << 16 | uint32_t(dib[i + 3]) << 24);
    return support::EmfWriter(kWidth, kHeight).Record(81, r).File();
}

Bytes FilledEmf(uint32_t w, uint32_t h)
{
    return support::EmfWriter(w, h).Fill({0, 0, int16_t(w - 1), int16_t(h - 1), {40, 90, 200}}).File();
}

struct Fixture {
    Bytes bmp = support::BmpFile(kWidth, kHeight, Photograph);
    Bytes dib = Bytes(bmp.begin() + kBmpFileHeader, bmp.end());
    Bytes wmf = StretchDibWmf(dib);
    Bytes emf = StretchDibitsEmf(dib);
    Bytes filled = FilledEmf(kWidth, kHeight);
    Bytes small = FilledEmf(64, 48);
};

Fixture& Data()
{
    static Fixture fixture;
    return fixture;
}

double ChildrenProcessorSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// What the program told of each picture it refused, and the processor
// time it had taken by then; and the processor time of each picture it
// drew.
struct Refusal {
    std::string line;
    double processorSeconds = 0;
};
std::map<std::string, Refusal> refusals;
std::map<std::string, std::vector<double>> programSeconds;

void DecodeBmp(benchmark::State& state)
{
    const Bytes& f = Data().bmp;
    for (auto _ : state) {
        image::Picture p;
        if (!image::DecodeImage(f.data(), f.size(), p)) {
            state.SkipWithError("the BMP was not decoded");
            break;
        }
        benchmark::DoNotOptimize(p.bgra.data());
    }
}

// The picture as the game draws it, through the drawing program.
void DecodeThroughTheProgram(benchmark::State& state, const char* name, const Bytes& f)
{
    for (auto _ : state) {
        std::string said;
        plat::sys::SetLogSink([&](const std::string& line) { said += line; });
        const double before = ChildrenProcessorSeconds();
        image::Picture p;
        const bool drawn = image::DecodeImage(f.data(), f.size(), p);
        const double took = ChildrenProcessorSeconds() - before;
        plat::sys::SetLogSink({});
        if (!drawn) {
            // Shown again, the picture is refused at once: the first line
            // and time are the ones to report.
            if (!refusals.count(name)) refusals[name] = {said, took};
            state.SkipWithError("the drawing program refused it");
            break;
        }
        programSeconds[name].push_back(took);
        benchmark::DoNotOptimize(p.bgra.data());
    }
}

// The drawing in this process, which nothing limits: once a picture has
// taken longer than the program's processor limit, its later runs are
// skipped rather than waited on.
std::map<std::string, double> pastTheLimit;

void PlayHere(benchmark::State& state, const char* name, image::FileFormat format, const Bytes& f)
{
    if (pastTheLimit.count(name)) {
        state.SkipWithError("an earlier run took longer than the processor limit");
        return;
    }
    image::ImageInfo info;
    if (!image::ReadImageInfo(f.data(), f.size(), info)) {
        state.SkipWithError("the header was not read");
        return;
    }
    std::vector<uint8_t> bgra(size_t(info.width) * info.height * 4);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (image::metafile::PlayMetafile(format, f.data(), f.size(), info, bgra.data()) != image::metafile::Played::kDrawn) {
            state.SkipWithError("the drawing refused it");
            break;
        }
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (took > image::metafile::kDrawLimits.cpuSeconds) {
            pastTheLimit[name] = took;
            state.counters["took_s"] = took;
        }
        benchmark::DoNotOptimize(bgra.data());
    }
}

// The machine is shared: each figure is the fastest of several runs.
void FastestOfRuns(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true)->ComputeStatistics(
        "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

void BM_DecodeBmpReference(benchmark::State& state) { DecodeBmp(state); }
BENCHMARK(BM_DecodeBmpReference)->Apply(FastestOfRuns);

void BM_DecodeWmfThroughTheProgram(benchmark::State& state) { DecodeThroughTheProgram(state, "WMF", Data().wmf); }
BENCHMARK(BM_DecodeWmfThroughTheProgram)->Apply(FastestOfRuns);

void BM_DecodeEmfThroughTheProgram(benchmark::State& state) { DecodeThroughTheProgram(state, "EMF", Data().emf); }
BENCHMARK(BM_DecodeEmfThroughTheProgram)->Apply(FastestOfRuns);

void BM_PlayWmfHere(benchmark::State& state) { PlayHere(state, "WMF", image::FileFormat::Wmf, Data().wmf); }
BENCHMARK(BM_PlayWmfHere)->Apply(FastestOfRuns);

void BM_PlayEmfHere(benchmark::State& state) { PlayHere(state, "EMF", image::FileFormat::Emf, Data().emf); }
BENCHMARK(BM_PlayEmfHere)->Apply(FastestOfRuns);

// The program's own cost: its start and its confinement on a small
// picture, and with the pixels' way back on the largest.
void BM_DecodeFilledEmfThroughTheProgram(benchmark::State& state)
{
    DecodeThroughTheProgram(state, "filled EMF", Data().filled);
}
BENCHMARK(BM_DecodeFilledEmfThroughTheProgram)->Apply(FastestOfRuns);

void BM_PlayFilledEmfHere(benchmark::State& state)
{
    PlayHere(state, "filled EMF", image::FileFormat::Emf, Data().filled);
}
BENCHMARK(BM_PlayFilledEmfHere)->Apply(FastestOfRuns);

void BM_DecodeSmallEmfThroughTheProgram(benchmark::State& state)
{
    DecodeThroughTheProgram(state, "small EMF", Data().small);
}
BENCHMARK(BM_DecodeSmallEmfThroughTheProgram)->Apply(FastestOfRuns);

void BM_PlaySmallEmfHere(benchmark::State& state)
{
    PlayHere(state, "small EMF", image::FileFormat::Emf, Data().small);
}
BENCHMARK(BM_PlaySmallEmfHere)->Apply(FastestOfRuns);

// One line a picture drawn through the program: its time beside the
// BMP's, and the program's processor time beside its limit.
void PrintThroughTheProgram(RatioReporter& reporter, const char* name, const std::string& benchmark, double bmp)
{
    const double limit = image::metafile::kDrawLimits.cpuSeconds;
    if (refusals.count(name)) {
        const Refusal& r = refusals[name];
        std::printf("%s through the program: refused after %.2f s of processor time (limit %.0f s): %s\n", name,
                    r.processorSeconds, limit, r.line.empty() ? "(no line told)" : r.line.c_str());
        return;
    }
    const double time = reporter.aggregates[benchmark + "/min"];
    const std::vector<double>& seconds = programSeconds[name];
    if (time <= 0 || seconds.empty()) return;
    // The least, as with the times: what the machine's other work added
    // is left out.
    const double processor = *std::min_element(seconds.begin(), seconds.end());
    std::printf("%s through the program %.1f ms, BMP %.1f ms, ratio %.2f (goal <= 3); the program's processor time "
                "%.3f s a picture, %.0f%% of its %.0f s limit (goal <= 25%%)\n",
                name, time, bmp, time / bmp, processor, 100 * processor / limit, limit);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const Fixture& f = Data();
    std::printf("%u x %u pixels: BMP %zu bytes, WMF %zu bytes, EMF %zu bytes\n", kWidth, kHeight, f.bmp.size(),
                f.wmf.size(), f.emf.size());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double bmp = reporter.aggregates["BM_DecodeBmpReference/min"];
    if (bmp > 0) {
        std::printf("the BMP decoded %.1f ms\n", bmp);
        PrintThroughTheProgram(reporter, "WMF", "BM_DecodeWmfThroughTheProgram", bmp);
        PrintThroughTheProgram(reporter, "EMF", "BM_DecodeEmfThroughTheProgram", bmp);
        for (const auto& [name, function] : {std::pair{"WMF", "BM_PlayWmfHere/min"}, std::pair{"EMF", "BM_PlayEmfHere/min"}}) {
            const double here = reporter.aggregates[function];
            if (pastTheLimit.count(name))
                std::printf("%s drawn here %.0f ms, past the program's processor limit, ratio to the BMP %.1f\n",
                            name, 1000 * pastTheLimit[name], 1000 * pastTheLimit[name] / bmp);
            else if (here > 0)
                std::printf("%s drawn here %.1f ms, ratio to the BMP %.2f\n", name, here, here / bmp);
            else
                std::printf("%s drawn here: refused\n", name);
        }
    }
    for (const char* name : {"Filled", "Small"}) {
        const double through = reporter.aggregates[std::string("BM_Decode") + name + "EmfThroughTheProgram/min"];
        const double here = reporter.aggregates[std::string("BM_Play") + name + "EmfHere/min"];
        if (through > 0 && here > 0)
            std::printf("the %s filled EMF through the program %.1f ms, drawn here %.2f ms: the program's own "
                        "cost %+.1f ms (its start, confinement and pixels' way back, less what its large pages "
                        "save)\n",
                        name[0] == 'F' ? "largest" : "64 x 48", through, here, through - here);
    }
    benchmark::Shutdown();
    return 0;
}
