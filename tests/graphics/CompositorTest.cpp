// The compositor on the recording device: layers from the layouts, image
// selection, sprites, the stored record, screen effects, colour filters,
// transitions and their pending items, clips, the rule mask, the thumbnail,
// particles and archive animations.
#include <algorithm>
#include <cstring>
#include <functional>
#include <tuple>

#include "GraphicsFixtures.h"
#include "archive/LZW.h"
#include "graphics/compose/CDraw.h"
#include "graphics/compose/EventTimeline.h"
#include "graphics/render/ModelObj.h"
#include "graphics/render/RenderTargetScene.h"
#include "platform/sys/fake/FakeClock.h"
#include "support/CompositorGame.h"
#include "support/TempDir.h"
#include "text/CTextWin.h"
#include "support/CompositorAccess.h"

namespace {

using namespace compositor_access;

// Fixture for the compositor tests. Google Test builds a new one for each test, so every test gets
// its own temporary archive folder, opened archives, fake scene and prepared compositor, and no
// state carries between tests.
class Compositor : public ::testing::Test {
protected:
    // The order of steps matters. The game must be written before its archives are opened, and the
    // scene must be initialised before Prepare attaches it. ASSERT_EQ stops the set-up if the fake
    // scene fails.
    void SetUp() override
    {
        game.Write(dir.Path());
        lzw.OpenArchives(dir.Path());
        ASSERT_EQ(InitFakeScene(scene), S_OK);
        Prepare(c);
    }
    // Attaches the shared scene before Init and sizes everything to 1024 by 768. It also loads the
    // id list into the compositor's hidden levels. The round-trip test uses it for a second
    // compositor, so both share one scene and archive.
    void Prepare(CDraw& d)
    {
        d.AttachScene(&scene);
        d.Init(lzw);
        d.CreateBackBuffer(1024, 768, 0, 60);
        lzw.LoadIdList(Levels(d).hidden);
        d.RecreateTransitionTargets(1024, 768);
    }
    // Dereferences the pointer unchecked, so the index must name an existing layer, 0 to 4 in this
    // game.
    LayerRecord& L(int32_t i) { return *c.Layer(i); }
    // A layer command's change: select, rebuild, queue with the mode.
    void Change(int32_t index, int32_t image, int32_t key, int32_t mode)
    {
        // The clip mode checked below is set by the image selection itself. The change mode
        // reaches only the non-clip rebuild.
        LayerRecord& l = L(index);
        GetAnimationFrameImage(l, image);
        l.SelectKeyPoint(key);
        c.SelectRebuildAction(l);
        if (l.clipMode) c.RebuildClipLayer(lzw, l);
        else c.RebuildLayer(lzw, l, mode);
    }
    void Hide(int32_t index, int32_t mode)
    {
        // A next action of 9999 makes SelectRebuildAction choose -1 whatever the change flags say
        // (see the rebuild-action cases). That choice shows up as pendingAction -1, the take-down.
        Transition(c).nextRebuildAction = 9999;
        c.SelectRebuildAction(L(index));
        c.RebuildLayer(lzw, L(index), mode);
    }
    // Starts a transition of the type on the scene layer, as the executive
    // does, and runs frames of 16 ms until it ends; the frames it took.
    int Run(int32_t scene, int32_t type, float duration, int limit = 1000)
    {
        // Sets every field the render loop reads. Syncing the compositor's now and last to the
        // fake clock makes the first frame see exactly 16 ms.
        Transition(c).activeScene = scene;
        // GetActiveScene can give null, for example for scene -1. The type is then left unset.
        if (LayerRecord* s = c.GetActiveScene()) s->transitionType = type;
        Clock(c).duration = Clock(c).remaining = duration;
        Clock(c).step = 0;
        Transition(c).running = 1;
        Clock(c).now = Clock(c).last = clock.now;
        int frames = 0;
        // The limit stops a transition that never ends: Run then returns the limit rather than
        // looping forever.
        while (Transition(c).running && frames < limit) {
            clock.Advance(16);
            c.Render(lzw, 0);
            ++frames;
        }
        return frames;
    }
    // No bounds check: the quad must have an instance i.
    static float Alpha(const ModelObj* q, size_t i = 0) { return q->instances[i]->alpha; }
    // Level and owning layer of every placement, in the order the sprite container walks them.
    // This lets tests check where a placement lands among others on the same level.
    std::vector<std::pair<int32_t, int32_t>> Placements()
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const auto& [level, p] : Sprites(c)) out.emplace_back(level, p.layer);
        return out;
    }

    // The fake clock starts at 1000 ms. Run copies its time into the compositor before any frame.
    plat::sys::FakeClock clock{1000};
    support::ArchiveFolder game = support::CompositorGame();
    support::TempDir dir;
    LZW lzw;
    D3DScene scene;
    CDraw c;
    CTextWin text;
};

TEST_F(Compositor, LayersComeFromTheLayoutsWithTheBaseLayerLast)
{
    // Five layer records but a layer count of four: the base layer, id 9999, sits last at index 4
    // and is not counted.
    ASSERT_EQ(Layers(c).size(), 5u);
    EXPECT_EQ(LayerCountOf(c), 4);
    EXPECT_EQ(L(0).pictureIds, (std::vector<int32_t>{-1, 0, 1, 2}));
    // Key point 1 of layer 0 is (300, 60). Later tests expect x 300 after a move to key 1.
    EXPECT_EQ(L(0).KeyPoint(1), std::make_pair(300, 60));
    EXPECT_EQ(L(0).LevelOf(1), 8);
    EXPECT_EQ(L(1).clips.size(), 1u);
    EXPECT_TRUE(L(3).clipIndexes.empty() && L(3).clips.empty()) << "a clip index beyond the tables is not taken";
    EXPECT_EQ(c.BaseLayer().id, 9999);
    EXPECT_EQ(c.BaseLayerIndex(), 4);
    // The hidden levels come from the id list loaded in Prepare. Level 59 is used below as a
    // hidden level.
    EXPECT_EQ(Levels(c).hidden, std::vector<int32_t>{59});
    EXPECT_EQ(c.PixelAt(10, 10), 0xFFFFFFu) << "the surface starts in the background colour";

    // A game without layouts, with Init run and no scene attached, still yields the base layer
    // alone.
    support::TempDir bare;
    support::MinimalGame().Write(bare.Path());
    LZW none;
    none.OpenArchives(bare.Path());
    CDraw d;
    d.Init(none);
    ASSERT_EQ(Layers(d).size(), 1u);
    EXPECT_EQ(Layers(d)[0]->id, 9999);
}

