// Clickable-map pages on the compositor: a page shown and built once, a
// sliding page, hover updates, the click, auto-mode pictures, the page's
// transparency, the take-down, and a button that shows a clip.

#include <algorithm>
#include <memory>

#include "GraphicsFixtures.h"
#include "archive/LZW.h"
#include "graphics/compose/CDraw.h"
#include "graphics/render/ModelObj.h"
#include "records/GGClickableMap.h"
#include "support/ClickMapWriter.h"
#include "support/CompositorGame.h"
#include "support/PictureWriter.h"
#include "support/TempDir.h"
#include "text/CTextWin.h"
#include "support/CompositorAccess.h"

namespace {

using namespace compositor_access;

using support::ButtonSpec;

// Layer 3 is the backdrop. Button 0 on layer 0: normal picture 0 at key 0
// (100, 50) level 5, hover picture 1 at key 1 (300, 60) level 8, auto
// picture 2 at key 0. Button 1 on layer 1: normal picture 1 at (10, 20).
// Button 2 on layer 2 starts selected.
support::ClickMapSpec PageSpec()
{
    support::ClickMapSpec spec;
    spec.ownLayer = 3;
    ButtonSpec a;
    a.layer = 0;
    a.entries[kButtonHover] = {{2, 1}};
    a.entries[kButtonNormal] = {{1, 0}};
    a.entries[kButtonAuto] = {{3, 0}};
    a.value = 21;
    ButtonSpec b;
    b.layer = 1;
    b.entries[kButtonNormal] = {{1, 0}};
    b.value = 22;
    ButtonSpec c;
    c.layer = 2;
    c.entries[kButtonNormal] = {{1, 0}};
    c.startSelected = 1;
    c.value = 23;
    spec.buttons = {a, b, c};
    return spec;
}

class ClickablePages : public ::testing::Test {
protected:
    void SetUp() override
    {
        game.Write(dir.Path());
        lzw.OpenArchives(dir.Path());
        ASSERT_EQ(InitFakeScene(scene), S_OK);
        PrepareCompositor(c, scene, lzw);
        Load(PageSpec());
    }
    void Load(const support::ClickMapSpec& spec)
    {
        const support::Bytes bytes = support::ClickMapEntry(spec);
        GrowBuffer b(256);
        b.Append(bytes.data(), static_cast<int32_t>(bytes.size()));
        map.Clear();
        map.Load(b);
    }
    // The page shown at once: its queued shows finished.
    void ShowNow()
    {
        c.ShowClickableMap(&map, lzw, &clips, nullptr, 9999, 0);
        c.ApplyPendingItems(lzw);
    }
    LayerRecord& L(int32_t i) { return *c.Layer(i); }
    SpritePlacement At(int32_t layer) const { return c.FindSpriteByLayer(layer); }
    // The level the object is filed at in scene set 3, -1 when it is not.
    int32_t FiledLevel(const PolyObj* object) const
    {
        for (const DrawLayer* l : scene.layerSets[kWorldQuadSet])
            if (std::find(l->objects.begin(), l->objects.end(), object) != l->objects.end()) return 60 - l->key;
        return -1;
    }

