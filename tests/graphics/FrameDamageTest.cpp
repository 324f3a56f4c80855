// Where two frames of clears and draws differ: the rectangles the device
// draws again. Frames here are built as the device keeps them, from screen
// quads over a 1024 x 768 target.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "platform/gfx/FrameDamage.h"
#include "platform/gfx/fake/FakeDevice.h"

using namespace gfx;

namespace {

constexpr Rect kTarget{0, 0, 1024, 768};
// Screen position, diffuse colour, one texture-coordinate set.
constexpr uint32_t kScreenFvf = FVF_XYZRHW | FVF_DIFFUSE | (1u << FVF_TEXCOUNT_SHIFT);
constexpr uint32_t kStride = 28;
// Vertex alphas of a quad, all opaque.
constexpr std::array<uint8_t, 4> kOne{255, 255, 255, 255};

struct Corner {
    float x, y, u, v;
};

class FrameDamageTest : public ::testing::Test {
protected:
    FrameDamageTest() : device(PresentParameters{}) {}

    std::shared_ptr<Texture> NewTexture(uint32_t w, uint32_t h)
    {
        return device.CreateTexture(w, h, 1, 0, Format::A8R8G8B8, Pool::Managed);
    }
    // Changes the texels of the rectangle (one upload).
    static void Touch(Texture& t, const Rect& r)
    {
        const std::vector<uint8_t> texels(static_cast<size_t>(r.Width()) * r.Height() * 4, 0x7F);
        ASSERT_EQ(t.WriteTexels(r, texels.data(), r.Width() * 4), S_OK);
    }

    // Writes texels of one grey and the alpha into the rectangle.
    static void WriteAlpha(Texture& t, const Rect& r, uint8_t alpha)
    {
        std::vector<uint8_t> texels(static_cast<size_t>(r.Width()) * r.Height() * 4, 0x40);
        for (size_t i = 3; i < texels.size(); i += 4) texels[i] = alpha;
        ASSERT_EQ(t.WriteTexels(r, texels.data(), r.Width() * 4), S_OK);
    }
    // A picture's states: its texture's colour, blended by the texture's
    // alpha times the vertex alpha, sampled whole texels with a transparent
    // border.
    static void Blended(DrawState& s)
    {
        s.renderStates[RS_ALPHABLENDENABLE] = 1;
        s.renderStates[RS_SRCBLEND] = BLEND_SRCALPHA;
        s.renderStates[RS_DESTBLEND] = BLEND_INVSRCALPHA;
        s.stageStates[0][TSS_COLOROP] = TOP_SELECTARG1;
        s.stageStates[0][TSS_COLORARG1] = TA_TEXTURE;
        s.stageStates[0][TSS_ALPHAOP] = TOP_MODULATE;
        s.stageStates[0][TSS_ALPHAARG1] = TA_TEXTURE;
        s.stageStates[0][TSS_ALPHAARG2] = TA_DIFFUSE;
        s.stageStates[1][TSS_COLOROP] = TOP_DISABLE;
        s.samplerStates[0][SAMP_MAGFILTER] = s.samplerStates[0][SAMP_MINFILTER] = FILTER_POINT;
        s.samplerStates[0][SAMP_ADDRESSU] = s.samplerStates[0][SAMP_ADDRESSV] = ADDRESS_BORDER;
    }
    // The quad with these vertex alphas (its colours otherwise alike).
    static FrameCommand Coloured(FrameCommand c, std::array<uint8_t, 4> alphas)
    {
        for (size_t i = 0; i < 4; ++i) {
            const uint8_t bgra[4] = {10, 20, 30, alphas[i]};
            std::memcpy(c.vertices.data() + i * kStride + 16, bgra, 4);
        }
        return c;
    }
    // Those states and more.
    static std::function<void(DrawState&)> BlendedWith(std::function<void(DrawState&)> more)
    {
        return [more](DrawState& s) {
            Blended(s);
            more(s);
        };
    }

    static DrawState Base()
    {
        DrawState s;
        s.viewport = Viewport{0, 0, 1024, 768, 0.f, 1.f};
        s.fvf = kScreenFvf;
        for (uint32_t i = 0; i < kMaxStages; ++i) s.stageStates[i][TSS_TEXCOORDINDEX] = i;
        return s;
    }
    static FrameCommand Clear(uint32_t colour = 0xFF000000u)
    {
        FrameCommand c;
        c.clear = true;
        c.clearFlags = CLEAR_TARGET;
        c.clearColour = colour;
        c.state.viewport = Base().viewport;
        c.bounds = kTarget;
        return c;
    }
    // A strip of four corners drawn with the texture, as the device keeps it.
    FrameCommand Quad(const std::array<Corner, 4>& corners, const std::shared_ptr<Texture>& texture,
                      const std::function<void(DrawState&)>& adjust = {})
    {
        DrawState s = Base();
        s.textures[0] = texture;
        if (adjust) adjust(s);
        FrameCommand c;
        TakeDrawState(c, s);
        c.vertices.assign(4 * kStride, 0);
        for (size_t i = 0; i < 4; ++i) {
            const float v[7] = {corners[i].x, corners[i].y, 0.f, 1.f, 0.f, corners[i].u, corners[i].v};
            std::memcpy(c.vertices.data() + i * kStride, v, sizeof v);
        }
        c.stride = kStride;
        c.primitives = 2;
        c.bounds = Intersection(DrawBounds(s, c.vertices.data(), 4, kStride), kTarget);
        return c;
    }
    // An upright quad showing the whole texture over (x, y, w, h), pixel
    // corners as the screen quads place them.
    FrameCommand Upright(float x, float y, float w, float h, const std::shared_ptr<Texture>& texture,
                         const std::function<void(DrawState&)>& adjust = {})
    {
        const float l = x - 0.5f, t = y - 0.5f, r = x + w - 0.5f, b = y + h - 0.5f;
        return Quad({Corner{l, t, 0, 0}, {r, t, 1, 0}, {l, b, 0, 1}, {r, b, 1, 1}}, texture, adjust);
    }
    // The frame's commands with their textures' generations as now.
    static std::vector<FrameCommand> Done(std::vector<FrameCommand> frame)
    {
        for (FrameCommand& c : frame)
            for (uint32_t s = 0; s < kShadedStages; ++s) c.generations[s] = c.textures[s] ? c.textures[s]->Generation() : 0;
        return frame;
    }
    static Rect All(const std::vector<Rect>& rects)
    {
        Rect u;
        for (const Rect& r : rects) u = Union(u, r);
        return u;
    }
    static bool Covers(const std::vector<Rect>& rects, const Rect& r)
    {
        for (const Rect& d : rects)
            if (Union(d, r) == d) return true;
        return false;
    }

