// Full-screen archive animations played by the whole program on Mesa's
// software renderer: what each leaves on the screen, what the next one and
// a load make of it, and a picture that cannot be decoded on the way.
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "PixelGame.h"
#include "support/ClickMapWriter.h"
#include "support/ExecutiveAccess.h"
#include "support/PictureWriter.h"
#include "support/ScriptWriter.h"

namespace {

using support::A;
using support::Bytes;
using support::Ints;
using support::N;
using support::ScriptWriter;

class AnimationGame : public PixelGame {
protected:
    LayerRecord& L(int32_t i) { return *app->executive.compositor.Layer(i); }
    bool Red(const Bgr& p) { return p == Bgr{0, 0, 255}; }
    bool Blue(const Bgr& p) { return p == Bgr{255, 0, 0}; }
    bool Green(const Bgr& p) { return p == Bgr{0, 255, 0}; }
    // Within the rounding of a blend.
    static bool Near(const Bgr& p, const Bgr& q)
    {
        for (size_t i = 0; i < 3; ++i)
            if (std::abs(p[i] - q[i]) > 2) return false;
        return true;
    }
    void Click()
    {
        window->PostMessage(plat::WM_LBUTTONDOWN, 1, plat::MakeLParam(500, 500));
        window->PostMessage(plat::WM_LBUTTONUP, 0, plat::MakeLParam(500, 500));
    }
};

// An animation entry of `ms` milliseconds whose frame n shows the parts
// parts(n) gives, with its end items (layer, image, key, mode, skip flag
// each).
struct Part {
    int32_t layer, image, x, y, level, alpha = 255;
};
Bytes AnimationEntry(int32_t ms, const std::function<std::vector<Part>(int32_t)>& parts,
                     const std::vector<std::array<int32_t, 5>>& endItems)
{
    std::vector<int32_t> v{ms, ms / 10};
    for (int32_t n = 0; n < ms / 10; ++n) {
        const std::vector<Part> shown = parts(n);
        v.push_back(0);
        v.push_back(static_cast<int32_t>(shown.size()));
        for (const Part& p : shown) v.insert(v.end(), {p.layer, p.image, p.alpha, p.x, p.y, 0, 0, p.level});
    }
    v.push_back(static_cast<int32_t>(endItems.size()));
    for (const auto& item : endItems) v.insert(v.end(), item.begin(), item.end());
    return Ints(v);
}

// Four layers of one 64 x 64 picture each, at key 0: 0 red at (100, 100),
// 1 green at (300, 100), 2 blue at (500, 100), 3 a picture that cannot be
// decoded at (700, 100). Layer 4 is the one button of selection page 0: at
// (100, 300), nothing until it is hovered, then the picture that cannot be
// decoded. Layer 5 is yellow at (700, 300).
// Animation 0, 100 ms: layer 0 in every frame; its end keeps layer 0.
// Animation 1, two seconds: layer 1 in every frame and layer 2 in frame
// 100 (which its preload makes ready); its end clears layer 1.
// Animation 2, 100 ms: layer 3.
// Animations 3 to 6 end on a last frame of their own; see AnimationEnds.
support::ArchiveFolder AnimationFolder(const ScriptWriter& start)
{
    support::ArchiveFolder folder;
    folder.main.records[0] = "Ostrevane\xFE";
    folder.main.records[1] = support::SettingsRecord({{"W:", 1024}, {"H:", 768}, {"L:", 60}, {"NV:", 10}, {"GV:", 10}});
    for (const std::array<uint8_t, 3>& bgr : {std::array<uint8_t, 3>{0, 0, 255}, {0, 255, 0}, {255, 0, 0}})
        folder.Add('b', support::SolidPicture(64, 64, bgr));
    folder.Add('b', support::ImageFileBlob('b', Bytes(200, 0x5A)));
    folder.Add('b', support::SolidPicture(64, 64, {0, 255, 255}));
    for (int32_t i = 0; i < 4; ++i)
        folder.Add('f', support::LayoutEntry({.pictures = {i}, .keys = {{100 + 200 * i, 100, 5 + i, 0}}}));
    folder.Add('f', support::LayoutEntry({.pictures = {0, 3}, .keys = {{100, 300, 9, 0}}}));
    folder.Add('f', support::LayoutEntry({.pictures = {4}, .keys = {{700, 300, 10, 0}}}));
    support::ClickMapSpec page;
    support::ButtonSpec button;
    button.layer = 4;
    button.rect = {100, 300, 164, 364};
    button.entries[0] = {{2, 0}};
    button.value = 1;
    page.buttons = {button};
    folder.Add('e', support::ClickMapEntry(page));
    folder.Add('m', AnimationEntry(100, [](int32_t) { return std::vector<Part>{{0, 1, 100, 100, 5}}; },
                                   {{0, 1, 0, 0, 0}}));
    folder.Add('m', AnimationEntry(
                        2000,
                        [](int32_t n) {
                            std::vector<Part> parts{{1, 1, 300, 100, 6}};
                            if (n == 100) parts.push_back({2, 1, 500, 100, 7});
                            return parts;
                        },
                        {{1, 1, 0, 1, 0}}));
    folder.Add('m', AnimationEntry(100, [](int32_t) { return std::vector<Part>{{3, 1, 700, 100, 8}}; }, {}));
    // Their last frames: layer 0 at (0, 0), where a load puts a layer that
    // no key was chosen for, and with it
    // 3: nothing else, at half alpha, and no end items;
    folder.Add('m', AnimationEntry(100, [](int32_t) { return std::vector<Part>{{0, 1, 0, 0, 5, 128}}; }, {}));
    // 4: layer 1, which a clear item takes down;
    folder.Add('m', AnimationEntry(
                        100, [](int32_t) { return std::vector<Part>{{0, 1, 0, 0, 5}, {1, 1, 300, 100, 6}}; },
                        {{1, 1, 0, 1, 0}}));
    // 5: a show item adds layer 2 at its key;
    folder.Add('m', AnimationEntry(100, [](int32_t) { return std::vector<Part>{{0, 1, 0, 0, 5}}; },
                                   {{2, 1, 0, 0, 0}}));
    // 6: two seconds, cut short, whose frame 100 shows layer 5: only its
    // preload placed it.
    folder.Add('m', AnimationEntry(
                        2000,
                        [](int32_t n) {
                            std::vector<Part> parts{{0, 1, 0, 0, 5}};
                            if (n == 100) parts.push_back({5, 1, 700, 300, 10});
                            return parts;
                        },
                        {}));
    folder.AddScript(0, start.Bytes());
    return folder;
}

// Two animations in a row: what the first one's end keeps stays through the
// second; the second, cut short by a click, leaves nothing of what it
// prepared, and a game saved after it loads as it was.
TEST_F(AnimationGame, TwoAnimationsInARowAndALoadAfterThem)
{
    ScriptWriter start;
    start.Command(Opcode::PlayAnimation, {N(0), N(0)});
    start.Command(Opcode::LetVariable, {A(1), N(1)});
    start.Command(Opcode::PlayAnimation, {N(1), N(1)});
    start.Command(Opcode::LetVariable, {A(2), N(1)});
    start.Text("\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD");
    if (!Start(AnimationFolder(start))) return;
    MainExecutive& ex = app->executive;

    ASSERT_TRUE(FramesUntil([&] { return ex.GetVariable(1) == 1; }, 50));
    ASSERT_TRUE(FramesUntil([&] { return ex.engineMode == kModeAnimation; }, 5));
    for (int i = 0; i < 5; ++i) ASSERT_NO_FATAL_FAILURE(Frame());
    std::vector<uint8_t> shot = Window();
    EXPECT_TRUE(Green(PixelOf(shot, 332, 132))) << "the second animation plays";
    // While an animation plays only its own layers are drawn.
    EXPECT_EQ(L(0).shown, 1) << "what the first one's end kept stays";

    Click();
    ASSERT_TRUE(FramesUntil([&] { return ex.GetVariable(2) == 1; }, 10));
    ASSERT_NO_FATAL_FAILURE(Frame());
    EXPECT_EQ(L(1).shown, 0) << "cleared by the end";
    EXPECT_EQ(L(2).shown, 0) << "only the preload placed it";
    EXPECT_FALSE(L(2).quad);
    EXPECT_EQ(ex.compositor.FindSpriteByLayer(2).layer, kNoLayer);
    shot = Window();
    EXPECT_TRUE(Red(PixelOf(shot, 132, 132))) << "what the first one's end kept is drawn again";
    EXPECT_FALSE(Green(PixelOf(shot, 332, 132)));

    // Saved here, and loaded after the screen changed.
    ex.BuildSaveImage();
    ex.QuickSave();
    ex.compositor.ClearForLoad(ex.archive);
    ASSERT_NO_FATAL_FAILURE(Frame());
    ASSERT_FALSE(Red(Pixel(132, 132)));
    window->answers = {plat::IDYES};
    ex.QuickLoad();
    for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(Frame());
    EXPECT_EQ(L(2).shown, 0);
    shot = Window();
    EXPECT_TRUE(Red(PixelOf(shot, 132, 132))) << "the kept layer comes back";
    EXPECT_FALSE(Blue(PixelOf(shot, 532, 132))) << "the prepared one does not";
    EXPECT_FALSE(Green(PixelOf(shot, 332, 132)));
}

// What an animation's end leaves: what its last frame shows stays, at its
// alpha, unless a clear item takes it down; a show item adds its layer; a
// layer only the preload placed goes. Each is saved and loaded as it was
// left (a load shows a layer at its key, opaque).
TEST_F(AnimationGame, TheEndKeepsTheLastFrameAndAppliesItsEndItems)
{
    const Bgr red{0, 0, 255}, halfRed{0, 0, 128}, blue{255, 0, 0}, black{0, 0, 0};
    struct Case {
        const char* what;
        int32_t animation;
        bool cutShort;
        // Shown after the end: layers 0, 1, 2 and 5.
        std::array<int32_t, 4> shown;
        // The pixels at the corner (layer 0), of layer 1 and of layer 2,
        // before and after the load; layer 5 is never seen.
        std::array<Bgr, 3> before, after;
    } cases[] = {
        {"a last frame with no end items", 3, false, {1, 0, 0, 0}, {halfRed, black, black}, {red, black, black}},
        {"a clear item for one of its layers", 4, false, {1, 0, 0, 0}, {red, black, black}, {red, black, black}},
        {"a show item for another layer", 5, false, {1, 0, 1, 0}, {red, black, blue}, {red, black, blue}},
        {"a layer only the preload placed", 6, true, {1, 0, 0, 0}, {red, black, black}, {red, black, black}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptWriter start;
        start.Command(Opcode::PlayAnimation, {N(c.animation), N(1)});
        start.Command(Opcode::LetVariable, {A(1), N(1)});
        start.Text("\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD");
        if (!Start(AnimationFolder(start))) return;
        MainExecutive& ex = app->executive;
        ASSERT_TRUE(FramesUntil([&] { return ex.engineMode == kModeAnimation; }, 5));
        if (c.cutShort) {
            for (int i = 0; i < 5; ++i) ASSERT_NO_FATAL_FAILURE(Frame());
            Click();
        }
        ASSERT_TRUE(FramesUntil([&] { return ex.GetVariable(1) == 1; }, 20));
        ASSERT_NO_FATAL_FAILURE(Frame());
        const auto check = [&](const std::array<Bgr, 3>& pixels, const char* when) {
            SCOPED_TRACE(when);
            const int32_t layers[] = {0, 1, 2, 5};
            for (size_t i = 0; i < 4; ++i) {
                EXPECT_EQ(L(layers[i]).shown, c.shown[i]) << "layer " << layers[i];
                EXPECT_EQ(ex.compositor.FindSpriteByLayer(layers[i]).layer != kNoLayer, c.shown[i] == 1)
                    << "the placement of layer " << layers[i];
            }
            const std::vector<uint8_t> shot = Window();
            EXPECT_TRUE(Near(PixelOf(shot, 32, 32), pixels[0]));
            EXPECT_TRUE(Near(PixelOf(shot, 332, 132), pixels[1]));
            EXPECT_TRUE(Near(PixelOf(shot, 532, 132), pixels[2]));
            EXPECT_TRUE(Near(PixelOf(shot, 732, 332), black)) << "layer 5";
        };
        check(c.before, "at the end");

        ex.BuildSaveImage();
        ex.QuickSave();
        ex.compositor.ClearForLoad(ex.archive);
        ASSERT_NO_FATAL_FAILURE(Frame());
        ASSERT_FALSE(Near(Pixel(32, 32), red));
        window->answers = {plat::IDYES};
        ex.QuickLoad();
        for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(Frame());
        check(c.after, "after a save and a load");
        // The next case starts without these saves.
        End();
        for (const auto& file : std::filesystem::directory_iterator(game.Path())) std::filesystem::remove_all(file);
    }
}

// A picture of an animation that cannot be decoded stops the script with
// the script error's box and ends the animation; the program lives on and
// writes its global save when it closes.
TEST_F(AnimationGame, APictureThatCannotBeDecodedEndsTheAnimationNotTheProgram)
{
    ScriptWriter start;
    start.Command(Opcode::PlayAnimation, {N(2), N(0)});
    start.Command(Opcode::LetVariable, {A(1), N(1)});
    if (!Start(AnimationFolder(start))) return;
    MainExecutive& ex = app->executive;
    ASSERT_TRUE(FramesUntil([&] { return ex.engineMode == kModeAnimation; }, 5));
    for (int i = 0; i < 10; ++i) ASSERT_NO_FATAL_FAILURE(Frame());
    EXPECT_EQ(ex.engineMode, kModePlay);
    EXPECT_EQ(ex.running, 0) << "the script stops as at any script error";
    EXPECT_EQ(ex.GetVariable(1), 0);
    EXPECT_EQ(ex.compositor.ArchiveAnimationPlayback().state, ArchiveAnimation::kIdle);
    EXPECT_EQ(L(3).shown, 0);
    ASSERT_FALSE(window->boxes.empty());
    EXPECT_EQ(window->boxes.back().caption, "エラー");
    EXPECT_EQ(window->boxes.back().text, "COM, Picture load errer.[2]");
    app->Shutdown();
    EXPECT_TRUE(std::filesystem::exists(game.File("gsave00.dat")));
}

// The same picture loaded by an input handler, the pointer's move over the
// selection page's button: handled as in the script, the program lives on.
TEST_F(AnimationGame, APictureThatCannotBeDecodedOnAHoverStopsOnlyTheScript)
{
    ScriptWriter start;
    start.Command(Opcode::OpenSelectionWindow, {N(0), A(3), N(9999)});
    if (!Start(AnimationFolder(start))) return;
    MainExecutive& ex = app->executive;
    ASSERT_TRUE(FramesUntil([&] { return executive_access::WaitsOf(ex).clickableChoiceShown == 1; }, 10));
    for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(Frame());
    window->PostMessage(plat::WM_MOUSEMOVE, 0, plat::MakeLParam(132, 332));
    for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(Frame());
    EXPECT_EQ(ex.running, 0);
    ASSERT_FALSE(window->boxes.empty());
    EXPECT_EQ(window->boxes.back().caption, "エラー");
}

} // namespace