// The memory picture holds its rows only once a fill paints a part; what
// it shows is the same either way.
TEST(MemoryPicture, FillsOfAPartKeepWhatTheWholeHadAround)
{
    // A 64 by 48, 24-bit picture reads 0 everywhere before any fill.
    DCDC dib;
    dib.CreateDib(64, 48, 24);
    EXPECT_EQ(dib.PixelAt(10, 10), 0u);
    dib.FillSolidRect(0, 0, 64, 48, 0xFF123456u);
    EXPECT_EQ(dib.PixelAt(63, 47), 0x123456u);
    // The x range -5 to 15 clips to columns 0 to 14. The y range 40 to 140 clips to rows 40 to 47.
    // So (14,40) is blue and (15,40) and (0,39) keep the earlier fill.
    dib.FillSolidRect(-5, 40, 20, 100, 0x0000FFu);  // clipped to the bottom-left corner
    EXPECT_EQ(dib.PixelAt(0, 47), 0x0000FFu);
    EXPECT_EQ(dib.PixelAt(14, 40), 0x0000FFu);
    EXPECT_EQ(dib.PixelAt(15, 40), 0x123456u);
    EXPECT_EQ(dib.PixelAt(0, 39), 0x123456u);
    // Reading outside the picture gives 0 rather than failing.
    EXPECT_EQ(dib.PixelAt(64, 0), 0u) << "outside";
    dib.FillSolidRect(0, 0, 64, 48, 0x00FF00u);
    EXPECT_EQ(dib.PixelAt(0, 47), 0x00FF00u);
    // A rectangle wholly outside changes nothing.
    dib.FillSolidRect(70, 0, 10, 10, 0xFFFFFFu);  // wholly outside
    EXPECT_EQ(dib.PixelAt(63, 0), 0x00FF00u);
}

// Picture entries after the leading -1 come first (indexes 1 and 2), then clips from index 3 (the
// picture list's size), then movies from 3 plus two clips, so from 5.
TEST(LayerImages, IndexesRunOverPicturesClipsAndMovies)
{
    AnimationData fixed, variants;
    fixed.fixedPicture = 20;
    variants.firstVariantPicture = 31;
    variants.secondVariantPicture = 32;
    LayerRecord l;
    l.pictureIds = {-1, 10, 11};
    l.clips = {&fixed, &variants};
    l.movieIds = {40};
    struct Case {
        int32_t n, id, clipMode, index;
    } cases[] = {{0, 10, 0, 1}, {1, 10, 0, 1}, {2, 11, 0, 2}, {3, 20, 1, 0}, {4, 31, 1, 1}, {5, 40, 0, 0}};
    for (const Case& k : cases) {
        EXPECT_EQ(GetAnimationFrameImage(l, k.n), k.id) << k.n;
        EXPECT_EQ(l.clipMode, k.clipMode) << k.n;
        EXPECT_EQ(l.imageIndex, k.index) << k.n;
    }
    // Choosing a movie sets its slot to 0.
    EXPECT_EQ(l.movieSlots[0], 0);
    EXPECT_EQ(GetAnimationFrameImage(l, 6), -1) << "beyond the movies nothing is selected";
    EXPECT_EQ(l.imageIndex, 0);

    // imageChanged is 0 on the first selection after a reset and on repeating the same index. It
    // is 1 only when the index moves, and previousImageIndex then keeps the old one.
    LayerRecord m;
    m.pictureIds = {-1, 10, 11};
    m.clips = {&variants};
    GetAnimationFrameImage(m, 1);
    EXPECT_EQ(m.imageChanged, 0) << "the first selection after a reset";
    GetAnimationFrameImage(m, 2);
    EXPECT_EQ(m.imageChanged, 1);
    EXPECT_EQ(m.previousImageIndex, 1);
    GetAnimationFrameImage(m, 2);
    EXPECT_EQ(m.imageChanged, 0);
    // Index 3 is clip 0, here the variants clip. GetCurrentImageId's argument picks the first or
    // second variant picture.
    GetAnimationFrameImage(m, 3);
    EXPECT_EQ(m.GetCurrentImageId(0), 31);
    EXPECT_EQ(m.GetCurrentImageId(1), 32);

    // A layer with no lists yields -1 for any index.
    LayerRecord bare;
    for (int32_t n : {0, 1, 2}) {
        bare.imageIndex = n;
        EXPECT_EQ(bare.GetCurrentImageId(-1), -1) << "only the no-picture entry";
    }
}

TEST_F(Compositor, RebuildActionFollowsTheChangeFlags)
{
    struct Case {
        int32_t next, image, key, want;
    } cases[] = {{9999, 1, 1, -1}, {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 0, 1, 2}, {0, 1, 1, 3}};
    for (const Case& k : cases) {
        Transition(c).nextRebuildAction = k.next;
        L(0).imageChanged = k.image;
        L(0).keyChanged = k.key;
        c.SelectRebuildAction(L(0));
        EXPECT_EQ(Transition(c).nextRebuildAction, k.want);
    }
}