    FakeDevice device;
};

TEST_F(FrameDamageTest, TheSameFrameAgainDiffersNowhere)
{
    const auto sky = NewTexture(1024, 1024), icon = NewTexture(32, 32);
    const auto frame = [&] { return Done({Clear(), Upright(0, 0, 1024, 1024, sky), Upright(560, 640, 32, 32, icon)}); };
    EXPECT_TRUE(FrameDamage(frame(), frame(), kTarget).empty());
}

TEST_F(FrameDamageTest, ADrawThatChangesDiffersWhereItWasAndWhereItIs)
{
    const auto sky = NewTexture(1024, 1024), icon = NewTexture(32, 32), dim = NewTexture(32, 32);
    const auto before = Done({Clear(), Upright(0, 0, 1024, 1024, sky), Upright(560, 640, 32, 32, icon)});
    // (what the second frame draws in place of the icon, what must be drawn
    // again)
    const std::vector<std::pair<FrameCommand, Rect>> cases = {
        // The icon's other picture: only the icon.
        {Upright(560, 640, 32, 32, dim), Rect{559, 639, 593, 673}},
        // Moved: where it was and where it is.
        {Upright(600, 640, 32, 32, icon), Rect{559, 639, 633, 673}},
        // At another alpha (its vertices' colour): only the icon.
        {[&] {
             FrameCommand c = Upright(560, 640, 32, 32, icon);
             c.vertices[16 + 3] = 0x80;
             return c;
         }(),
         Rect{559, 639, 593, 673}},
    };
    for (const auto& [changed, want] : cases) {
        const auto damage = FrameDamage(before, Done({Clear(), Upright(0, 0, 1024, 1024, sky), changed}), kTarget);
        EXPECT_EQ(All(damage), want);
    }
}

TEST_F(FrameDamageTest, DrawsAddedOrTakenAwayDifferOnlyWhereTheyDraw)
{
    const auto sky = NewTexture(1024, 1024), figure = NewTexture(256, 512), window = NewTexture(1024, 1024);
    const auto without = Done({Clear(), Upright(0, 0, 1024, 1024, sky), Upright(0, 0, 1024, 1024, window)});
    const auto with = Done({Clear(), Upright(0, 0, 1024, 1024, sky), Upright(352, 208, 256, 512, figure),
                            Upright(0, 0, 1024, 1024, window)});
    const Rect figureArea{351, 207, 609, 721};
    EXPECT_EQ(All(FrameDamage(without, with, kTarget)), figureArea);
    EXPECT_EQ(All(FrameDamage(with, without, kTarget)), figureArea);
}

TEST_F(FrameDamageTest, ChangedTexelsOfAnUprightQuadDifferWhereTheyShow)
{
    // The message window's text: a typed character changes a few texels of
    // a texture that covers the screen.
    const auto sky = NewTexture(1024, 1024), text = NewTexture(1024, 1024);
    const auto frame = [&] { return Done({Clear(), Upright(0, 0, 1024, 1024, sky), Upright(0, 0, 1024, 1024, text)}); };
    const auto before = frame();
    const Rect character{300, 600, 324, 626};
    Touch(*text, character);
    const auto damage = FrameDamage(before, frame(), kTarget);
    EXPECT_TRUE(Covers(damage, character));
    EXPECT_LT(All(damage).Width() * All(damage).Height(), 40 * 40) << "a character, not the window";

    // Shown at half size, the texels show at half their place.
    const auto half = [&] { return Done({Clear(), Upright(0, 0, 512, 512, text)}); };
    const auto halfBefore = half();
    Touch(*text, Rect{200, 200, 240, 240});
    const auto halfDamage = FrameDamage(halfBefore, half(), kTarget);
    EXPECT_TRUE(Covers(halfDamage, Rect{100, 100, 120, 120}));
    EXPECT_LT(All(halfDamage).Width(), 40);
}

TEST_F(FrameDamageTest, ChangedTexelsOfOtherDrawsDifferWhereverTheDrawReaches)
{
    const auto picture = NewTexture(256, 256);
    const auto mosaic = device.CreatePixelShader(EffectShaderCode(PixelEffect::Mosaic));
    // (the draw, the texels changed)
    const std::vector<std::pair<std::function<FrameCommand()>, Rect>> cases = {
        // Turned a little: no longer upright.
        {[&] {
             return Quad({Corner{100, 90, 0, 0}, {360, 100, 1, 0}, {90, 350, 0, 1}, {350, 360, 1, 1}}, picture);
         },
         Rect{10, 10, 20, 20}},
        // The mosaic samples cells far from the pixel's own texel.
        {[&] { return Upright(100, 100, 256, 256, picture, [&](DrawState& s) { s.pixelShader = mosaic; }); },
         Rect{10, 10, 20, 20}},
        // A repeating texture filters its edge with the other edge.
        {[&] {
             return Upright(100, 100, 256, 256, picture, [](DrawState& s) {
                 s.samplerStates[0][SAMP_ADDRESSU] = ADDRESS_WRAP;
                 s.samplerStates[0][SAMP_ADDRESSV] = ADDRESS_WRAP;
             });
         },
         Rect{0, 100, 4, 120}},
    };
    for (const auto& [draw, texels] : cases) {
        const auto before = Done({Clear(), draw()});
        Touch(*picture, texels);
        const auto after = Done({Clear(), draw()});
        EXPECT_EQ(All(FrameDamage(before, after, kTarget)), after[1].bounds);
    }
}

TEST_F(FrameDamageTest, AFrameThatDoesNotMakeItsWholeAreaRedrawsAllItDraws)
{
    const auto a = NewTexture(64, 64), b = NewTexture(64, 64);
    // (the frame before, the frame now, what must be drawn again)
    const std::vector<std::tuple<std::vector<FrameCommand>, std::vector<FrameCommand>, Rect>> cases = {
        // Another clear colour: everything.
        {Done({Clear(), Upright(10, 10, 64, 64, a)}), Done({Clear(0xFF102030u), Upright(10, 10, 64, 64, a)}), kTarget},
        // No clear first: what the frame draws, whatever it drew before.
        {Done({Upright(10, 10, 64, 64, a), Upright(200, 10, 64, 64, b)}),
         Done({Upright(10, 10, 64, 64, a), Upright(200, 10, 64, 64, b)}), Rect{9, 9, 265, 75}},
        // Nothing known of the frame before.
        {{}, Done({Clear(), Upright(10, 10, 64, 64, a)}), kTarget},
    };
    for (const auto& [before, after, want] : cases) EXPECT_EQ(All(FrameDamage(before, after, kTarget)), want);
}

// A texture that keeps what it is sent, to check what an update leaves.
class Mirror final : public Texture {
public:
    Mirror(uint32_t w, uint32_t h)
        : Texture(SurfaceDesc{Format::A8R8G8B8, ResourceType::Surface, 0, Pool::Default, 0, 0, w, h}),
          texels(static_cast<size_t>(w) * h * 4)
    {
    }
    std::shared_ptr<Surface> GetSurfaceLevel(uint32_t) override { return nullptr; }
    std::vector<uint8_t> texels;

protected:
    void Upload(const Rect& r, const uint8_t* rows, int32_t pitch) override
    {
        for (int32_t y = r.top; y < r.bottom; ++y)
            std::memcpy(texels.data() + (static_cast<size_t>(y) * desc_.width + r.left) * 4,
                        rows + static_cast<ptrdiff_t>(y - r.top) * pitch, static_cast<size_t>(r.Width()) * 4);
    }
};

TEST_F(FrameDamageTest, AnUpdateFromALockedCopyChangesOnlyTheTilesThatDiffer)
{
    // The text engines lock the whole drawing texture for each character;
    // what differs is compared by tiles 64 texels wide and 16 high.
    // The last column of tiles is eight texels wide.
    const auto drawing = device.CreateTexture(200, 120, 1, 0, Format::A8R8G8B8, Pool::SystemMem);
    const auto shown = std::make_shared<Mirror>(200, 120);
    std::vector<uint8_t> drawn(shown->texels.size());
    // Sets the alpha of the glyph's texels through a lock of the area.
    const auto drawIn = [&](const Rect* area, const Rect& glyph, uint8_t value) {
        LockedRect lr;
        ASSERT_EQ(drawing->LockRect(0, lr, area, 0), S_OK);
        const int32_t left = area ? area->left : 0, top = area ? area->top : 0;
        for (int32_t y = glyph.top; y < glyph.bottom; ++y)
            for (int32_t x = glyph.left; x < glyph.right; ++x) {
                lr.bits[(y - top) * lr.pitch + (x - left) * 4 + 3] = value;
                drawn[(static_cast<size_t>(y) * 200 + x) * 4 + 3] = value;
            }
        drawing->UnlockRect(0);
    };
    const auto draw = [&](const Rect& glyph, uint8_t value) { drawIn(nullptr, glyph, value); };
    const Rect part{40, 20, 100, 60};
    // (what is drawn, what of the shown texture changes)
    const std::vector<std::pair<std::function<void()>, Rect>> steps = {
        {[&] { draw(Rect{10, 10, 20, 30}, 0xFF); }, Rect{0, 0, 200, 120}},  // the first update sends all
        {[&] { draw(Rect{30, 10, 40, 30}, 0xFF); }, Rect{0, 0, 64, 32}},
        {[&] { draw(Rect{30, 10, 40, 30}, 0xFF); }, Rect{}},  // drawn again alike: nothing
        {[&] {
             draw(Rect{50, 40, 52, 41}, 0x80);
             draw(Rect{60, 90, 61, 92}, 0x80);
         },
         Rect{0, 32, 64, 96}},
        // Drawn back as it was before the last update: it goes again.
        {[&] { draw(Rect{50, 40, 52, 41}, 0x00); }, Rect{0, 32, 64, 48}},
        // The tile in the corner, narrower and lower than the others.
        {[&] { draw(Rect{196, 119, 197, 120}, 0x40); }, Rect{192, 112, 200, 120}},
        // A lock through the middle of tiles sends only what it covers;
        // the rest of those tiles stays known.
        {[&] { drawIn(&part, Rect{41, 21, 42, 22}, 0xFF); }, Rect{40, 20, 64, 32}},
        {[&] { draw(Rect{33, 17, 34, 18}, 0x20); }, Rect{0, 16, 64, 32}},
        // Written by someone else in between: the whole locked area again.
        {[&] {
             Touch(*shown, Rect{0, 0, 1, 1});
             draw(Rect{70, 10, 71, 11}, 0xFF);
         },
         Rect{0, 0, 200, 120}},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        steps[i].first();
        const uint64_t before = shown->Generation();
        ASSERT_EQ(drawing->UpdateTo(*shown), S_OK);
        EXPECT_EQ(shown->ChangedSince(before), steps[i].second) << "step " << i;
        EXPECT_TRUE(shown->texels == drawn) << "step " << i;
    }
}

TEST_F(FrameDamageTest, RectanglesAreJoinedWhenTheyOverlapOrTooManyRemain)
{
    const std::vector<Rect> apart{{0, 0, 10, 10}, {500, 500, 510, 510}, {1000, 0, 1010, 10}};
    EXPECT_EQ(MergeRects(apart, 4).size(), 3u);
    EXPECT_EQ(MergeRects(apart, 2).size(), 2u);
    const auto one = MergeRects({{0, 0, 100, 100}, {50, 50, 150, 150}, {}}, 4);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], (Rect{0, 0, 150, 150}));
}

} // namespace

