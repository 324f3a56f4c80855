// The slot screen: its sprites and entry pictures, scrolling by wheel, thumb
// and scroll-bar clicks, the entries under the pointer, the load screen's
// tab, and the text of an entry.

#include <gtest/gtest.h>

#include "../graphics/GraphicsFixtures.h"
#include "archive/CPicture.h"
#include "archive/LZW.h"
#include "graphics/render/ModelObj.h"
#include "platform/fonts/Fonts.h"
#include "platform/sys/Log.h"
#include "save/SlotList.h"
#include "support/PictureWriter.h"

namespace {

// A picture of one colour with a colour plane of its own.
std::unique_ptr<CPicture> Solid(int32_t w, int32_t h, uint8_t v)
{
    auto p = NewPicture();
    p->width = w;
    p->height = h;
    const int64_t n = PictureRowLength(w) * h;
    std::vector<uint8_t> plane(static_cast<size_t>(n), v);
    CPicture::AssignBuffer(p->colourPlane, plane.data(), static_cast<int32_t>(n));
    return p;
}

class Slots : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::fonts::UseFontFile("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf");
        ASSERT_EQ(InitFakeScene(scene), S_OK);
        // Entries 400 x 150, a thumb 16 x 64, the tab 100 x 40.
        const std::array<std::pair<int32_t, int32_t>, kSlotScreenPictures> sizes = {
            {{400, 150}, {400, 150}, {16, 768}, {16, 64}, {8, 8}, {8, 8}, {8, 8}, {100, 40}, {100, 40}, {8, 8},
             {8, 8}, {400, 150}, {8, 8}}};
        for (size_t k = 0; k < sizes.size(); ++k) {
            owned[k] = Solid(sizes[k].first, sizes[k].second, static_cast<uint8_t>(10 * k));
            pictures[k] = owned[k].get();
        }
        Fill(list);
    }
    // Page 0: slot 0 usable with a thumbnail, the others empty; page 1 (the
    // quick slots) without entries.
    static void Fill(SlotList& to)
    {
        SlotPage& page = to.Page(0);
        page.ParseSlotPageLayout("Free\xC9");
        SlotEntry usable;
        usable.state = kSlotUsable;
        usable.statusLine = "2024,03/05 14:07";
        usable.slotNumber = 0;
        page.Append(usable);
        page.Thumbnail(0).assign(57600, 0);
        page.Thumbnail(0)[0] = 11, page.Thumbnail(0)[1] = 22, page.Thumbnail(0)[2] = 33;
        for (int32_t j = 1; j < 50; ++j) {
            SlotEntry empty;
            empty.statusLine = "Free";
            empty.slotNumber = j;
            page.Append(empty);
        }
        to.Page(1).ParseSlotPageLayout("Free\xC9");
    }

    void TearDown() override { plat::fonts::UseFontFile(""); }

    void Build(bool load) { BuildOn(list, scene, load); }
    void BuildOn(SlotList& to, D3DScene& on, bool load)
    {
        to.SetLoadScreen(load);
        to.Build(
            &on, pictures,
            [&on](const CPicture& p) {
                auto* t = new TextureData();
                t->CreateBlank(on.Device(), static_cast<uint32_t>(p.width), static_cast<uint32_t>(p.height));
                return t;
            },
            &archive);
        to.Draw();
    }
    // Every texel of entry k's picture; empty when it has none.
    static std::vector<uint8_t> EntryTexels(D3DScene& on, int32_t k)
    {
        const auto* entries = static_cast<ModelObj*>(on.SlotScreenObject(1));
        const TextureData* t = entries ? entries->TextureAt(k) : nullptr;
        gfx::LockedRect lr;
        if (!t || !t->texture || Failed(t->texture->LockRect(0, lr, nullptr, 0))) return {};
        std::vector<uint8_t> out(lr.bits, lr.bits + static_cast<size_t>(lr.pitch) * t->texture->Desc().height);
        t->texture->UnlockRect(0);
        return out;
    }
    void At(int32_t x, int32_t y)
    {
        list.mouseX = x;
        list.mouseY = y;
    }
    // The centre of entry k as the last draw placed it.
    std::pair<int32_t, int32_t> Centre(int32_t k) const
    {
        const plat::Rect r = list.EntryRect(k);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

    // What the pictures came from, and what names one that cannot be drawn.
    LZW archive;
    D3DScene scene;
    std::array<std::unique_ptr<CPicture>, kSlotScreenPictures> owned;
    std::array<const CPicture*, kSlotScreenPictures> pictures{};
    SlotList list;
};

} // namespace