TEST_F(Compositor, PlacingALayerKeepsOnePlacementForIt)
{
    SpritePlacement p;
    // Arguments after the archive: picture, x, y, level, layer, shown, change mode, extra. Layer 0
    // goes on level 5, then layer 1 on level 10.
    c.PlaceSprite(p, &lzw, 0, 1, 2, 5, 0, 1, -1, 7);
    c.PlaceSprite(p, &lzw, 1, 0, 0, 10, 1, 1, -1, 0);
    // Placing layer 0 again on level 10 moves its single placement there, after layer 1's.
    c.PlaceSprite(p, &lzw, 0, 3, 4, 10, 0, 1, -1, 7);
    EXPECT_EQ(Placements(), (std::vector<std::pair<int32_t, int32_t>>{{10, 1}, {10, 0}}))
        << "moved to level 10, after what was there";
    // Layer 1 already sits on level 10, so its placement is overwritten where it stands with
    // picture 2.
    c.PlaceSprite(p, &lzw, 2, 0, 0, 10, 1, 1, -1, 0);
    EXPECT_EQ(Placements(), (std::vector<std::pair<int32_t, int32_t>>{{10, 1}, {10, 0}})) << "overwritten in place";
    EXPECT_EQ(Sprites(c).begin()->second.pictureId, 2);
    // The count is kept per picture id within the layer. Layer 0 placed picture 0 twice, the move
    // included, giving 2.
    EXPECT_EQ(L(0).placementCounts[0], 2);
    // The caller's placement comes back with the level it was given.
    EXPECT_EQ(p.level, 10);

    c.PlaceSprite(p, &lzw, 9, 0, 0, 10, kNoLayer, 1, -1, 0);
    c.PlaceSprite(p, &lzw, 9, 0, 0, 10, kEmptySlot, 1, -1, 0);
    // Two earlier layer placements plus two free ones make four.
    EXPECT_EQ(Sprites(c).size(), 4u) << "free sprites neither replace nor are replaced";

    // Change modes -1 and 2 do not arm a transition; mode 0 does.
    for (int32_t mode : {-1, 2}) {
        c.PlaceSprite(p, &lzw, 0, 0, 0, 5, 2, 1, mode, 0);
        EXPECT_EQ(Transition(c).armed, 0) << mode;
    }
    c.PlaceSprite(p, &lzw, 0, 0, 0, 5, 2, 1, 0, 0);
    EXPECT_EQ(Transition(c).armed, 1);
    // Every placement's own level equals the key it is stored under.
    for (const auto& [level, q] : Sprites(c)) EXPECT_EQ(q.level, level);
}

TEST_F(Compositor, HiddenLevelsHideTheirPlacementsFromRemoval)
{
    SpritePlacement p;
    // Level 59 is in the hidden list from the id list.
    c.PlaceSprite(p, &lzw, 0, 0, 0, 59, 2, 1, -1, 0);
    Levels(c).hidingOn = 1;
    // While hiding is on, RemoveSprite refuses a hidden-level placement with -1 and the picture
    // stays in use.
    EXPECT_EQ(c.RemoveSprite(p), -1);
    EXPECT_EQ(c.IsPictureUnused(0), 0);
    // Removal by picture and layer ignores the hidden levels.
    c.RemoveSpriteOnAnyLevel(0, 2);
    EXPECT_EQ(c.IsPictureUnused(0), 1);
    c.PlaceSprite(p, &lzw, 0, 0, 0, 12, 2, 1, -1, 0);
    // On a visible level RemoveSprite returns the level it removed from, here 12.
    EXPECT_EQ(c.RemoveSprite(p), 12);
}

TEST_F(Compositor, DiamondWobbleReturnsAfterFiveSteps)
{
    SpritePlacement p;
    c.PlaceSprite(p, &lzw, 0, 100, 100, 5, 0, 1, -1, 0);
    L(0).wobbleMode = 3;
    L(0).wobbleAmount = 4;
    L(0).wobbleInterval = 100;
    std::deque<plat::Rect> dirty;
    // With amount 4, each 100 ms interval moves the point (100,100) by +4 y, +4 x, -4 y, -4 x, and
    // then back to the start.
    const std::pair<int32_t, int32_t> want[] = {{100, 104}, {104, 100}, {100, 96}, {96, 100}, {100, 100}};
    for (const auto& w : want) {
        // Both calls report 1 while wobbling, including the 60 ms one, which leaves the position
        // unchanged until the 100 ms interval is reached by the 40 ms call.
        EXPECT_EQ(c.StepSpriteOffsets(lzw, dirty, 60, nullptr), 1);
        EXPECT_EQ(c.StepSpriteOffsets(lzw, dirty, 40, nullptr), 1);
        const SpritePlacement& q = Sprites(c).begin()->second;
        EXPECT_EQ(std::make_pair(q.x, q.y), w);
    }
    L(0).wobbleMode = -1;
    // Wobble mode -1 steps nothing and returns 0.
    EXPECT_EQ(c.StepSpriteOffsets(lzw, dirty, 100, nullptr), 0);
}

TEST(HitStrips, EachItemGetsTheBottomOfItsStrip)
{
    CPicture item;
    item.width = 50;
    item.height = 20;
    std::vector<plat::Rect> rects;
    // Three strips over 0 to 300 are 100 high each. A 20-high item sits at each strip's bottom:
    // strip 1 spans 180 to 200 and strip 2 ends at 300. The right edge is the item's width of 50.
    AddStripsToRegion(0, 300, 3, 0, item, 0, rects);
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[1].top, 180);
    EXPECT_EQ(rects[2].bottom, 300);
    EXPECT_EQ(rects[2].right, 50);
    // A strip count of 0 appends nothing to the existing rectangles.
    AddStripsToRegion(0, 300, 0, 0, item, 0, rects);
    EXPECT_EQ(rects.size(), 3u);
}

