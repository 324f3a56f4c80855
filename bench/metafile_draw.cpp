// Drawing the largest metafile pictures a file may claim (4096 x 2048
// pixels), each one photograph-like 24-bit bitmap over the whole picture
// (a WMF's stretched DIB, an EMF's stretched DIB bits), through the
// drawing program as the game draws them and by the drawing in this
// process, beside decoding a BMP file of the same pixels in the same run;
// and the program's own cost, on a picture any drawing fills at once, at
// that size and at 64 x 48. Then text turned by its escapement beside the
// same text upright, a long dashed line in a wide pen beside the same line
// in a thin one, and fills of a whole picture in a pattern, a hatch and by
// the XOR operation beside the same fills in one colour.
// It prints each metafile's ratio to the BMP and the program's processor
// time per picture against its limit, turned text's ratio to upright text,
// the program's processor time per wall time on the wide line, and each
// fill's time, here and by the program's processor time, beside one
// colour's; a picture the program refuses is reported as refused, with the
// line it told.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/image/Image.h"
#include "platform/image/Metafiles.h"
#include "platform/image/metafile/Drawing.h"
#include "platform/sys/Log.h"
#include "support/GuiApplication.h"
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

// Text and lines are drawn on a picture of the size of a game's screen.
constexpr uint32_t kScreenWidth = 1024, kScreenHeight = 768;