// What multisampling would change: an upright rectangle on pixel borders,
// at one depth with values even across it, covers whole pixels; slanted
// edges, edges on pixel centres (as screen pictures on whole coordinates
// lie) or between borders and centres, a strip whose diagonal is an edge,
// and colours that change unevenly do not.
TEST_F(FrameDamageTest, OnlyUprightRectanglesOnPixelBordersCoverWholePixels)
{
    const auto texture = NewTexture(64, 64);
    const auto quad = [&](std::array<Corner, 4> c) { return Quad(c, texture); };
    constexpr float kSlack = 0.12f;
    struct Case {
        const char* what;
        FrameCommand command;
        bool whole;
    };
    FrameCommand uneven = Upright(100, 50, 64, 64, texture);
    const uint32_t white = 0xFFFFFFFFu;
    std::memcpy(uneven.vertices.data() + 16, &white, 4);  // one corner's colour
    const Case cases[] = {
        {"a clear", Clear(), true},
        {"on pixel borders", Upright(100, 50, 64, 64, texture), true},
        {"a hair off the borders", Upright(100.05f, 50, 64, 64, texture), true},
        {"on pixel centres", quad({Corner{100, 50, 0, 0}, {164, 50, 1, 0}, {100, 114, 0, 1}, {164, 114, 1, 1}}), false},
        {"between border and centre", Upright(100.3f, 50, 64, 64, texture), false},
        {"slanted", quad({Corner{100, 50, 0, 0}, {164, 60, 1, 0}, {90, 114, 0, 1}, {154, 124, 1, 1}}), false},
        {"its diagonal an edge", quad({Corner{99.5f, 49.5f, 0, 0}, {163.5f, 49.5f, 1, 0}, {163.5f, 113.5f, 1, 1}, {99.5f, 113.5f, 0, 1}}), false},
        {"uneven colours", uneven, false},
    };
    for (const Case& c : cases) EXPECT_EQ(DrawsWholePixels(c.command, kSlack), c.whole) << c.what;
}