TEST_F(Compositor, RecordSizesAndRoundTrip)
{
    c.Store();
    // Eight 4-byte words.
    EXPECT_EQ(c.buffer.size, 32) << "five empty counts and three switches";
    L(3).Store();
    EXPECT_EQ(L(3).record.size, 112 + 4);
    LayerRecord five;
    five.pictureIds = {-1, 1, 2, 3, 4};
    five.Store();
    // A layer with a five-entry picture list stores 128 bytes.
    EXPECT_EQ(five.record.size, 128);

    SpritePlacement p;
    // Layer 0 places picture 2 on level 8 with change mode 1 and extra 77. Neither of the last two
    // survives the round trip, as checked below.
    c.PlaceSprite(p, &lzw, 2, 30, 40, 8, 0, 1, 1, 77);
    c.PlaceSprite(p, &lzw, 9, 1, 2, 3, kNoLayer, 0, -1, 0);
    // The free placement is stored but the empty-slot one is not, leaving two placements after
    // restore.
    c.PlaceSprite(p, &lzw, 9, 1, 2, 3, kEmptySlot, 0, -1, 0);
    LayerRecord& l = L(0);
    l.shown = 1;
    l.imageIndex = 3;
    l.key = 1;
    l.wobbleMode = 2;
    l.colourMode = 4;
    // A stashed sprite with its own placement on level 9 and rectangle (1,2,3,4) goes into the
    // record too.
    auto s = std::make_unique<StashedSprite>();
    s->words[0] = 5;
    s->pictureId = 6;
    s->placement = SpritePlacement(1, 6, 7, 8, 9, 1, 3, 0);
    s->rect = {1, 2, 3, 4};
    StashedA(c).push_back(std::move(s));
    Background(c) = 0x123456;
    Levels(c).exclusionSwitch = 1;
    Levels(c).toneTableId = 5;
    c.Store();

    // A second compositor, prepared the same way, reads the bytes and restores every field checked
    // below.
    CDraw d;
    Prepare(d);
    d.LoadRecord(c.buffer.data, c.buffer.size);
    d.Restore();
    ASSERT_EQ(Sprites(d).size(), 2u) << "the empty slot is not stored";
    const SpritePlacement& q = Sprites(d).find(8)->second;
    EXPECT_EQ(std::make_tuple(q.layer, q.pictureId, q.x, q.y, q.shown), std::make_tuple(0, 2, 30, 40, 1));
    EXPECT_EQ(std::make_pair(q.extra, q.changeMode), std::make_pair(-1, -1));
    EXPECT_EQ(d.Layer(0)->shown, 1);
    EXPECT_EQ(std::make_tuple(d.Layer(0)->imageIndex, d.Layer(0)->key, d.Layer(0)->wobbleMode, d.Layer(0)->colourMode),
              std::make_tuple(3, 1, 2, 4));
    // The per-picture placement count is rebuilt: picture 2 on layer 0.
    EXPECT_EQ(d.Layer(0)->placementCounts[2], 1);
    ASSERT_EQ(StashedA(d).size(), 1u);
    EXPECT_EQ(StashedA(d)[0]->placement.level, 9);
    EXPECT_EQ(StashedA(d)[0]->rect.bottom, 4);
    EXPECT_EQ(std::make_tuple(Background(d), Levels(d).exclusionSwitch, Levels(d).toneTableId),
              std::make_tuple(0x123456u, 1, 5));
}

TEST_F(Compositor, DamagedRecordsReadOnlyWhatIsThere)
{
    // The words are passed as raw bytes, four per word. Each load restores into the same
    // compositor.
    const auto load = [this](const std::vector<int32_t>& v) {
        c.LoadRecord(reinterpret_cast<const uint8_t*>(v.data()), static_cast<int32_t>(v.size() * 4));
        c.Restore();
    };
    // A tag of 9999 is an entry of its own; a layer block of a layer the
    // title does not have is passed over.
    load({2, 9999, 0, 4, 1, 2, 3, 0, 4, 1, 0, 1, 99, 4, 55, 0, 0, 0xABCDEF, 0, -1});
    ASSERT_EQ(Sprites(c).size(), 1u);
    EXPECT_EQ(Sprites(c).begin()->first, 4);
    EXPECT_EQ(Background(c), 0xABCDEFu);
    // Counts far beyond the bytes.
    load({-1, 0, 5, 1});
    EXPECT_LE(Sprites(c).size(), 1u);
    load({0, 0, 0x7FFFFFFF, 2, 1000000});
    EXPECT_EQ(c.Layer(2)->shown, 1);
    // A layer block whose picture count is far beyond the layer's list and
    // the bytes.
    std::vector<int32_t> huge = {0, 0, 1, 0, 19 * 4, 3};
    for (int i = 0; i < 16; ++i) huge.push_back(0);
    huge.push_back(0x7FFFFFFF);
    huge.push_back(7);
    load(huge);
    EXPECT_EQ(c.Layer(0)->imageIndex, 3);
    EXPECT_EQ(c.Layer(0)->colourMode, 0) << "the words after the counts are not there";
}

TEST_F(Compositor, FlashShowsWhiteEverySecondStepAndEnds)
{
    // The fake device logs presents. The log is cleared each tick, so the present count counts the
    // white frames of that tick.
    gfx::FakeDevice& dev = Fake(scene);
    c.StartFlash();
    int steps = 0, white = 0;
    for (int i = 0; i < 100 && Effect(c).running; ++i) {
        dev.ClearLog();
        clock.Advance(16);
        steps += c.TickScreenEffect(0);
        white += static_cast<int>(dev.presents.size());
    }
    // Eight steps with a present on every second one give four white frames. The effect type then
    // goes back to 0.
    EXPECT_EQ(steps, 8);
    EXPECT_EQ(white, 4);
    EXPECT_EQ(Effect(c).type, 0);
    EXPECT_EQ(c.StartColorFlash(0, 300, 0xFF0000FFu), 0) << "a count of 0 starts nothing";
    EXPECT_EQ(Effect(c).running, 0);
}