TEST_F(Slots, TheSaveScreenHasFiftyEntriesAndNoTab)
{
    Build(false);
    ASSERT_TRUE(list.Built());
    EXPECT_EQ(scene.SlotScreenObject(5), nullptr) << "no tab on the save screen";
    EXPECT_NE(scene.SlotScreenObject(8), nullptr) << "the corner sprite is built";
    ASSERT_NE(scene.SlotScreenObject(1), nullptr);
    EXPECT_EQ(scene.SlotScreenObject(1)->instances.size(), 50u);
    EXPECT_EQ(scene.SlotScreenObject(1)->textures.size(), 50u);
    // Entry 0 at the top of the left column, entry 25 at the top of the right.
    EXPECT_EQ(list.EntryRect(0), (plat::Rect{10, 60, 410, 210}));
    EXPECT_EQ(list.EntryRect(25), (plat::Rect{420, 60, 820, 210}));
    EXPECT_EQ(list.EntryRect(1).top, 60 + 156);

    // A click where the load screen's tab would be is an ordinary one.
    At(850, 20);
    list.DragThumb();
    list.HitTest();
    EXPECT_EQ(list.ShownPage(), 0);
    const auto [x, y] = Centre(26);
    At(x, y);
    EXPECT_EQ(list.Select(), 26);
    EXPECT_EQ(list.SelectedIndex(), 26);
    EXPECT_EQ(&list.SelectedPage(), &list.Page(0));
    list.ReleaseImages();
    EXPECT_EQ(scene.SlotScreenObject(1), nullptr);
}

TEST_F(Slots, AnEntryShowsTheThumbnailOfAUsableSave)
{
    Build(false);
    auto* entries = static_cast<ModelObj*>(scene.SlotScreenObject(1));
    TextureData* first = entries->textures[0];
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(TexelAt(*first->texture, 15, 20), (std::array<uint8_t, 4>{11, 22, 33, 255}));
    EXPECT_EQ(TexelAt(*first->texture, 300, 140)[0], 0) << "the entry frame, a picture of colour 0";
    TextureData* empty = entries->textures[1];
    EXPECT_EQ(TexelAt(*empty->texture, 15, 20)[0], 0) << "no thumbnail for an empty slot";
}

TEST_F(Slots, TheWheelScrollsARowANotchAndStopsAtTheEnds)
{
    Build(false);
    list.ScrollByWheel(120);
    EXPECT_EQ(list.ScrollOffset(), 0) << "at the top already";
    list.ScrollByWheel(-120);
    EXPECT_EQ(list.ScrollOffset(), 156);
    EXPECT_EQ(list.ThumbY(), 33);
    list.Draw();
    EXPECT_EQ(list.EntryRect(0).top, 60 - 156);
    list.ScrollByWheel(-120 * 100);
    EXPECT_EQ(list.ScrollOffset(), list.LargestScrollOffset());
    EXPECT_EQ(list.LargestScrollOffset(), 21 * 156) << "25 rows less the 4 of a screen";
    EXPECT_EQ(list.ThumbY(), 768 - 64);
}

TEST_F(Slots, DraggingTheThumbToTheBottomShowsTheLastRows)
{
    Build(false);
    At(1024 - 8, 10);
    list.GrabThumb();
    At(1024 - 8, 2000);
    list.DragThumb();
    EXPECT_EQ(list.ScrollOffset(), list.LargestScrollOffset());
    list.HitTest();  // the release ends the drag and nothing else
    list.Draw();
    EXPECT_EQ(list.EntryRect(21).top, 60) << "the last four rows fill the screen";
    EXPECT_LE(list.EntryRect(24).bottom, 768);
    At(-1, -1);
    list.GrabThumb();
    list.DragThumb();
    EXPECT_EQ(list.ScrollOffset(), list.LargestScrollOffset()) << "no drag without a grab";
}