uint32_t FloatBits(float f)
{
    uint32_t u = 0;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Wide characters two to a word, as records hold them.
void PushWide(std::vector<uint32_t>& words, const std::u16string& chars)
{
    for (size_t i = 0; i < chars.size(); i += 2)
        words.push_back(chars[i] | (i + 1 < chars.size() ? uint32_t(chars[i + 1]) << 16 : 0));
}

// 2000 runs of 20 characters of a passage, each from another place in it,
// white in a font 16 pixels high, scattered over the picture; turned
// counterclockwise by the escapement, in tenths of a degree. Every glyph
// turned is drawn from its outline.
constexpr int kTextRuns = 2000, kRunCharacters = 20;

Bytes TextEmf(uint32_t escapement)
{
    const std::u16string passage =
        u"The lamps along the quay were lit one by one as the ferry came in, and she counted them "
        u"without meaning to, as she had counted the steps of the house on the hill every evening "
        u"of that long summer, when nothing was said that could not be taken back.";
    support::EmfWriter e(kScreenWidth, kScreenHeight);
    // The font's slot, height, width, escapement and orientation, weight,
    // the style bytes and the face.
    std::vector<uint32_t> font = {1, static_cast<uint32_t>(-16), 0, escapement, escapement, 400, 0, 0};
    PushWide(font, u"Sans");
    font.resize(8 + 16, 0);
    e.Record(82, font).Record(37, {1}).Record(24, {0x00FFFFFF}).Record(18, {1}).Handles(2);
    for (int i = 0; i < kTextRuns; ++i) {
        const size_t from = size_t(i) * 37 % (passage.size() - kRunCharacters);
        const uint32_t x = 40 + uint32_t(i) * 131 % (kScreenWidth - 80);
        const uint32_t y = 40 + uint32_t(i) * 71 % (kScreenHeight - 80);
        // Bounds, the graphics mode and scales, then the reference point,
        // the count, where the characters lie, no options, no rectangle
        // and no advances.
        std::vector<uint32_t> text = {0, 0, kScreenWidth - 1, kScreenHeight - 1, 1, FloatBits(1), FloatBits(1), x, y,
                                      kRunCharacters, 76, 0, 0, 0, 0, 0, 0};
        PushWide(text, passage.substr(from, kRunCharacters));
        e.Record(84, text);
    }
    return e.File();
}

// A line of 10 000 points, a chart's, that wanders across the picture
// with a tremor: in a pen 15 units wide dashed (an extended pen's style,
// geometric, dashed in its widths), or in a pen a pixel wide.
constexpr uint32_t kLinePoints = 10000;

Bytes LineEmf(bool wide)
{
    support::EmfWriter e(kScreenWidth, kScreenHeight);
    if (wide) e.Record(95, {1, 0, 0, 0, 0, 0x10000 | 1, 15, 0, 0x0000C0FF, 0, 0});
    else e.Record(38, {1, 0, 1, 0, 0x0000C0FF});
    e.Record(37, {1}).Handles(2);
    std::vector<uint32_t> line = {0, 0, kScreenWidth - 1, kScreenHeight - 1, kLinePoints};
    for (uint32_t i = 0; i < kLinePoints; ++i) {
        uint32_t h = i * 0x9E3779B1u;
        h ^= h >> 15;
        const double x = 12 + i * (kScreenWidth - 24.0) / kLinePoints;
        const double y = kScreenHeight / 2.0 + 300 * std::sin(i / 700.0) * std::cos(i / 2300.0) + int(h % 41) - 20;
        line.push_back(uint32_t(std::lround(x)));
        line.push_back(uint32_t(std::lround(y)));
    }
    e.Record(4, line);
    return e.File();
}

// Fills of a whole picture of 2048 x 1024, fifty to a picture, in a brush
// of one colour, an 8 x 8 pattern, a hatch, and one colour by the XOR
// operation; and the same picture filled once, whose cost is the rest of
// the program's.
constexpr uint32_t kFillWidth = 2048, kFillHeight = 1024, kFills = 50;
enum class FillBrush { kSolid, kPattern, kHatch, kXor };

Bytes FillsEmf(FillBrush brush, uint32_t fills)
{
    support::EmfWriter e(kFillWidth, kFillHeight);
    if (brush == FillBrush::kPattern) {
        // A DIB of 8 x 8 pixels of 24 bits, bricks of two colours.
        std::vector<uint32_t> dib = {40, 8, 8, 1 | 24u << 16, 0, 8 * 24, 0, 0, 0, 0};
        for (uint32_t y = 0; y < 8; ++y) {
            Bytes row;
            for (uint32_t x = 0; x < 8; ++x) {
                const bool mortar = y % 4 == 0 || (x + (y / 4) * 4) % 8 == 0;
                const std::array<uint8_t, 3> bgr = mortar ? std::array<uint8_t, 3>{200, 200, 200}
                                                          : std::array<uint8_t, 3>{40, 60, 170};
                row.insert(row.end(), bgr.begin(), bgr.end());
            }
            for (size_t i = 0; i < row.size(); i += 4)
                dib.push_back(row[i] | row[i + 1] << 8 | row[i + 2] << 16 | uint32_t(row[i + 3]) << 24);
        }
        std::vector<uint32_t> r = {1, 0, 32, 40, 72, 8 * 24};
        r.insert(r.end(), dib.begin(), dib.end());
        e.Record(94, r);
    } else {
        e.Record(39, {1, brush == FillBrush::kHatch ? 2u : 0u, 0x0030A0F0, 5});
    }
    if (brush == FillBrush::kXor) e.Record(20, {7});
    e.Record(37, {1}).Record(37, {0x80000008}).Handles(2);
    for (uint32_t i = 0; i < fills; ++i) e.Record(43, {uint32_t(-1), uint32_t(-1), kFillWidth + 1, kFillHeight + 1});
    return e.File();
}

struct Fixture {
    Bytes bmp = support::BmpFile(kWidth, kHeight, Photograph);
    Bytes dib = Bytes(bmp.begin() + kBmpFileHeader, bmp.end());
    Bytes wmf = StretchDibWmf(dib);
    Bytes emf = StretchDibitsEmf(dib);
    Bytes filled = FilledEmf(kWidth, kHeight);
    Bytes small = FilledEmf(64, 48);
    Bytes upright = TextEmf(0);
    Bytes turned = TextEmf(450);
    Bytes thinLine = LineEmf(false);
    Bytes wideLine = LineEmf(true);
    Bytes fills[4] = {FillsEmf(FillBrush::kSolid, kFills), FillsEmf(FillBrush::kPattern, kFills),
                      FillsEmf(FillBrush::kHatch, kFills), FillsEmf(FillBrush::kXor, kFills)};
    Bytes oneFill = FillsEmf(FillBrush::kSolid, 1);
};

constexpr const char* kFillNames[4] = {"one colour", "an 8 x 8 pattern", "a hatch", "one colour by XOR"};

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
// The wall time of each picture drawn through the program, from the
// decode's call to its return, beside its processor time.
std::map<std::string, std::vector<double>> wallSeconds;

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
        const auto start = std::chrono::steady_clock::now();
        image::Picture p;
        const bool drawn = image::DecodeImage(f.data(), f.size(), p);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
        wallSeconds[name].push_back(wall);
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

// Text turned and upright, through the program and here. Drawn here,
// text needs the toolkit's application, as the program makes one.
void BM_DecodeUprightTextThroughTheProgram(benchmark::State& state)
{
    DecodeThroughTheProgram(state, "upright text", Data().upright);
}
BENCHMARK(BM_DecodeUprightTextThroughTheProgram)->Apply(FastestOfRuns);

void BM_DecodeTurnedTextThroughTheProgram(benchmark::State& state)
{
    DecodeThroughTheProgram(state, "turned text", Data().turned);
}
BENCHMARK(BM_DecodeTurnedTextThroughTheProgram)->Apply(FastestOfRuns);

void BM_PlayUprightTextHere(benchmark::State& state)
{
    support::NeedGuiApplication();
    PlayHere(state, "upright text", image::FileFormat::Emf, Data().upright);
}
BENCHMARK(BM_PlayUprightTextHere)->Apply(FastestOfRuns);

void BM_PlayTurnedTextHere(benchmark::State& state)
{
    support::NeedGuiApplication();
    PlayHere(state, "turned text", image::FileFormat::Emf, Data().turned);
}
BENCHMARK(BM_PlayTurnedTextHere)->Apply(FastestOfRuns);

// The long line in a thin pen and in a wide dashed one, through the
// program: the wide one is drawn a piece at a time, on one thread.
void BM_DecodeThinLineThroughTheProgram(benchmark::State& state)
{
    DecodeThroughTheProgram(state, "thin line", Data().thinLine);
}
BENCHMARK(BM_DecodeThinLineThroughTheProgram)->Apply(FastestOfRuns);

void BM_DecodeWideDashedLineThroughTheProgram(benchmark::State& state)
{
    DecodeThroughTheProgram(state, "wide dashed line", Data().wideLine);
}
BENCHMARK(BM_DecodeWideDashedLineThroughTheProgram)->Apply(FastestOfRuns);

// Whole-picture fills in each brush, through the program (its processor
// time) and here.
// Brush -1 is the picture filled once.
template <int Brush>
void BM_DecodeFillsThroughTheProgram(benchmark::State& state)
{
    DecodeThroughTheProgram(state, Brush < 0 ? "one fill" : kFillNames[Brush], Brush < 0 ? Data().oneFill : Data().fills[Brush]);
}
BENCHMARK_TEMPLATE(BM_DecodeFillsThroughTheProgram, -1)->Apply(FastestOfRuns);
BENCHMARK_TEMPLATE(BM_DecodeFillsThroughTheProgram, 0)->Apply(FastestOfRuns);
BENCHMARK_TEMPLATE(BM_DecodeFillsThroughTheProgram, 1)->Apply(FastestOfRuns);
BENCHMARK_TEMPLATE(BM_DecodeFillsThroughTheProgram, 2)->Apply(FastestOfRuns);
BENCHMARK_TEMPLATE(BM_DecodeFillsThroughTheProgram, 3)->Apply(FastestOfRuns);

template <int Brush>
void BM_PlayFillsHere(benchmark::State& state)
{
    PlayHere(state, kFillNames[Brush], image::FileFormat::Emf, Data().fills[Brush]);
}
BENCHMARK_TEMPLATE(BM_PlayFillsHere, 0)->Apply(FastestOfRuns);
BENCHMARK_TEMPLATE(BM_PlayFillsHere, 1)->Apply(FastestOfRuns);
BENCHMARK_TEMPLATE(BM_PlayFillsHere, 2)->Apply(FastestOfRuns);
BENCHMARK_TEMPLATE(BM_PlayFillsHere, 3)->Apply(FastestOfRuns);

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
    // Turned text beside upright text, the same runs: what drawing each
    // glyph from its outline costs.
    const auto printText = [&](const char* way, const std::string& upright, const std::string& turned, bool program) {
        const double u = reporter.aggregates[upright + "/min"], t = reporter.aggregates[turned + "/min"];
        if (program && refusals.count("turned text"))
            std::printf("turned text through the program: refused after %.2f s of processor time: %s\n",
                        refusals["turned text"].processorSeconds, refusals["turned text"].line.c_str());
        else if (!program && pastTheLimit.count("turned text"))
            std::printf("turned text drawn here %.0f ms, past the program's processor limit\n",
                        1000 * pastTheLimit["turned text"]);
        else if (u > 0 && t > 0)
            std::printf("%d runs of %d characters %s: turned by 45 degrees %.1f ms, upright %.1f ms, ratio %.2f "
                        "(goal <= 2)\n",
                        kTextRuns, kRunCharacters, way, t, u, t / u);
    };
    printText("through the program", "BM_DecodeUprightTextThroughTheProgram", "BM_DecodeTurnedTextThroughTheProgram", true);
    printText("drawn here", "BM_PlayUprightTextHere", "BM_PlayTurnedTextHere", false);
    // The wide dashed line beside the thin one, and the program's
    // processor time per wall time on it, in the run of the least wall
    // time: more than one would be threads drawing beside each other.
    const double thin = reporter.aggregates["BM_DecodeThinLineThroughTheProgram/min"];
    const double wide = reporter.aggregates["BM_DecodeWideDashedLineThroughTheProgram/min"];
    const std::vector<double>& walls = wallSeconds["wide dashed line"];
    const std::vector<double>& processors = programSeconds["wide dashed line"];
    if (refusals.count("wide dashed line")) {
        std::printf("the wide dashed line through the program: refused after %.2f s of processor time: %s\n",
                    refusals["wide dashed line"].processorSeconds, refusals["wide dashed line"].line.c_str());
    } else if (thin > 0 && wide > 0 && !walls.empty() && walls.size() == processors.size()) {
        const size_t least = size_t(std::min_element(walls.begin(), walls.end()) - walls.begin());
        std::printf("a line of %u points through the program: 15 units wide and dashed %.1f ms, a pixel wide %.1f ms, "
                    "ratio %.2f; the program's processor time per wall time on the wide line %.3f s / %.3f s = %.2f "
                    "(goal <= 1.05)\n",
                    kLinePoints, wide, thin, wide / thin, processors[least], walls[least],
                    processors[least] / walls[least]);
    }
    // Each brush's fill beside the fill in one colour: here, and by the
    // program's processor time, less that of the picture filled once.
    const auto least = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); };
    const double once = least(programSeconds["one fill"]);
    double here[4] = {}, there[4] = {};
    for (int b = 0; b < 4; ++b) {
        here[b] = reporter.aggregates["BM_PlayFillsHere<" + std::to_string(b) + ">/min"] / kFills;
        const double program = least(programSeconds[kFillNames[b]]);
        if (program > 0 && once > 0) there[b] = 1000 * (program - once) / (kFills - 1);
    }
    for (int b = 1; b < 4; ++b)
        if (here[b] > 0 && here[0] > 0)
            std::printf("a fill of %u x %u pixels in %s: drawn here %.2f ms, ratio %.2f to one colour's %.2f ms; through "
                        "the program %.2f ms of processor time, ratio %.2f to one colour's %.2f ms\n",
                        kFillWidth, kFillHeight, kFillNames[b], here[b], here[b] / here[0], here[0], there[b],
                        there[0] > 0 ? there[b] / there[0] : 0.0, there[0]);
    benchmark::Shutdown();
    return 0;
}