// Whether a frame needs its depth buffer: not when every draw that tests
// depth is sure to pass ("less or equal" at or nearer than all the frame
// has written since it cleared the depth of everything it draws, or
// "always"); yes when a nearer picture drawn first hides a farther one, when
// the test is another, or when the frame tests what came before its clear.
TEST_F(FrameDamageTest, AFrameNeedsItsDepthBufferOnlyWhereATestCanFail)
{
    const auto texture = NewTexture(64, 64);
    const auto depth = device.CreateDepthStencilSurface(1024, 768, Format::D16, 0, 0, true);
    const auto at = [&](float z, float x, uint32_t func = CMP_LESSEQUAL, bool test = true, bool write = true) {
        FrameCommand c = Upright(x, 100, 64, 64, texture, [&](DrawState& s) {
            s.depthStencil = depth;
            s.renderStates[RS_ZENABLE] = test;
            s.renderStates[RS_ZFUNC] = func;
            s.renderStates[RS_ZWRITEENABLE] = write;
        });
        for (size_t i = 0; i < 4; ++i) std::memcpy(c.vertices.data() + i * kStride + 8, &z, 4);
        return c;
    };
    const auto clear = [&](uint32_t flags, const Rect& bounds = kTarget) {
        FrameCommand c = Clear();
        c.clearFlags = flags;
        c.depth = depth;
        c.depthKey = depth.get();
        c.bounds = bounds;
        return c;
    };
    FrameCommand slanted = at(0.5f, 100);
    const float far = 0.7f;
    std::memcpy(slanted.vertices.data() + 3 * kStride + 8, &far, 4);
    const FrameCommand full = clear(CLEAR_TARGET | CLEAR_ZBUFFER);
    const auto otherDepth = [&] {
        FrameCommand c = at(0.5f, 100);
        static const auto other = device.CreateDepthStencilSurface(1024, 768, Format::D16, 0, 0, true);
        c.depth = other;
        c.depthKey = other.get();
        return c;
    };
    struct Case {
        const char* what;
        std::vector<FrameCommand> frame;
        bool decides, before;
        DepthBound from = {};
    };
    const Case cases[] = {
        {"back to front", {full, at(0.5f, 100), at(0.5f, 120), at(0.2f, 140)}, false, false},
        {"a nearer picture first", {full, at(0.2f, 100), at(0.5f, 120)}, true, false},
        {"nearer first, its depth not written", {full, at(0.2f, 100, CMP_LESSEQUAL, true, false), at(0.5f, 120)}, false, false},
        {"nearer first, the later one not tested", {full, at(0.2f, 100), at(0.5f, 120, CMP_LESSEQUAL, false)}, false, false},
        {"always", {full, at(0.2f, 100), at(0.5f, 120, CMP_ALWAYS)}, false, false},
        {"a hair nearer than the nearest, which rounding may undo", {full, at(0.5f, 100), at(std::nextafter(0.5f, 0.f), 110), at(0.5f, 120)}, true, false},
        {"less at one depth", {full, at(0.5f, 100), at(0.5f, 120, CMP_LESS)}, true, false},
        {"greater", {full, at(0.5f, 100, CMP_GREATER)}, true, false},
        {"no clear", {clear(CLEAR_TARGET), at(0.5f, 100)}, true, true},
        {"no clear, the frames before left it farther", {at(0.4f, 100)}, false, false, {true, 0.5f}},
        {"no clear, the frames before left it nearer", {at(0.4f, 100)}, true, true, {true, 0.2f}},
        {"a clear first, whatever came before", {full, at(0.4f, 100)}, false, false, {true, 0.2f}},
        {"a depth clear of part", {clear(CLEAR_TARGET | CLEAR_ZBUFFER, Rect{0, 0, 50, 50}), at(0.5f, 100)}, true, true},
        {"a part's depth cleared again", {full, at(0.5f, 100), clear(CLEAR_ZBUFFER, Rect{0, 0, 50, 50}), at(0.5f, 120)}, false, false},
        {"depth across the draw, at the nearest", {full, at(0.5f, 100), slanted}, true, false},
        {"depth across the draw, in front", {full, at(0.8f, 100), slanted}, false, false},
        {"a draw not at a number", {full, at(std::nanf(""), 100)}, true, false},
        {"two depth buffers", {full, at(0.5f, 100), otherDepth()}, true, true},
    };
    for (const Case& c : cases) {
        bool before = false;
        DepthBound bound = c.from;
        EXPECT_EQ(DepthDecidesPixels(c.frame, bound, before), c.decides) << c.what;
        EXPECT_EQ(before, c.before) << c.what;
    }
    // What a frame leaves: the nearest depth it wrote, for the next frame.
    DepthBound bound;
    bool before = false;
    ASSERT_FALSE(DepthDecidesPixels({full, at(0.5f, 100), at(0.3f, 120)}, bound, before));
    EXPECT_TRUE(bound.known);
    EXPECT_EQ(bound.nearest, 0.3f);
    // A part cleared nearer than a later draw makes that draw's test a real one.
    FrameCommand nearClear = clear(CLEAR_ZBUFFER, Rect{0, 0, 50, 50});
    nearClear.clearZ = 0.1f;
    bound = DepthBound{};
    EXPECT_TRUE(DepthDecidesPixels({full, nearClear, at(0.5f, 100)}, bound, before));
}