TEST_F(Compositor, ColourFlashStepsAtItsIntervalAndShakeAndZoomGiveTheViewBack)
{
    gfx::FakeDevice& dev = Fake(scene);
    // Syncing last to the fake clock makes the first tick see exactly 10 ms.
    Clock(c).last = clock.now;
    ASSERT_EQ(c.StartColorFlash(3, 300, 0xFF00FF00u), 1);
    std::vector<uint32_t> stepTimes;
    int presents = 0;
    for (int t = 0; t < 1000 && Effect(c).running; t += 10) {
        dev.ClearLog();
        clock.Advance(10);
        if (c.TickScreenEffect(0)) stepTimes.push_back(clock.now);
        presents += static_cast<int>(dev.presents.size());
    }
    ASSERT_EQ(stepTimes.size(), 6u);
    // At 10 ms ticks the first tick past the interval comes 110 ms after the previous step.
    EXPECT_EQ(stepTimes[1] - stepTimes[0], 110u) << "more than the 100 ms interval, at the tick's grain";
    EXPECT_EQ(presents, 3);

    // The view rectangle is kept to check that each effect puts it back.
    const plat::Rect before = scene.outputSource;
    c.StartShake();
    clock.Advance(51);
    c.TickScreenEffect(0);
    // The first shake step after 51 ms lifts the view's top by 10.
    EXPECT_EQ(scene.outputSource.top, before.top - 10);
    for (int i = 0; i < 20 && Effect(c).running; ++i) {
        clock.Advance(51);
        c.TickScreenEffect(0);
    }
    EXPECT_EQ(Effect(c).running, 0);
    EXPECT_EQ(scene.outputSource, before);

    // Stopped half-way, as a skip stops it: the view is given back too.
    for (const auto start : {std::function<void()>([&] { c.StartShake(); }),
                             std::function<void()>([&] { c.StartZoomPulse(1, 100, 2000); })}) {
        start();
        clock.Advance(200);
        c.TickScreenEffect(0);
        ASSERT_NE(scene.outputSource, before);
        c.StopScreenEffect();
        EXPECT_EQ(Effect(c).running, 0);
        EXPECT_EQ(scene.outputSource, before);
    }

    ASSERT_EQ(c.StartZoomPulse(2, 100, 1000), 1);
    int zoomSteps = 0;
    for (int i = 0; i < 50 && Effect(c).running; ++i) {
        clock.Advance(60);
        zoomSteps += c.TickScreenEffect(0);
        EXPECT_EQ(scene.outputSource.left, before.left) << "factor 1 moves nothing";
    }
    // At 60 ms ticks this pulse takes four steps and never shifts the left edge.
    EXPECT_EQ(zoomSteps, 4);
}

TEST_F(Compositor, ToneFlagFiltersThroughTheToneTableOnlyWhileOneIsSet)
{
    ASSERT_TRUE(lzw.LoadPicture(5, 0, 0));
    const CPicture* table = lzw.GetPicture(5);
    // Picture 5's colour plane becomes the scene's tone curve.
    scene.SetToneCurve(table->colourPlane.data, static_cast<size_t>(table->colourPlane.size));
    LayerRecord& l = L(0);
    l.toneFlag = 1;
    ASSERT_TRUE(lzw.LoadPicture(0, 0, 0));
    std::unique_ptr<TextureData> t(c.NewTextureOf(*lzw.GetPicture(0)));
    // The tone flag alone leaves the texel as loaded. Filtering through the table starts only once
    // the tone table id is set to 5.
    c.ApplyLayerColorFilter(t.get(), l);
    EXPECT_EQ(TexelAt(*t->texture, 1, 1), (std::array<uint8_t, 4>{0, 0, 255, 255}));
    Levels(c).toneTableId = 5;
    c.ApplyLayerColorFilter(t.get(), l);
    EXPECT_EQ(TexelAt(*t->texture, 1, 1), (std::array<uint8_t, 4>{255, 255, 0, 255}));
    // Colour mode 4 takes its own filter path, and the texel reads as in the unfiltered case.
    l.colourMode = 4;
    c.ApplyLayerColorFilter(t.get(), l);
    EXPECT_EQ(TexelAt(*t->texture, 1, 1), (std::array<uint8_t, 4>{0, 0, 255, 255})) << "a filter mode of its own";
}

TEST_F(Compositor, ACapturedShowEndsInTheFirstFrameAndAPerLayerShowFades)
{
    // Change mode 0 arms a transition, and the new quad starts at alpha 0.
    Change(0, 1, 0, 0);
    EXPECT_EQ(Transition(c).armed, 1);
    ASSERT_NE(L(0).quad, nullptr);
    EXPECT_EQ(Alpha(L(0).quad.get()), 0.f) << "a new quad waits unseen";
    c.CaptureTransitionSource(lzw, nullptr, 0);
    EXPECT_EQ(Transition(c).captured, 1);
    // With a captured source and no duration, the base-layer transition ends in one frame. The
    // quad is then fully shown, the overlay clear, the queue empty and the arming dropped.
    EXPECT_EQ(Run(c.BaseLayerIndex(), 0, 0.f), 1);
    EXPECT_EQ(Alpha(L(0).quad.get()), 1.f);
    EXPECT_EQ(Alpha(Targets(c).overlay.get()), 0.f);
    EXPECT_TRUE(Transition(c).pending.empty());
    EXPECT_EQ(Transition(c).armed, 0);

    // Mode -1 queues a per-layer change without arming.
    Change(1, 1, 0, -1);
    EXPECT_EQ(Transition(c).armed, 0);
    Transition(c).activeScene = 1;
    L(1).transitionType = 2;
    Clock(c).duration = Clock(c).remaining = 500.f;
    Transition(c).running = 1;
    Clock(c).last = clock.now;
    clock.Advance(250);
    c.Render(lzw, 0);
    // Type 2 over 500 ms fades linearly: 250 ms in, the alpha is 0.5.
    EXPECT_NEAR(Alpha(L(1).quad.get()), 0.5f, 1e-5);
    clock.Advance(250);
    c.Render(lzw, 0);
    EXPECT_EQ(Alpha(L(1).quad.get()), 1.f);
    EXPECT_EQ(Transition(c).running, 0);
    EXPECT_EQ(L(1).shown, 1);
}

