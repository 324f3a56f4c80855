// The history panel: its geometry over a history of several pages, the
// wheel, the thumb and the track, the rows it places and the row clicked.
#include "UiFixture.h"
#include "ui/ScrollPanel.h"

namespace {

using ui_test::kFirstPanelPicture;
using ui_test::ScreensTest;

class HistoryPanel : public ScreensTest {
protected:
    // The panel's picture ids: rows, track, thumb, marked rows, frame.
    void UsePictures(std::array<int32_t, 5> ids)
    {
        std::string text;
        for (int32_t id : ids) support::AppendLayoutNumber(text, id);
        panel.ParsePictureIds(text);
    }
    void SetUp() override
    {
        ScreensTest::SetUp();
        UsePictures({kFirstPanelPicture, kFirstPanelPicture + 1, kFirstPanelPicture + 2, kFirstPanelPicture + 3,
                     kFirstPanelPicture + 4});
    }
    // n pages, every third one voiced (voice = its index, speaker 7).
    void Pages(int n)
    {
        for (int i = 0; i < n; ++i) {
            text.history.pageAdded = text.history.voiceAdded = 0;
            text.history.AddPage("\x82" "0" "\xA0", 30);
            text.history.AddVoice(i % 3 == 0 ? i : -1, 7);
        }
    }
    void Open(int pages)
    {
        Pages(pages);
        panel.LoadPictures(archive);
        panel.ShowHistory(compositor, text);
        panel.CaptureBackdrop(compositor);
    }
    int32_t Press(int32_t x, int32_t y)
    {
        panel.SetPointer(x, y);
        return panel.OnLButtonDown();
    }
    void MoveTo(int32_t x, int32_t y)
    {
        panel.SetPointer(x, y);
        panel.OnMouseMove();
    }