// A texture knows whether its outermost texels are all transparent, from
// the texels written into it; what the device draws into it is unknown.
TEST_F(FrameDamageTest, ATextureKnowsWhetherItsBorderIsTransparent)
{
    const auto t = NewTexture(32, 16);
    EXPECT_TRUE(t->BorderTransparent()) << "zeros";
    const auto write = [&](const Rect& r, uint8_t alpha) { WriteAlpha(*t, r, alpha); };
    write({1, 1, 31, 15}, 255);
    EXPECT_TRUE(t->BorderTransparent()) << "opaque inside";
    write({31, 5, 32, 6}, 1);
    EXPECT_FALSE(t->BorderTransparent()) << "a texel of the right column";
    write({30, 0, 32, 16}, 0);
    EXPECT_TRUE(t->BorderTransparent()) << "written transparent again";
    write({0, 15, 1, 16}, 9);
    EXPECT_FALSE(t->BorderTransparent()) << "the bottom left corner";
    write({0, 15, 1, 16}, 0);
    EXPECT_TRUE(t->BorderTransparent());
    t->MarkDrawn({4, 4, 8, 8});
    EXPECT_TRUE(t->BorderTransparent()) << "drawn inside";
    t->MarkDrawn({0, 4, 8, 8});
    EXPECT_FALSE(t->BorderTransparent()) << "drawn up to the edge";
    EXPECT_FALSE(device.CreateTexture(32, 16, 1, 0, Format::X8R8G8B8, Pool::Managed)->BorderTransparent())
        << "no alpha";
}