TEST_F(Slots, AClickInTheScrollBarsColumnTurnsAPage)
{
    Build(false);
    At(1024 - 4, 700);
    list.HitTest();
    EXPECT_EQ(list.ScrollOffset(), 4 * 156) << "below the thumb: down a page";
    At(1024 - 4, 0);
    list.HitTest();
    EXPECT_EQ(list.ScrollOffset(), 0) << "above it: up a page";
    EXPECT_EQ(list.HitIndex(), -1);
}

TEST_F(Slots, TheLoadScreensTabSwitchesToTheQuickSlots)
{
    Build(true);
    EXPECT_EQ(scene.SlotScreenObject(1)->instances.size(), 100u);
    ASSERT_NE(scene.SlotScreenObject(5), nullptr);
    At(850, 20);
    list.DragThumb();
    list.HitTest();
    EXPECT_EQ(list.ShownPage(), 1);
    list.Draw();
    At(Centre(50).first, Centre(50).second);
    list.DragThumb();
    EXPECT_EQ(list.Select(), 50);
    EXPECT_EQ(list.SelectedIndex(), 0);
    EXPECT_EQ(&list.SelectedPage(), &list.Page(1));
    // The hit index is cleared by every release that is not a drag's end.
    At(5, 5);
    list.HitTest();
    EXPECT_EQ(list.HitIndex(), -1);
    list.ReleaseImages();
    Build(true);
    EXPECT_EQ(list.ShownPage(), 1) << "the page shown stays between openings";
}

TEST_F(Slots, AListThatFitsOnOneScreenDoesNotScroll)
{
    owned[0] = Solid(400, 10, 0);
    pictures[0] = owned[0].get();
    Build(false);
    list.ScrollByWheel(-120);
    At(1024 - 8, 10);
    list.GrabThumb();
    At(1024 - 8, 500);
    list.DragThumb();
    EXPECT_EQ(list.ScrollOffset(), 0);
    EXPECT_EQ(list.ThumbY(), 0);
}

TEST_F(Slots, AScreenWithoutItsPicturesHasNoEntries)
{
    pictures.fill(nullptr);
    Build(true);
    At(100, 100);
    EXPECT_EQ(list.Select(), -1);
    list.ScrollByWheel(-120);
    EXPECT_EQ(list.ScrollOffset(), 0);
}