    support::ArchiveFolder game = support::CompositorGame();
    support::TempDir dir;
    LZW lzw;
    D3DScene scene;
    // A test that ends as the program does destroys the compositor itself.
    std::unique_ptr<CDraw> compositor = std::make_unique<CDraw>();
    CDraw& c = *compositor;
    CTextWin text;
    GGClickableMap map;
    int32_t clips = 0;
};

TEST_F(ClickablePages, AShownPageQueuesItsLayersAndIsBuiltOnce)
{
    c.ShowClickableMap(&map, lzw, &clips, nullptr, 9999, 0);
    EXPECT_EQ(map.built, 1);
    EXPECT_EQ(map.unbuilt, 0);
    EXPECT_EQ(At(3).x, 0);
    EXPECT_EQ(At(3).level, 1) << "the backdrop at key 0";
    EXPECT_EQ(At(0).pictureId, 0);
    EXPECT_EQ(At(0).x, 100);
    EXPECT_EQ(At(0).y, 50);
    EXPECT_EQ(At(1).y, 20);
    for (int32_t i : {0, 1, 3}) EXPECT_EQ(L(i).pendingAction, 0) << i;
    EXPECT_EQ(Transition(c).pending.size(), 4u);
    ASSERT_NE(L(0).incoming, nullptr) << "the hover picture waits in the incoming texture";
    EXPECT_EQ(L(0).incoming->imageInfo.width, 64u);
    EXPECT_EQ(c.BaseLayer().transitionType, 9999) << "something placed: the base layer takes even 9999";
    EXPECT_EQ(Transition(c).activeScene, LayerCountOf(c));
    EXPECT_EQ(Transition(c).captured, 1);

    // Built: a second show places nothing, but a transition still selects
    // the base layer.
    Sprites(c).clear();
    Transition(c).activeScene = -1;
    c.ShowClickableMap(&map, lzw, &clips, nullptr, 9999, 0);
    EXPECT_TRUE(Sprites(c).empty());
    EXPECT_EQ(Transition(c).activeScene, -1);
    c.ShowClickableMap(&map, lzw, &clips, nullptr, 3, 0);
    EXPECT_TRUE(Sprites(c).empty());
    EXPECT_EQ(c.BaseLayer().transitionType, 3);
    EXPECT_EQ(Transition(c).activeScene, LayerCountOf(c));
}

TEST_F(ClickablePages, ASlidingPageWaitsBelowTheScreenUntilThePointerComes)
{
    support::ClickMapSpec spec = PageSpec();
    spec.windowRect = {0, 600, 1024, 768};
    Load(spec);
    c.ShowClickableMap(&map, lzw, &clips, nullptr, 9999, 0);
    EXPECT_EQ(map.pointerOutside, 1);
    EXPECT_EQ(At(3).y, 768);
    EXPECT_EQ(At(0).y, 50 + 768);
    c.ApplyPendingItems(lzw);
    map.pointerOutside = 0;
    EXPECT_EQ(c.UpdateClickableMapHover(&map, lzw, &clips, -1, 0, 0, 0), 0) << "the hover did not change";
    EXPECT_EQ(At(3).y, 0) << "but the backdrop moved to its key point";
    EXPECT_EQ(Transition(c).armed, 0) << "a move of the backdrop waits for no capture";

    // Without a window rectangle a page never slides.
    Load(PageSpec());
    Sprites(c).clear();
    map.pointerOutside = 1;
    c.ShowClickableMap(&map, lzw, &clips, nullptr, 9999, 0);
    EXPECT_EQ(At(3).y, 0);
}

TEST_F(ClickablePages, HoverUpdatesTurnOneButtonToItsHoverPicture)
{
    ShowNow();
    ModelObj* quad = L(0).quad.get();
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(quad->textures[0], L(0).texture);
    map.buttons[1].state = kButtonAuto;

    EXPECT_EQ(c.UpdateClickableMapHover(&map, lzw, &clips, 0, kButtonHover, 0, 0), 1);
    EXPECT_EQ(map.buttons[0].state, kButtonHover);
    EXPECT_EQ(quad->textures[0], L(0).incoming) << "the same quad shows the hover picture";
    EXPECT_EQ(At(0).x, 300) << "at the hover entry's key";
    EXPECT_EQ(FiledLevel(quad), 8);
    EXPECT_EQ(map.buttons[1].state, kButtonAuto) << "the marking leaves auto pictures alone";
    EXPECT_EQ(map.buttons[2].state, kButtonFixed) << "and the fixed button";
    EXPECT_EQ(c.UpdateClickableMapHover(&map, lzw, &clips, 0, kButtonHover, 0, 0), 0);

    EXPECT_EQ(c.UpdateClickableMapHover(&map, lzw, &clips, 1, kButtonHover, 0, 0), 1);
    EXPECT_EQ(map.buttons[0].state, kButtonNormal);
    EXPECT_EQ(quad->textures[0], L(0).texture);
    EXPECT_EQ(At(0).x, 100);
    EXPECT_EQ(FiledLevel(quad), 5);

    // Marked only: the states still change, only marked buttons are drawn.
    map.buttons[1].state = kButtonNormal;
    EXPECT_EQ(c.UpdateClickableMapHover(&map, lzw, &clips, 0, kButtonHover, 1, 0), 1);
    EXPECT_EQ(map.buttons[0].state, kButtonHover);
    EXPECT_EQ(map.buttons[0].changed, 1) << "not drawn";
    EXPECT_EQ(quad->textures[0], L(0).texture);

    // No hover with new state 2 redraws every button but the fixed one.
    map.hoverIndex = -1;
    EXPECT_EQ(c.UpdateClickableMapHover(&map, lzw, &clips, -1, 2, 0, 0), 1);
    EXPECT_EQ(map.buttons[0].state, kButtonNormal);
    EXPECT_EQ(map.buttons[0].changed, 0);
    EXPECT_EQ(map.buttons[2].state, kButtonFixed);
}

TEST_F(ClickablePages, AClickTurnsShownButtonsNormal)
{
    ShowNow();
    text.currentButtonMap = &map;
    map.buttons[0].state = kButtonHover;
    EXPECT_EQ(c.ClickClickableMap(text.currentButtonMap, lzw, -1, text.windowPictureMode), -1);
    EXPECT_EQ(map.buttons[0].state, kButtonHover) << "index -1 changes nothing";
    EXPECT_EQ(c.ClickClickableMap(text.currentButtonMap, lzw, 0, text.windowPictureMode), -1)
        << "a shown button is normal after the click";
    EXPECT_EQ(map.buttons[0].state, kButtonNormal);
    EXPECT_EQ(text.windowPictureMode, 2);
    L(2).shown = 0;
    map.buttons[2].state = kButtonFixed;
    EXPECT_EQ(c.ClickClickableMap(text.currentButtonMap, lzw, 2, text.windowPictureMode), 23)
        << "a button whose layer is not shown answers its value";
    EXPECT_EQ(map.buttons[2].state, kButtonHover);
}

TEST_F(ClickablePages, AutoModeShowsTheAutoPicturesAndTakesThemBack)
{
    ShowNow();
    text.windowShown = 1;
    c.UpdateClickableMap(&map, lzw, 1, text.windowShown);
    EXPECT_EQ(map.buttons[0].state, kButtonAuto);
    EXPECT_EQ(L(0).quad->textures[0], L(0).incoming);
    EXPECT_EQ(map.buttons[1].state, kButtonNormal) << "a button without auto pictures";
    c.UpdateClickableMap(&map, lzw, 0, text.windowShown);
    EXPECT_EQ(map.buttons[0].state, kButtonNormal);
    EXPECT_EQ(At(0).layer, 0) << "its normal picture is placed at once, not when the pointer passes over it";
    EXPECT_EQ(At(0).pictureId, GetAnimationFrameImage(L(0), 1));
}

TEST_F(ClickablePages, TheAlphaByteFadesThePage)
{
    ShowNow();
    map.alpha = 255;
    c.ApplyClickableMapAlpha(&map, 0);
    for (int32_t i : {0, 1, 3}) EXPECT_EQ(L(i).quad->textures[0]->lastAlphaLevel, 255) << i;
    EXPECT_EQ(TexelAt(*L(3).quad->textures[0]->texture, 1, 1)[3], 0);
}

TEST_F(ClickablePages, ATakeDownQueuesEveryLayerAsAHide)
{
    ShowNow();
    map.fixedButton = 2;
    Transition(c).activeScene = -1;
    c.TakeDownClickableMap(&map, lzw, nullptr, 9999);
    EXPECT_EQ(map.built, 0);
    EXPECT_EQ(map.fixedButton, -1);
    for (int32_t i : {0, 1, 3}) {
        EXPECT_EQ(L(i).pendingAction, -1) << i;
        EXPECT_EQ(At(i).changeMode, 1) << i;
    }
    EXPECT_EQ(L(1).shown, 0) << "a button without hover pictures is no longer shown";
    EXPECT_EQ(Transition(c).activeScene, -1) << "9999 neither selects the base layer nor captures";
    c.ApplyPendingItems(lzw);
    EXPECT_EQ(L(0).quad, nullptr);
    c.ShowClickableMap(&map, lzw, &clips, nullptr, 9999, 0);
    EXPECT_EQ(map.built, 1) << "the next show builds the page again";
    EXPECT_EQ(At(0).x, 100);
}

// Layer 4 a button whose normal picture is clip 1 at key 0 (100, 100) and
// whose hover picture is clip 2 at key 1 (400, 100). Clip 1 shows its fixed
// picture 1 (green), then 3 and 4; clip 2 its fixed picture 2 (blue), then
// 4. The page's backdrop is layer 3.
class ClipButtonPages : public ClickablePages {
protected:
    void SetUp() override
    {
        game.Add('f', support::LayoutEntry(
                          {.pictures = {1}, .clips = {1, 2}, .keys = {{100, 100, 10, 0}, {400, 100, 10, 0}}}));
        support::ClipTableSpec clip;
        clip.fixedPicture = 1;
        clip.commands = {{.type = 1, .pictureOrJump = 3, .a = 5, .b = 6, .duration = 100},
                         {.type = 1, .pictureOrJump = 4, .a = 5, .b = 6, .duration = 100}};
        game.Add('p', support::ClipTableEntry(clip));
        clip.fixedPicture = 2;
        clip.commands.erase(clip.commands.begin());
        game.Add('p', support::ClipTableEntry(clip));
        ClickablePages::SetUp();
        support::ClickMapSpec spec;
        spec.ownLayer = 3;
        ButtonSpec b;
        b.layer = 4;
        b.entries[kButtonHover] = {{3, 1}};
        b.entries[kButtonNormal] = {{2, 0}};
        b.value = 31;
        spec.buttons = {b};
        Load(spec);
    }
    // The button's quad shows the picture of its clip.
    bool QuadShows(int32_t picture)
    {
        const LayerRecord& l = L(4);
        const TextureData* shown = l.quad ? l.quad->TextureAt(0) : nullptr;
        const TextureData* clipped = l.clip.TextureOf(picture);
        return shown && clipped && shown->texture && shown->texture == clipped->texture;
    }
};

// The button's quad shows its clip's pictures while the clip lets their
// textures go and makes them anew: the page shown, the button hovered and
// pressed, the page flipped to one with the same button, its clip prepared
// anew (which lets the normal picture's texture go) and released (which
// lets every texture go); then the compositor goes with its layers
// uncleared, as it does when the program closes. The sanitizers watch
// every release.
TEST_F(ClipButtonPages, AButtonsQuadOutlivesItsClipsTextures)
{
    LayerRecord& l = L(4);
    ShowNow();
    ASSERT_NE(l.quad, nullptr);
    EXPECT_TRUE(QuadShows(1)) << "the normal clip's fixed picture";
    EXPECT_EQ(c.UpdateClickableMapHover(&map, lzw, &clips, 0, kButtonHover, 0, 0), 1);
    EXPECT_TRUE(QuadShows(2)) << "the hover clip's fixed picture";
    EXPECT_EQ(At(4).x, 400);
    EXPECT_EQ(c.ClickClickableMap(&map, lzw, 0, text.windowPictureMode), -1);
    EXPECT_EQ(map.buttons[0].state, kButtonNormal);

    c.TakeDownClickableMap(&map, lzw, nullptr, 9999);
    c.ApplyPendingItems(lzw);
    ShowNow();
    ASSERT_NE(l.quad, nullptr);
    EXPECT_TRUE(QuadShows(1)) << "the next page shows the button again";

    GetAnimationFrameImage(l, 3);
    int32_t started = 0;
    c.PrepareLayerTextures(l, lzw, &started);
    EXPECT_EQ(l.clip.TextureOf(1), nullptr) << "the hover clip has no picture 1";
    c.DropClipObjects(l.clip);
    EXPECT_TRUE(l.clip.textures.empty());
    compositor.reset();
}

} // namespace