// Which draws leave alone what they cover in part, so that they need no
// multisampling wherever their edges lie.
TEST_F(FrameDamageTest, OnlyUprightWholeTexturesInTransparentFramesBlendedByTheirAlphaShowNothingAtTheirEdges)
{
    const auto framed = NewTexture(64, 64);
    Touch(*framed, Rect{1, 1, 63, 63});
    const auto opaque = NewTexture(64, 64);
    Touch(*opaque, Rect{0, 0, 64, 64});
    const auto blended = Blended;
    const auto with = BlendedWith;
    const auto onCentres = [&](const std::shared_ptr<Texture>& t, float size,
                               const std::function<void(DrawState&)>& adjust) {
        return Quad({Corner{100, 50, 0, 0}, {100 + size, 50, 1, 0}, {100, 50 + size, 0, 1}, {100 + size, 50 + size, 1, 1}}, t,
                    adjust);
    };
    struct Case {
        const char* what;
        FrameCommand command;
        bool nothing;
    };
    const Case cases[] = {
        {"a clear", Clear(), true},
        {"edges on pixel centres", onCentres(framed, 64, blended), true},
        {"edges between border and centre, enlarged", Upright(100.3f, 50.7f, 80, 70, framed, blended), true},
        {"filtered, clamped", onCentres(framed, 64, with([](DrawState& s) {
             s.samplerStates[0][SAMP_MAGFILTER] = s.samplerStates[0][SAMP_MINFILTER] = FILTER_LINEAR;
             s.samplerStates[0][SAMP_ADDRESSU] = s.samplerStates[0][SAMP_ADDRESSV] = ADDRESS_CLAMP;
         })), true},
        {"opaque outermost texels", onCentres(opaque, 64, blended), false},
        {"not blended", onCentres(framed, 64, with([](DrawState& s) { s.renderStates[RS_ALPHABLENDENABLE] = 0; })), false},
        {"added", onCentres(framed, 64, with([](DrawState& s) { s.renderStates[RS_DESTBLEND] = BLEND_ONE; })), false},
        {"the vertex alpha alone", onCentres(framed, 64, with([](DrawState& s) { s.stageStates[0][TSS_ALPHAOP] = TOP_SELECTARG2; })), false},
        {"no stage at all", onCentres(framed, 64, with([](DrawState& s) { s.stageStates[0][TSS_COLOROP] = TOP_DISABLE; })), false},
        {"a second stage", onCentres(framed, 64, with([](DrawState& s) { s.stageStates[1][TSS_COLOROP] = TOP_MODULATE; })), false},
        {"an opaque border colour", onCentres(framed, 64, with([](DrawState& s) { s.samplerStates[0][SAMP_BORDERCOLOR] = 0xFF000000u; })), false},
        {"anisotropic", onCentres(framed, 64, with([](DrawState& s) { s.samplerStates[0][SAMP_MINFILTER] = FILTER_ANISOTROPIC; })), false},
        {"smaller than its texture", onCentres(framed, 40, blended), false},
        {"part of its texture", Quad({Corner{100, 50, 0, 0}, {164, 50, 0.5f, 0}, {100, 114, 0, 1}, {164, 114, 0.5f, 1}}, framed, blended), false},
        {"its diagonal an edge", Quad({Corner{100, 50, 0, 0}, {164, 50, 1, 0}, {164, 114, 1, 1}, {100, 114, 0, 1}}, framed, blended), false},
        {"slanted", Quad({Corner{100, 50, 0, 0}, {164, 60, 1, 0}, {90, 114, 0, 1}, {154, 124, 1, 1}}, framed, blended), false},
    };
    for (const Case& c : cases) EXPECT_EQ(EdgesShowNothing(c.command), c.nothing) << c.what;
}

// A texture knows whether all of its texels are opaque, from the texels
// written into it: a write of the whole texture decides, a part written
// can only take it back; what the device draws into it is unknown.
TEST_F(FrameDamageTest, ATextureKnowsWhetherAllItsTexelsAreOpaque)
{
    const auto t = NewTexture(32, 16);
    EXPECT_FALSE(t->Opaque()) << "zeros";
    const auto write = [&](const Rect& r, uint8_t alpha) { WriteAlpha(*t, r, alpha); };
    write({0, 0, 32, 15}, 255);
    EXPECT_FALSE(t->Opaque()) << "a row left as it was";
    write({0, 0, 32, 16}, 255);
    EXPECT_TRUE(t->Opaque()) << "written whole";
    write({5, 5, 9, 9}, 255);
    EXPECT_TRUE(t->Opaque()) << "a part written opaque";
    write({31, 15, 32, 16}, 254);
    EXPECT_FALSE(t->Opaque()) << "one texel short of opaque";
    write({31, 15, 32, 16}, 255);
    EXPECT_FALSE(t->Opaque()) << "a part cannot tell the rest";
    write({0, 0, 32, 16}, 255);
    LockedRect lr;
    ASSERT_EQ(t->LockRect(0, lr, nullptr, 0), S_OK);
    lr.bits[static_cast<size_t>(7) * lr.pitch + 3 * 4 + 3] = 0;
    ASSERT_EQ(t->UnlockRect(0), S_OK);
    EXPECT_FALSE(t->Opaque()) << "a transparent texel through a lock";
    write({0, 0, 32, 16}, 255);
    t->MarkDrawn({4, 4, 8, 8});
    EXPECT_FALSE(t->Opaque()) << "drawn into";
    // A writer that knows its texels opaque is taken at its word.
    const std::vector<uint8_t> frame(32 * 16 * 4, 0);
    ASSERT_EQ(t->WriteTexels({0, 0, 32, 16}, frame.data(), 32 * 4, true), S_OK);
    EXPECT_TRUE(t->Opaque()) << "told opaque";
}