TEST_F(Compositor, ChangesOfPictureKeyAndVisibility)
{
    // First show of picture 1 on key 0, made instant by a zero duration.
    Change(0, 1, 0, -1);
    Run(0, 0, 0.f);
    ModelObj* quad = L(0).quad.get();
    TextureData* red = L(0).texture;

    // The same size: the quad stays and cross-fades to the new texture.
    Change(0, 2, 0, -1);
    // pendingAction 1 means same size: the quad is kept, with the old texture in slot 0 and the
    // incoming one in slot 1.
    EXPECT_EQ(L(0).pendingAction, 1);
    EXPECT_EQ(L(0).quad.get(), quad);
    TextureData* green = L(0).incoming;
    ASSERT_NE(green, nullptr);
    EXPECT_EQ(quad->textures[0], red);
    EXPECT_EQ(quad->textures[1], green);
    // 500 ms at 16 ms frames ends on frame 32, since 31 frames make only 496 ms.
    EXPECT_EQ(Run(0, 2, 500.f), 32);
    EXPECT_EQ(L(0).texture, green);
    EXPECT_EQ(quad->textures[0], green);
    EXPECT_EQ(L(0).incoming, nullptr);

    // Another size: a new quad, the old one behind it until the end.
    Change(0, 3, 0, -1);
    // pendingAction 3 means a different size: the old quad moves to the second quad, behind the
    // new one, until the end.
    EXPECT_EQ(L(0).pendingAction, 3);
    EXPECT_EQ(L(0).secondQuad.get(), quad);
    EXPECT_EQ(L(0).incoming, green);
    EXPECT_EQ(L(0).secondQuad->instances[0]->posX, 100.f) << "a change on the same key keeps the old picture there";
    Run(0, 0, 0.f);
    EXPECT_EQ(L(0).secondQuad, nullptr);
    EXPECT_EQ(L(0).incoming, nullptr);

    // A move: instance 1 holds the old point while instance 0 fades in.
    Change(0, 3, 1, -1);
    // pendingAction 2 means a move to key 1: instance 1 keeps the old x of 100 while the placement
    // already sits at the key's x of 300.
    EXPECT_EQ(L(0).pendingAction, 2);
    EXPECT_EQ(L(0).quad->instances[1]->posX, 100.f);
    EXPECT_EQ(c.FindSpriteByLayer(0).x, 300);
    Run(0, 3, 1000.f);
    // At the end of the move, the old-position instance is faded out fully.
    EXPECT_EQ(Alpha(L(0).quad.get(), 1), 0.f);

    // A hide takes everything down.
    L(0).transitionType = 0;
    Hide(0, -1);
    EXPECT_EQ(L(0).pendingAction, -1);
    Run(0, 0, 0.f);
    EXPECT_EQ(L(0).quad, nullptr);
    EXPECT_EQ(L(0).texture, nullptr);
    EXPECT_EQ(L(0).shown, 0);
    EXPECT_EQ(L(0).imageIndex, -1);
    // After the hide no placement is held for layer 0, so the lookup gives one with kNoLayer.
    EXPECT_EQ(c.FindSpriteByLayer(0).layer, kNoLayer);
}

TEST_F(Compositor, AFadeToAPictureOfAnotherSizeKeepsTheOldOneWhereItStood)
{
    Change(0, 1, 0, -1);
    Run(0, 0, 0.f);
    Change(0, 3, 0, -1);
    ASSERT_EQ(L(0).pendingAction, 3);
    // Type 3 over 1000 ms.
    Transition(c).activeScene = 0;
    L(0).transitionType = 3;
    Clock(c).duration = Clock(c).remaining = 1000.f;
    Transition(c).running = 1;
    Clock(c).last = clock.now;
    clock.Advance(250);
    c.Render(lzw, 0);
    ASSERT_NE(L(0).secondQuad, nullptr);
    const PolyMATRIX& old = *L(0).secondQuad->instances[0];
    EXPECT_EQ(std::make_pair(old.posX, old.posY), std::make_pair(100.f, 50.f));
    // A quarter of the way in, the old picture stays at (100,50) with alpha 0.75.
    EXPECT_NEAR(old.alpha, 0.75f, 1e-5);
    // The old picture's position was not found through a made-up key -1.
    EXPECT_EQ(L(0).keyPoints.count(-1), 0u) << "no key is made up";
}

TEST_F(Compositor, TwoChangesOfOneLayerLeaveOneItemInItsPlace)
{
    // The queue keeps one item per layer. The second item for layer 1 replaces the first at
    // position 0 and carries the newer mode 1.
    c.SetPendingItem({&L(1), -1});
    c.SetPendingItem({&L(0), 0});
    c.SetPendingItem({&L(1), 1});
    ASSERT_EQ(Transition(c).pending.size(), 2u);
    EXPECT_EQ(Transition(c).pending[0].layer, &L(1));
    EXPECT_EQ(Transition(c).pending[0].changeMode, 1);
}

TEST_F(Compositor, EveryTransitionTypeComesToItsEnd)
{
    // Types that need a captured source get one; per-layer items stay
    // queued by the routines that do not finish them.
    for (int32_t type : {-5, 1, 5, 6, 7, 8, 150, 2000, 3001, 3002, 3003, 3004, 3005}) {
        Change(0, 1, 0, 0);
        c.CaptureTransitionSource(lzw, nullptr, 0);
        // Type 8 is given 2000 ms and every other type 1000 ms.
        const int frames = Run(c.BaseLayerIndex(), type, type == 8 ? 2000.f : 1000.f);
        EXPECT_EQ(Transition(c).running, 0) << type;
        EXPECT_EQ(Transition(c).captured, 0) << type;
        EXPECT_EQ(L(0).shown, 1) << type;
        // Types from 3000 up run past 150 frames, more than the 63 frames of 16 ms that fill 1000
        // ms.
        EXPECT_GT(frames, type >= 3000 ? 150 : 1) << type;
        Hide(0, 1);
        Run(c.BaseLayerIndex(), 0, 0.f);
    }
    // No scene layer selected: a timed fade without time ends at once.
    Transition(c).activeScene = -1;
    Clock(c).duration = Clock(c).remaining = 0.f;
    Transition(c).running = 1;
    c.Render(lzw, 0);
    EXPECT_EQ(Transition(c).running, 0);
}