    ScrollPanel panel;
};

TEST_F(HistoryPanel, OpensAtTheEndOfTheHistoryWithTheThumbAtTheBottom)
{
    Open(20);
    // Rows of 64: twelve on the screen, eight more to scroll; the thumb
    // moves (768 - 64) / 8 pixels a row.
    EXPECT_EQ(panel.RowCount(), 20);
    EXPECT_EQ(panel.RowsPerPage(), 12);
    EXPECT_EQ(panel.PixelsPerRow(), 88.f);
    EXPECT_EQ(panel.ScrollOffset(), 512);
    EXPECT_EQ(panel.ThumbY(), 704);
    EXPECT_EQ(panel.ThumbRect(), (plat::Rect{1008, 704, 1024, 768}));
    EXPECT_EQ(scene.PanelObject(1), panel.RowsQuad());
    for (int32_t slot = 1; slot <= 5; ++slot) EXPECT_NE(scene.PanelObject(slot), nullptr) << slot;
    ASSERT_EQ(panel.RowRects().size(), 20u);
    EXPECT_EQ(panel.RowRects()[3], (plat::Rect{0, 192, 512, 256}));
    // The rows quad holds the pages, then the two row backgrounds.
    EXPECT_EQ(panel.RowsQuad()->textures.size(), 22u);
    ASSERT_NE(panel.Backdrop(), nullptr);
}

struct WheelCase {
    int32_t delta;
    int32_t thumbY, offset;
};

TEST_F(HistoryPanel, TheWheelScrollsRowByRowBetweenTheEnds)
{
    Open(20);
    // From the end: a notch away from the user scrolls one row up; towards
    // the user at the end stays at the end; far up stops at the top.
    const WheelCase cases[] = {{120, 616, 448}, {240, 440, 320}, {-120, 528, 384}, {-960, 704, 512},
                               {-120, 704, 512}, {2400, 0, 0},   {120, 0, 0}};
    for (const WheelCase& c : cases) {
        panel.OnMouseWheel(c.delta);
        EXPECT_EQ(panel.ThumbY(), c.thumbY) << c.delta;
        EXPECT_EQ(panel.ScrollOffset(), c.offset) << c.delta;
        EXPECT_EQ(panel.ThumbRect().top, c.thumbY);
    }
}

TEST_F(HistoryPanel, AShortHistoryDoesNotScroll)
{
    Open(5);
    EXPECT_EQ(panel.ScrollOffset(), 0);
    panel.OnMouseWheel(-120);
    EXPECT_EQ(panel.ThumbY(), 704) << "back to the bottom";
    EXPECT_EQ(panel.ScrollOffset(), 0);
    panel.OnMouseWheel(120);
    EXPECT_EQ(panel.ThumbY(), 0);
    EXPECT_EQ(panel.ScrollOffset(), 0);
}

TEST_F(HistoryPanel, TheThumbIsDraggedAndLetGo)
{
    Open(20);
    EXPECT_EQ(Press(1010, 710), -1);
    EXPECT_TRUE(panel.Dragging());
    MoveTo(1010, 100);  // the thumb at 94: 94 / 88 rows of 64
    EXPECT_EQ(panel.ThumbY(), 94);
    EXPECT_EQ(panel.ScrollOffset(), 68);
    MoveTo(1010, 2);
    EXPECT_EQ(panel.ThumbY(), 0);
    EXPECT_EQ(panel.ScrollOffset(), 0);
    MoveTo(1010, 900);
    EXPECT_EQ(panel.ThumbY(), 704);
    EXPECT_EQ(panel.ScrollOffset(), 512);
    MoveTo(907, 300);
    EXPECT_FALSE(panel.Dragging()) << "more than 100 pixels left of the thumb";
    EXPECT_EQ(panel.ThumbY(), 294) << "the thumb stays where it was put";
    MoveTo(1010, 100);
    EXPECT_EQ(panel.ThumbY(), 294);

    Press(1010, 300);
    MoveTo(-1, -1);
    EXPECT_FALSE(panel.Dragging()) << "the pointer left the window";
    Press(1010, 300);
    panel.EndDrag();
    EXPECT_FALSE(panel.Dragging());
}

TEST_F(HistoryPanel, PressesOnTheBarTurnPagesAndOnARowGiveItsIndex)
{
    Open(30);  // 18 rows to scroll: 704 / 18 pixels a row
    panel.OnMouseWheel(600);
    ASSERT_EQ(panel.ScrollOffset(), 832) << "five rows up";
    const int32_t y = panel.ThumbY();
    EXPECT_EQ(Press(1015, y), -1) << "the thumb's top edge is the thumb";
    EXPECT_TRUE(panel.Dragging());
    panel.EndDrag();
    EXPECT_EQ(Press(1015, y - 10), -1);
    EXPECT_EQ(panel.ScrollOffset(), 64) << "a page (twelve rows) up";
    EXPECT_EQ(panel.ThumbY(), 38);
    EXPECT_EQ(Press(1015, 700), -1);
    EXPECT_EQ(panel.ScrollOffset(), 832) << "a page down";
    EXPECT_FALSE(panel.Dragging());

    panel.Draw();
    // Row 14 is drawn at 14 x 64 - 832 = 64.
    EXPECT_EQ(Press(100, 70), 14);
    EXPECT_EQ(Press(600, 70), -1) << "beside the rows";
}

TEST_F(HistoryPanel, OnlyRowsOnTheScreenArePlacedEachWithItsPageAndBackground)
{
    Open(20);
    panel.OnMouseWheel(120);  // offset 448: rows 7 to 18 on the screen
    panel.Draw();
    ModelObj* rows = panel.RowsQuad();
    const auto placed = [&](size_t instance) { return rows->instances[instance]->drawFlag != 0; };
    // Row 7 starts at 0, row 18 at 704; row 6 at exactly -64 and row 19 at
    // exactly 768 are not drawn.
    for (size_t i = 0; i < 20; ++i) {
        const bool shown = i >= 7 && i <= 18;
        EXPECT_EQ(placed(i), shown) << "background of row " << i;
        EXPECT_EQ(placed(20 + i), shown) << "page of row " << i;
    }
    EXPECT_EQ(rows->instances[20 + 9]->textureIndex, 9);
    EXPECT_EQ(rows->instances[9]->textureIndex, 9 % 3 == 0 ? 21 : 20) << "a voiced row on the marked background";
    EXPECT_EQ(rows->instances[10]->textureIndex, 20);
    EXPECT_EQ(panel.RowRects()[6], (plat::Rect{0, -64, 512, 0}));

    Fake(scene).ClearLog();
    scene.RenderPanelScreenDirect();
    // Backdrop, frame, 12 backgrounds and 12 pages, track and thumb.
    EXPECT_EQ(Fake(scene).draws.size(), 2u + 24u + 2u);
}

TEST_F(HistoryPanel, ABarAsShortAsItsThumbScrollsWithoutDividingByZero)
{
    const int32_t thumb = kFirstPanelPicture + 2;
    UsePictures({kFirstPanelPicture, thumb, thumb, kFirstPanelPicture + 3, kFirstPanelPicture + 4});
    Open(20);
    EXPECT_EQ(panel.PixelsPerRow(), 0.f);
    ASSERT_EQ(Press(1010, 30), -1);  // the thumb starts at the track's foot
    ASSERT_TRUE(panel.Dragging());
    MoveTo(1010, 0);
    EXPECT_EQ(panel.ScrollOffset(), 0);
    MoveTo(1010, 100);
    EXPECT_EQ(panel.ScrollOffset(), 512) << "past the bottom, the end";
}

TEST_F(HistoryPanel, EachOpeningLetsGoOfTheLastOnesRows)
{
    Open(6);
    EXPECT_EQ(panel.RowsQuad()->textures.size(), 8u);
    panel.ShowHistory(compositor, text);
    EXPECT_EQ(panel.RowRects().size(), 6u);
    EXPECT_EQ(panel.RowsQuad()->textures.size(), 8u);
    panel.ReleaseImages();
    EXPECT_TRUE(panel.RowRects().empty());
    for (int32_t slot = 1; slot <= 5; ++slot) EXPECT_EQ(scene.PanelObject(slot), nullptr) << slot;
    panel.Draw();  // nothing left to place
    EXPECT_EQ(panel.OnLButtonDown(), -1);
}

} // namespace