// Which draws come out the same without blending: those blending by their
// own alpha where every part that alpha is made of is opaque.
TEST_F(FrameDamageTest, ADrawBlendsToNoEffectOnlyWhereItsAlphaIsOneEverywhere)
{
    const auto opaque = NewTexture(64, 64);
    WriteAlpha(*opaque, {0, 0, 64, 64}, 255);
    const auto framed = NewTexture(64, 64);
    Touch(*framed, Rect{0, 0, 64, 64});
    const auto blended = Blended;
    const auto with = BlendedWith;
    const auto coloured = Coloured;
    const auto picture = [&](const std::shared_ptr<Texture>& t, const std::function<void(DrawState&)>& adjust,
                             std::array<uint8_t, 4> alphas = kOne) {
        return coloured(Upright(100, 50, 64, 64, t, adjust), alphas);
    };
    struct Effect : PixelShader {
        using PixelShader::PixelShader;
    };
    const auto effect = [](PixelEffect e) {
        return [e](DrawState& s) { s.pixelShader = std::make_shared<Effect>(e); };
    };
    struct Case {
        const char* what;
        FrameCommand command;
        bool needless;
    };
    const Case cases[] = {
        {"an opaque picture", picture(opaque, blended), true},
        {"a clear", Clear(), false},
        {"not blended at all", picture(opaque, with([](DrawState& s) { s.renderStates[RS_ALPHABLENDENABLE] = 0; })), false},
        {"blended one to zero", picture(framed, with([](DrawState& s) {
             s.renderStates[RS_SRCBLEND] = BLEND_ONE;
             s.renderStates[RS_DESTBLEND] = BLEND_ZERO;
         })), true},
        {"added", picture(opaque, with([](DrawState& s) { s.renderStates[RS_DESTBLEND] = BLEND_ONE; })), false},
        {"a texel not opaque", picture(framed, blended), false},
        {"a vertex's alpha short of one", picture(opaque, blended, {255, 255, 254, 255}), false},
        {"the texture's alpha alone", picture(opaque, with([](DrawState& s) { s.stageStates[0][TSS_ALPHAOP] = TOP_SELECTARG1; }), {0, 0, 0, 0}), true},
        {"the texture's alpha complemented", picture(opaque, with([](DrawState& s) {
             s.stageStates[0][TSS_ALPHAOP] = TOP_SELECTARG1;
             s.stageStates[0][TSS_ALPHAARG1] = TA_TEXTURE | 16;
         })), false},
        {"added to a transparent vertex alpha", picture(opaque, with([](DrawState& s) { s.stageStates[0][TSS_ALPHAOP] = TOP_ADD; }), {0, 0, 0, 0}), true},
        {"times an opaque texture factor", picture(opaque, with([](DrawState& s) {
             s.stageStates[0][TSS_ALPHAARG2] = TA_TFACTOR;
             s.renderStates[RS_TEXTUREFACTOR] = 0xFF123456u;
         }), {0, 0, 0, 0}), true},
        {"times a texture factor short of one", picture(opaque, with([](DrawState& s) {
             s.stageStates[0][TSS_ALPHAARG2] = TA_TFACTOR;
             s.renderStates[RS_TEXTUREFACTOR] = 0xFE123456u;
         })), false},
        {"a second stage of a transparent texture", picture(opaque, with([&](DrawState& s) {
             s.textures[1] = framed;
             s.stageStates[1][TSS_COLOROP] = TOP_MODULATE;
             s.stageStates[1][TSS_ALPHAOP] = TOP_MODULATE;
             s.stageStates[1][TSS_ALPHAARG1] = TA_TEXTURE;
             s.stageStates[1][TSS_ALPHAARG2] = TA_CURRENT;
         })), false},
        {"a second stage that keeps the alpha", picture(opaque, with([&](DrawState& s) {
             s.textures[1] = framed;
             s.stageStates[1][TSS_COLOROP] = TOP_MODULATE;
             s.stageStates[1][TSS_ALPHAOP] = TOP_DISABLE;
         })), true},
        {"no stage: the vertex alpha", picture(framed, with([](DrawState& s) { s.stageStates[0][TSS_COLOROP] = TOP_DISABLE; })), true},
        {"a transparent border it reaches", coloured(Quad({Corner{100, 50, -0.1f, 0}, {164, 50, 1, 0}, {100, 114, -0.1f, 1}, {164, 114, 1, 1}}, opaque, blended), kOne), false},
        {"a transparent border, filtered", picture(opaque, with([](DrawState& s) {
             s.samplerStates[0][SAMP_MAGFILTER] = s.samplerStates[0][SAMP_MINFILTER] = FILTER_LINEAR;
         })), false},
        {"an opaque border, filtered", picture(opaque, with([](DrawState& s) {
             s.samplerStates[0][SAMP_MAGFILTER] = s.samplerStates[0][SAMP_MINFILTER] = FILTER_LINEAR;
             s.samplerStates[0][SAMP_BORDERCOLOR] = 0xFF000000u;
         })), true},
        {"clamped, filtered", picture(opaque, with([](DrawState& s) {
             s.samplerStates[0][SAMP_MAGFILTER] = s.samplerStates[0][SAMP_MINFILTER] = FILTER_LINEAR;
             s.samplerStates[0][SAMP_ADDRESSU] = s.samplerStates[0][SAMP_ADDRESSV] = ADDRESS_CLAMP;
         })), true},
        {"the vertex-alpha effect", picture(framed, with(effect(PixelEffect::VertexAlpha))), true},
        {"the vertex-alpha effect at half", picture(opaque, with(effect(PixelEffect::VertexAlpha)), {128, 128, 128, 128}), false},
        {"the cross-fade", picture(opaque, with(effect(PixelEffect::Crossfade))), false},
        {"the mosaic", picture(framed, with(effect(PixelEffect::Mosaic)), {0, 0, 0, 0}), true},
    };
    for (const Case& c : cases) EXPECT_EQ(BlendChangesNothing(c.command), c.needless) << c.what;
}