TEST_F(Compositor, ClipsStepTheirPicturesOnTheClipQuad)
{
    LayerRecord& l = L(1);
    // Index 2 of layer 1 is its clip, so clip mode is used.
    GetAnimationFrameImage(l, 2);
    l.SelectKeyPoint(0);
    int32_t started = 0;
    c.PrepareLayerTextures(l, lzw, &started);
    EXPECT_EQ(started, 1);
    // One texture per distinct clip picture, here 3 and 4.
    ASSERT_EQ(l.clip.textures.size(), 2u) << "one a picture of the clip";
    const auto textures = [&] {
        std::map<int32_t, TextureData*> held;
        for (const auto& [id, t] : l.clip.textures) held[id] = t.get();
        return held;
    };
    const auto before = textures();
    // A second preparation keeps the same texture objects.
    c.PrepareLayerTextures(l, lzw, &started);
    EXPECT_EQ(textures(), before) << "the textures it has are kept";

    // Action 0 makes the clip rebuild without a picture or key change.
    Transition(c).nextRebuildAction = 0;
    c.RebuildClipLayer(lzw, l);
    ASSERT_NE(l.clip.quad, nullptr);
    EXPECT_EQ(std::make_pair(l.clip.shownOffsetX, l.clip.shownOffsetY), std::make_pair(15, 26));
    Run(1, 0, 0.f);
    std::deque<plat::Rect> dirty;
    // After 50 ms the clip quad shows picture 3's texture, and after another 100 ms picture 4's.
    EXPECT_EQ(c.AdvanceLayerClips(lzw, dirty, 50, nullptr), 1);
    EXPECT_EQ(l.clip.quad->textures[0], l.clip.TextureOf(3));
    c.AdvanceLayerClips(lzw, dirty, 100, nullptr);
    EXPECT_EQ(l.clip.quad->textures[0], l.clip.TextureOf(4));

    // With level 10 hidden and hiding on, the step still reports the clip but keeps its index.
    Levels(c).hidden = {10};
    Levels(c).hidingOn = 1;
    const int32_t index = l.clip.index;
    EXPECT_EQ(c.AdvanceLayerClips(lzw, dirty, 100, nullptr), 1) << "a hidden clip still counts";
    EXPECT_EQ(l.clip.index, index) << "but does not advance";
}

// Dropping a clip's pictures removes the clip layer's own placements of
// them; another layer showing one of those pictures keeps its placement
// (and so is still drawn and saved).
TEST_F(Compositor, DroppingAClipsPicturesLeavesOtherLayersPlacements)
{
    GetAnimationFrameImage(L(1), 2);
    int32_t started = 0;
    c.PrepareLayerTextures(L(1), lzw, &started);
    // The clip layer is shown so that it holds its own placements of the clip pictures 3 and 4.
    Change(1, 2, 0, -1);
    Run(1, 0, 0.f);
    ASSERT_EQ(L(1).clipMode, 1);
    ASSERT_EQ(L(1).clip.distinctPictures, (std::vector<int32_t>{3, 4}));
    SpritePlacement p;
    // Layer 0 places picture 3 on level 5. Layer 1 then places picture 4 on level 10, in place of
    // its one earlier placement.
    c.PlaceSprite(p, &lzw, 3, 40, 40, 5, 0, 1, -1, -1);
    c.PlaceSprite(p, &lzw, 4, 20, 20, 10, 1, 1, -1, -1);
    const size_t placed = Placements().size();
    c.ReleaseLayerClipPictures(lzw, L(1));
    EXPECT_EQ(c.FindSpriteByLayer(0).pictureId, 3) << "the other layer's placement stays";
    EXPECT_EQ(Placements().size(), placed - 1) << "only the clip layer's placement of picture 4 goes";
}

TEST_F(Compositor, RuleMaskIsInstalledForTheWipeAndRemovedAtItsEnd)
{
    // Ids -1 and 1 give no mask; id 0 installs one.
    EXPECT_EQ(c.LoadTransitionMask(lzw, -1), 0);
    EXPECT_EQ(c.LoadTransitionMask(lzw, 1), 0);
    ASSERT_EQ(c.LoadTransitionMask(lzw, 0), 1);
    ASSERT_NE(Targets(c).mask, nullptr);
    // The mask goes into the overlay's second texture slot, and the overlay switches to the
    // rule-mask effect.
    EXPECT_EQ(Targets(c).overlay->textures[1], Targets(c).mask.get());
    EXPECT_EQ(Targets(c).overlay->effect, kEffectRuleMask);
    EXPECT_EQ(TexelAt(*Targets(c).mask->texture, 10, 3)[0], 40);
    Transition(c).armed = 1;
    // The mask wipe, type 101, needs an armed and captured source.
    c.CaptureTransitionSource(lzw, nullptr, 0);
    Transition(c).activeScene = c.BaseLayerIndex();
    c.BaseLayer().transitionType = 101;
    Clock(c).duration = Clock(c).remaining = 1000.f;
    Transition(c).running = 1;
    Clock(c).last = clock.now;
    clock.Advance(500);
    c.Render(lzw, 0);
    // Halfway through, the overlay's effect parameter already reads 1.
    EXPECT_FLOAT_EQ(Targets(c).overlay->effectParameter, 1.f);
    clock.Advance(500);
    c.Render(lzw, 0);
    EXPECT_EQ(Transition(c).running, 0);
    // At the end the mask is released and the overlay's slot emptied.
    EXPECT_EQ(Targets(c).mask, nullptr);
    EXPECT_EQ(Targets(c).overlay->textures[1], nullptr);
}

TEST_F(Compositor, ThumbnailIsTheScreenReducedTo160By120InRowsOfThreeBytesAPixel)
{
    // Whatever the view's shape: this scene's view is not 4:3.
    c.CaptureScreenToBuffer();
    // 160 by 120 pixels at three bytes each is 57600 bytes, with no spare capacity.
    EXPECT_EQ(Thumbnail(c).size, 160 * 120 * 3);
    EXPECT_EQ(Thumbnail(c).capacity, Thumbnail(c).size);
}

