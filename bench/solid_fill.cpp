// A solid fill of a 1024 x 1024 texture (the transition targets and the
// text surface get one each at start-up), beside the same fill made of one
// callback a texel as the general texture fill makes it, and beside filling
// the same bytes in memory alone; on the fake device, so that the texels'
// way to the renderer does not count.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "graphics/render/TextureData.h"
#include "platform/gfx/TextureFiles.h"
#include "platform/gfx/fake/FakeDevice.h"
#include "RatioReporter.h"

namespace {

constexpr uint32_t kSide = 1024;
constexpr uint32_t kColour = 0xFFFFFFFFu;

struct Fixture {
    gfx::FakeDevice device{gfx::PresentParameters{}};
    TextureData texture;
    Fixture() { texture.CreateBlank(&device, kSide, kSide); }
};

Fixture& Data()
{
    static Fixture f;
    return f;
}

void BM_SolidFill(benchmark::State& state)
{
    Fixture& f = Data();
    for (auto _ : state) benchmark::DoNotOptimize(f.texture.FillSolidColor(kColour));
}
BENCHMARK(BM_SolidFill)->Unit(benchmark::kMillisecond);

void BM_FillByCallback(benchmark::State& state)
{
    Fixture& f = Data();
    uint32_t colour = kColour;
    for (auto _ : state) benchmark::DoNotOptimize(gfx::FillTexture(*f.texture.texture, FillSolidColorCallback, &colour));
}
BENCHMARK(BM_FillByCallback)->Unit(benchmark::kMillisecond);

void BM_MemoryAlone(benchmark::State& state)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(kSide) * kSide * 4);
    for (auto _ : state) {
        std::vector<uint8_t> fresh(bytes.size());
        std::memset(fresh.data(), 0xFF, fresh.size());
        benchmark::DoNotOptimize(fresh.data());
    }
}
BENCHMARK(BM_MemoryAlone)->Unit(benchmark::kMillisecond);


} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double fill = reporter.realTime["BM_SolidFill"], callback = reporter.realTime["BM_FillByCallback"],
                 memory = reporter.realTime["BM_MemoryAlone"];
    if (fill > 0 && callback > 0 && memory > 0)
        std::printf("1024 x 1024 solid fill %.2f ms, by callback %.2f ms (%.1f x the fill), memory alone %.2f ms "
                    "(the fill is %.2f x it)\n",
                    fill, callback, callback / fill, memory, fill / memory);
    benchmark::Shutdown();
    return 0;
}