TEST_F(Slots, AnEntryFrameThatCannotBeDrawnIsNamedOnce)
{
    // The frames are pictures of table 'b': image files kept for the texture
    // loader, and one of the engine's own.
    support::Bytes cut = support::PngFile(400, 150, [](uint32_t, uint32_t) { return std::array<uint8_t, 3>{}; });
    cut.resize(64);  // its header, without its pixels
    const struct {
        support::Bytes blob;
        int32_t id;
        bool entries;
        std::string why;
    } cases[] = {
        {support::ImageFileBlob('c', {'n', 'o', ' ', 'i', 'm', 'a', 'g', 'e'}), 4, false,
         "its image file's header cannot be read, so the slot screen has no entry size and draws no entries"},
        {support::ImageFileBlob('c', cut), 5, true,
         "its image file of 64 bytes cannot be decoded, so the slot screen's entries show without their frame"},
        {support::PackedPicture(0, 150, {}), 6, false,
         "it is of no size, so the slot screen has no entry size and draws no entries"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<CPicture> frame = NewPicture();
        ASSERT_GT(DecodePicture(*frame, c.blob.data(), c.blob.size()), 0) << c.why;
        frame->id = c.id;
        pictures[0] = pictures[1] = frame.get();
        std::vector<std::string> told;
        plat::sys::SetLogSink([&](const std::string& line) { told.push_back(line); });
        // Both screens, each opened twice.
        for (bool load : {false, true, false, true}) {
            Build(load);
            EXPECT_EQ(list.EntriesComposed() > 0, c.entries) << c.why;
        }
        plat::sys::SetLogSink({});
        ASSERT_EQ(told.size(), 1u) << c.why;
        EXPECT_EQ(told[0], "picture " + std::to_string(c.id) + " of table 'b': " + c.why + "; it is not shown");
        list.ReleaseImages();
    }
}

TEST_F(Slots, OnlyTheEntriesInViewHavePicturesAndTheyShowWhatTheWholeListWould)
{
    // A screen tall enough for the whole list composes every entry at once.
    D3DScene tall;
    ASSERT_EQ(InitFakeScene(tall, [](gfx::FakeDirect3D&) {}, 1024, 8000), S_OK);
    SlotList whole;
    Fill(whole);
    BuildOn(whole, tall, true);
    ASSERT_EQ(whole.EntriesComposed(), 50);

    const size_t before = Fake(scene).LiveTextures();
    Build(true);
    // Rows 0 to 4 of both columns: 60 + 4 x 156 < 768.
    EXPECT_EQ(list.EntriesComposed(), 10);
    EXPECT_EQ(Fake(scene).LiveTextures() - before, 10u + 9u) << "the ten entries and the screen's nine pictures";
    const size_t open = Fake(scene).LiveTextures();
    const auto same = [&](int32_t k) {
        const std::vector<uint8_t> texels = EntryTexels(scene, k);
        EXPECT_FALSE(texels.empty()) << "entry " << k;
        EXPECT_EQ(texels, EntryTexels(tall, k)) << "entry " << k;
    };
    same(0);
    same(29);

    // Scrolled a row at a time to the end: each entry that comes into view
    // takes the texture of one that left, and shows what it should.
    for (int32_t row = 0; row < 21; ++row) {
        list.ScrollByWheel(-120);
        list.Draw();
        EXPECT_LE(list.EntriesComposed(), 12);
    }
    EXPECT_EQ(list.EntryRect(21).top, 60);
    EXPECT_EQ(EntryTexels(scene, 0), std::vector<uint8_t>()) << "out of view";
    same(21);
    same(49);

    // The other page, and back: the quick slots' entries (not listed here)
    // take the textures, then page 0's entries at the top show again.
    At(850, 20);
    list.DragThumb();
    list.HitTest();
    list.Draw();
    EXPECT_EQ(list.EntriesComposed(), 5 * 2) << "page 1 at the same scroll: rows 20 (in part) to 24";
    list.ScrollByWheel(120 * 100);
    At(850, 20);
    list.DragThumb();
    list.HitTest();
    list.Draw();
    EXPECT_EQ(list.ShownPage(), 0);
    same(0);
    same(29);
    EXPECT_LE(Fake(scene).LiveTextures(), open + 2);
}

TEST_F(Slots, LeavingTheScreenGivesBackEveryTextureAndTheThumbnails)
{
    const size_t before = Fake(scene).LiveTextures();
    size_t open = 0;
    for (int opening = 0; opening < 4; ++opening) {
        list.Page(0).Clear();
        Fill(list);  // what the scan at each opening lists
        Build(true);
        list.ScrollByWheel(-120 * 3);
        list.Draw();
        if (opening == 0) open = Fake(scene).LiveTextures();
        EXPECT_EQ(Fake(scene).LiveTextures(), open) << "opening " << opening;
        list.ReleaseImages();
        EXPECT_EQ(Fake(scene).LiveTextures(), before) << "opening " << opening;
        for (int32_t page = 0; page < 2; ++page)
            for (int32_t slot = 0; slot < kSlotsPerPage; ++slot)
                EXPECT_EQ(list.Page(page).Thumbnail(slot).capacity(), 0u) << page << " " << slot;
    }
}

TEST(SlotListText, AnEntrySaysItsNumberAndWhatTheSlotHolds)
{
    SlotEntry e;
    e.slotNumber = 7;
    e.statusLine = "Free";
    EXPECT_EQ(SlotList::EntryHeading(e), "Data.07 Free");
    e.state = kSlotUsable;
    e.statusLine = "2024,03/05 14:07";
    EXPECT_EQ(SlotList::EntryHeading(e), "Data 07 2024,03/05 14:07");
}
