// A full message page typed into the drawing surface in one step (three
// lines of 36 characters, outlined, from the glyph caches), beside the copy
// of the logical screen's 1024 x 768 texels that every step makes to hand
// the surface to the screen.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "archive/LZW.h"
#include "graphics/compose/CDraw.h"
#include "graphics/render/TextureData.h"
#include "platform/fonts/Fonts.h"
#include "platform/gfx/fake/FakeDevice.h"
#include "platform/sys/Cp932.h"
#include "text/CTextWin.h"
#include "RatioReporter.h"

namespace {

// The font file is named outright, so the typed glyphs come from the same file on every run.
constexpr char kFont[] = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

// The line is a leading 'S' byte followed by the text converted to CP932, and its length counts
// that leading byte too.
ScriptLine PageLine()
{
    const std::string text = Utf8ToCp932(
        "夕暮れの空に星がひとつ、またひとつと灯りはじめる。丘の上の風は冷たく、遠くの町の明かりが揺れている。"
        "彼女は振り返らずに歩き出した。足音だけが静かな道に響く。");
    ScriptLine line;
    line.data[0] = 'S';
    std::memcpy(line.data + 1, text.data(), text.size());
    line.length = static_cast<int32_t>(text.size() + 1);
    return line;
}

struct Page {
    Page()
    {
        plat::fonts::UseFontFile(kFont);
        auto& s = archive.settings;
        s[kSetF] = 24, s[kSetY] = 8, s[kSetAL] = 56, s[kSetAT] = 596, s[kSetAR] = 968, s[kSetAB] = 760, s[kSetM] = 3;
        archive.textWindowPicture = archive.textWindowAnimation = -1;
        window.Initialize(compositor, nullptr, archive, nullptr);
        // The drawing surface gets 1024 x 768 texels in system memory, the same size BM_CopyScreen
        // copies.
        window.drawingTexture->CreateBlankSystemMemory(&device, 1024, 768);
        window.fastSkip = 1;
    }
    void Type()
    {
        // Each call starts a fresh page and empties the text held so far, so every iteration types
        // the same whole page.
        window.NewTextPage();
        window.state.workingText.clear();
        window.state.fitTestArmed = 0;
        window.StepTextOutput(compositor, nullptr, line, 16, 0);
    }
    gfx::FakeDevice device{gfx::PresentParameters{}};
    LZW archive;
    CDraw compositor;
    CTextWin window;
    ScriptLine line = PageLine();
};

void BM_TypePage(benchmark::State& state)
{
    // The page is static, so the font, the settings and the glyph caches are built once and kept
    // for later runs.
    static Page page;
    page.Type();  // fills the glyph caches
    for (auto _ : state) page.Type();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TypePage)->Unit(benchmark::kMicrosecond);

void BM_CopyScreen(benchmark::State& state)
{
    // 1024 × 768 × 4 is 3145728 bytes, one copy of the logical screen's texels.
    std::vector<uint8_t> from(1024 * 768 * 4, 7), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CopyScreen)->Unit(benchmark::kMicrosecond);

// One character's step handed to the shown texture: the whole logical
// screen locked, one glyph's texels changed, and the update that finds and
// sends what differs.
void BM_UpdateCharacter(benchmark::State& state)
{
    gfx::FakeDevice device{gfx::PresentParameters{}};
    // Both textures are 1024 square, larger than the 1024 x 768 screen, and only the drawing one
    // is in system memory.
    const auto drawing = device.CreateTexture(1024, 1024, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::SystemMem);
    const auto shown = device.CreateTexture(1024, 1024, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Default);
    const plat::Rect screen{0, 0, 1024, 768};
    uint8_t value = 0;
    int32_t x = 0;
    for (auto _ : state) {
        gfx::LockedRect lr;
        drawing->LockRect(0, lr, &screen, gfx::kLockDiscard);
        ++value;
        // This writes 24 rows, from 600 to 623, of 24 texels at four bytes each. value changes
        // every iteration, so the glyph area always differs from what was last sent.
        for (int32_t y = 600; y < 624; ++y) std::memset(lr.bits + y * lr.pitch + x * 4, value, 24 * 4);
        drawing->UnlockRect(0);
        drawing->UpdateTo(*shown);
        // The glyph moves 24 texels right each step and wraps: 936 + 24 gives 960, which becomes
        // 0, so the writes stay inside the rows.
        x = (x + 24) % 960;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UpdateCharacter)->Unit(benchmark::kMicrosecond);


} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Both are real times per iteration, and a zero for either skips the line.
    const double page = reporter.realTime["BM_TypePage"], copy = reporter.realTime["BM_CopyScreen"];
    if (page > 0 && copy > 0)
        std::printf("typing a page %.0f us, copying the screen's texels %.0f us, ratio %.2f\n", page, copy, page / copy);
    const double character = reporter.realTime["BM_UpdateCharacter"];
    if (character > 0 && copy > 0)
        std::printf("handing one character's change to the shown texture %.0f us, ratio to the copy %.2f\n",
                    character, character / copy);
    benchmark::Shutdown();
    return 0;
}