// The pixels an opaque upright picture certainly sets: those whose centres
// lie inside it, or with every sample inside it into a multisampled
// target; none for a draw through which anything beneath shows.
TEST_F(FrameDamageTest, AnOpaqueUprightPictureReplacesThePixelsItCertainlyCovers)
{
    const auto opaque = NewTexture(64, 64);
    WriteAlpha(*opaque, {0, 0, 64, 64}, 255);
    const auto framed = NewTexture(64, 64);
    Touch(*framed, Rect{0, 0, 64, 64});
    const auto at = [&](float x, float y, const std::function<void(DrawState&)>& adjust = Blended,
                        const std::shared_ptr<Texture>& t = nullptr) {
        return Coloured(Upright(x, y, 64, 64, t ? t : opaque, adjust), kOne);
    };
    struct Case {
        const char* what;
        FrameCommand command;
        bool multisampled;
        Rect replaced;
    };
    const Case cases[] = {
        {"on whole pixels", at(100, 50), false, {100, 50, 164, 114}},
        {"on whole pixels, multisampled", at(100, 50), true, {100, 50, 164, 114}},
        {"edges through pixel centres", at(100.5f, 50.5f), false, {101, 51, 164, 114}},
        {"edges through pixel centres, multisampled", at(100.5f, 50.5f), true, {101, 51, 164, 114}},
        {"edges a third of a pixel on", at(100.3f, 50.7f), false, {100, 51, 164, 115}},
        {"edges a third of a pixel on, multisampled", at(100.3f, 50.7f), true, {101, 51, 164, 114}},
        {"partly off the screen", at(-10, 740), false, {0, 740, 54, 768}},
        {"kept by its alpha test", at(100, 50, BlendedWith([](DrawState& s) {
             s.renderStates[RS_ALPHATESTENABLE] = 1;
             s.renderStates[RS_ALPHAFUNC] = CMP_GREATER;
         })), false, {100, 50, 164, 114}},
        {"an alpha test that leaves out alpha 255", at(100, 50, BlendedWith([](DrawState& s) {
             s.renderStates[RS_ALPHATESTENABLE] = 1;
             s.renderStates[RS_ALPHAFUNC] = CMP_LESS;
             s.renderStates[RS_ALPHAREF] = 255;
         })), false, {}},
        {"a texel not opaque", at(100, 50, Blended, framed), false, {}},
        {"a texel not opaque, unblended", at(100, 50, BlendedWith([](DrawState& s) { s.renderStates[RS_ALPHABLENDENABLE] = 0; }), framed), false, {100, 50, 164, 114}},
        {"added", at(100, 50, BlendedWith([](DrawState& s) { s.renderStates[RS_DESTBLEND] = BLEND_ONE; })), false, {}},
        {"slanted", Coloured(Quad({Corner{100, 50, 0, 0}, {164, 60, 1, 0}, {90, 114, 0, 1}, {154, 124, 1, 1}}, opaque, Blended), kOne), false, {}},
        {"a clear", Clear(), false, {}},
    };
    for (const Case& c : cases) {
        const Rect r = PixelsReplaced(c.command, c.multisampled, 0.12f);
        EXPECT_EQ(r, c.replaced) << c.what << ": " << r.left << "," << r.top << " to " << r.right << "," << r.bottom;
    }
}

// What a later draw replaces is left out of an earlier one: all of it, or a
// band across it at one of its sides; an earlier draw hides nothing.
TEST_F(FrameDamageTest, ADrawShowsOnlyWhereNoLaterOneReplacesItsPixels)
{
    const Rect area{100, 50, 300, 200};
    struct Case {
        const char* what;
        std::vector<Rect> replaced;  // the draw in question is the first
        Rect shown;
    };
    const Case cases[] = {
        {"nothing after it", {{}}, area},
        {"all of it", {{}, {0, 0, 1024, 768}}, {}},
        {"a band at its left", {{}, {0, 0, 150, 768}}, {150, 50, 300, 200}},
        {"a band at its right", {{}, {250, 40, 400, 210}}, {100, 50, 250, 200}},
        {"a band at its top", {{}, {90, 0, 310, 120}}, {100, 120, 300, 200}},
        {"a band at its bottom", {{}, {100, 150, 300, 768}}, {100, 50, 300, 150}},
        {"a band through its middle", {{}, {150, 0, 200, 768}}, area},
        {"a corner", {{}, {0, 0, 150, 100}}, area},
        {"two bands, one after the other", {{}, {0, 0, 150, 768}, {250, 0, 400, 768}}, {150, 50, 250, 200}},
        {"a band, then the rest", {{}, {0, 0, 150, 768}, {140, 40, 310, 210}}, {}},
        {"elsewhere", {{}, {500, 500, 600, 600}}, area},
    };
    for (const Case& c : cases) EXPECT_EQ(ShownPart(c.replaced, 0, area), c.shown) << c.what;
    // An earlier draw hides nothing of a later one.
    EXPECT_EQ(ShownPart({{0, 0, 1024, 768}, {}}, 1, area), area);
}