TEST_F(Compositor, ClearingAndHidingEveryLayer)
{
    // Layers 0 and 1 are shown, then a placement on hidden level 59 and a free one on level 9 are
    // added.
    Change(0, 1, 0, -1);
    Change(1, 1, 0, -1);
    Run(0, 0, 0.f);
    SpritePlacement p;
    c.PlaceSprite(p, &lzw, 3, 0, 0, 59, 2, 1, -1, 0);
    c.PlaceSprite(p, &lzw, 4, 0, 0, 9, kNoLayer, 1, -1, 0);
    Transition(c).pending.clear();
    // Hiding queues two items with the queue cleared first, and returns 1.
    EXPECT_EQ(c.HideAllLayers(&lzw, 0), 1);
    EXPECT_EQ(Transition(c).pending.size(), 2u) << "the highest level is never examined";
    // Repeated at once, there is nothing left to queue and it returns 0.
    EXPECT_EQ(c.HideAllLayers(&lzw, 0), 0) << "nothing new to hide";

    // Clearing drops every placement and takes layer 0 down fully.
    c.ClearAllLayers(&lzw);
    EXPECT_TRUE(Sprites(c).empty());
    EXPECT_EQ(L(0).quad, nullptr);
    EXPECT_EQ(L(0).shown, 0);
}

TEST_F(Compositor, ParticlesRiseOnceEveryTenMilliseconds)
{
    // The timeline is wired to the archive, compositor and scene, with picture 3 for the
    // particles.
    EventTimeline t;
    t.archive = &lzw;
    t.compositor = &c;
    t.scene = &scene;
    t.pictures = {3};
    // Effect 2 makes no particle quad; effect 1 makes one with 50 instances.
    StartParticles(t, 2);
    EXPECT_EQ(t.particles, nullptr) << "only effect 1 has particles";
    StartParticles(t, 1);
    ASSERT_NE(t.particles, nullptr);
    EXPECT_EQ(t.particles->instanceCount, 50);
    const std::vector<float> start = t.positions;
    // A 9 ms frame is below the 10 ms step and moves nothing.
    t.frameTime = 9;
    UpdateParticles(t);
    EXPECT_EQ(t.positions, start);
    // Positions are x, y, z triples. A 500 ms frame moves each particle one step: x grows by its
    // motion and y falls by its motion.
    t.frameTime = 500;
    UpdateParticles(t);
    for (size_t i = 0; i < 50; ++i) {
        EXPECT_EQ(t.positions[i * 3], start[i * 3] + t.motions[i * 3]) << "one step, however long the frame";
        EXPECT_EQ(t.positions[i * 3 + 1], start[i * 3 + 1] - t.motions[i * 3 + 1]);
    }
    // Releasing the images frees the particle quad.
    t.ReleaseImages();
    EXPECT_EQ(t.particles, nullptr);
}

TEST(ArchiveAnimations, EntriesAreReadAsFarAsTheyGoAndFramesStepByTenMilliseconds)
{
    ArchiveAnimation a;
    const std::vector<int32_t> entry = {1000, 0x7FFFFFFF, 0, 0x7FFFFFFF};
    a.entryBytes.Append(entry.data(), static_cast<int32_t>(entry.size() * 4));
    // A first word of 1000 gives 100 frames of 10 ms each. The other words claim counts past the
    // 16 bytes, so only one record is read.
    a.Parse();
    EXPECT_EQ(a.frameCount, 100);
    EXPECT_EQ(a.records.size(), 1u) << "no count reaches past the bytes";

    for (int i = 0; i < 100; ++i) a.records.push_back(std::make_unique<ArchiveAnimationRecord>());
    std::vector<int32_t> frames;
    while (a.StepFrame(16)) frames.push_back(a.currentFrame);
    EXPECT_EQ(std::vector<int32_t>(frames.begin(), frames.begin() + 4), (std::vector<int32_t>{1, 3, 4, 6}));
    // Play stops at 1008 ms, 63 ticks of 16, the first multiple of 16 not below 1000 (62 ticks
    // make 992).
    EXPECT_EQ(a.elapsed, 1008);
    EXPECT_EQ(a.state, ArchiveAnimation::kFinished);

    ArchiveAnimation empty;
    // With no frames, the first step returns null.
    EXPECT_EQ(empty.StepFrame(5), nullptr) << "nothing to show ends at once";
}

TEST_F(Compositor, ArchiveAnimationShowsItsLayersAndTakesDownTheOnesItLeaves)
{
    ArchiveAnimation& a = ArchiveAnimationOf(c);
    // The entry parses into two records, with one alpha clamped to 255.
    const std::vector<int32_t> entry = {20, 2, 0, 1, 0, 1, 300, 5, 6, 0, 0, 3, 0, 1, 1, 1, 255, 0, 0, 0, 0, 4,
                                        1, 0, 2, 1, 0, 0};
    a.entryBytes.Append(entry.data(), static_cast<int32_t>(entry.size() * 4));
    a.Parse();
    ASSERT_EQ(a.records.size(), 2u);
    EXPECT_EQ(a.records[0]->alphas[0], 255) << "alphas above 255 are 255";
    // After 5 ms layer 0 is shown at x 5 and placed on level 3.
    c.StepArchiveAnimation(5, lzw);
    ASSERT_NE(L(0).quad, nullptr);
    EXPECT_EQ(L(0).quad->instances[0]->posX, 5.f);
    EXPECT_EQ(c.FindSpriteByLayer(0).level, 3);
    // Moving into the second frame takes layer 0 down and shows layer 1.
    c.StepArchiveAnimation(10, lzw);
    EXPECT_EQ(L(0).quad, nullptr) << "layer 0 is not in the second frame";
    EXPECT_NE(L(1).quad, nullptr);
    c.StepArchiveAnimation(10, lzw);
    EXPECT_EQ(a.state, ArchiveAnimation::kFinished);
    // The end items leave layer 0 shown on key 1, whose point has x 300.
    for (const auto& item : a.playbackItems) c.ApplyAnimationEndItem(item, lzw);
    EXPECT_EQ(L(0).shown, 1);
    EXPECT_EQ(L(0).key, 1);
    EXPECT_EQ(c.FindSpriteByLayer(0).x, 300);
}

} // namespace
