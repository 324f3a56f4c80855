// Choice items drawn in the message window: their hit rectangles, their
// colours, the highlight under the pointer and the button choices centred
// on their buttons.

#include "TextFixture.h"

namespace {

// Ends each line of a choice item; the second item below has two ends and so draws on two lines.
const std::string kEnd = "\xFE";

class ChoiceDrawing : public TextWindowTest {
protected:
    // Values are 1, 2, 3 and so on in item order.
    void Open(int32_t kind, std::vector<std::string> items)
    {
        w.state.choiceKind = kind;
        CSelectWin& c = *w.ActiveChoiceWindow();
        c.items = std::move(items);
        for (size_t i = 0; i < c.items.size(); ++i) c.values.push_back(static_cast<int32_t>(i + 1));
    }
    // Inked pixels of the area whose colour is near (red, green, blue).
    int Coloured(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour)
    {
        int n = 0;
        for (int32_t y = top; y < bottom; ++y)
            for (int32_t x = left; x < right; ++x) {
                const uint8_t* p = Pixel(x, y);
                // Pixels with alpha below 250 do not count; each channel must be within 7, the
                // colour's low byte against p[2] and bits 16 to 23 against p[0].
                if (p[3] < 250) continue;
                const bool near = std::abs(p[2] - static_cast<int>(colour & 0xFF)) < 8 &&
                                  std::abs(p[1] - static_cast<int>((colour >> 8) & 0xFF)) < 8 &&
                                  std::abs(p[0] - static_cast<int>((colour >> 16) & 0xFF)) < 8;
                n += near;
            }
        return n;
    }
};

TEST_F(ChoiceDrawing, TextItemsGetOneRectangleEachAndStandALineApart)
{
    Open(1, {Sjis("ああ") + kEnd, Sjis("いい") + kEnd + Sjis("う") + kEnd, Sjis("え") + kEnd});
    w.DrawChoices();
    // Lines are 24 high, characters 23 wide, and items 8 apart: 100 to 124, then 132 to 180 over
    // two lines, then 188 to 212; the second item's right edge 123 is one character, its last
    // line's width.
    const std::vector<plat::Rect> expected{{100, 100, 146, 124}, {100, 132, 123, 180}, {100, 188, 123, 212}};
    EXPECT_EQ(w.choiceHitRegion.rectangles, expected) << "the second item's rectangle ends with its last line";
    EXPECT_EQ(w.choiceWindow.shown, 1);
    EXPECT_EQ(w.choiceWindow.redraw, 0);
    // The pen ends 8 below the last item (212 + 8 = 220) plus one line.
    EXPECT_EQ(w.state.penY, 220 + 24);
    EXPECT_GT(Inked(100, 156, 123, 180), 0) << "the second line of an item";
    EXPECT_GE(w.dirtyRect.bottom, 212) << "a clear takes the items away";

    // Drawn once: a second call without a redraw request draws nothing.
    w.choiceHitRegion.Clear();
    w.DrawChoices();
    EXPECT_TRUE(w.choiceHitRegion.rectangles.empty());
}

TEST_F(ChoiceDrawing, TheGivenHighlightColoursTheHoveredItem)
{
    Open(2, {Sjis("ああ") + kEnd, Sjis("いい") + kEnd});
    // With hoveredChoice set, the item at choiceWindow.hovered (the second) takes highlightColor
    // and the first takes secondTextColor, as the checks below show.
    w.hoveredChoice = 0;
    w.choiceWindow.hovered = 1;
    w.DrawChoices();
    EXPECT_GT(Coloured(100, 132, 146, 156, w.highlightColor), 0);
    EXPECT_EQ(Coloured(100, 100, 146, 124, w.highlightColor), 0);
    EXPECT_GT(Coloured(100, 100, 146, 124, w.secondTextColor), 0);
    EXPECT_EQ(w.textColor, 0xFFFFFFu) << "the text colour comes back";

    // Without a given highlight the item under the pointer keeps the text
    // colour and the others are dimmed.
    w.hoveredChoice = -1;
    // The point lies in the first item, which then keeps the text colour while the second is
    // dimmed.
    EXPECT_EQ(w.HoverTextChoice(110, 110), 1);
    EXPECT_GT(Coloured(100, 100, 146, 124, w.textColor), 0);
    EXPECT_EQ(Coloured(100, 132, 146, 156, w.textColor), 0);
    EXPECT_GT(Coloured(100, 132, 146, 156, w.dimTextColor), 0);
}

TEST_F(ChoiceDrawing, MovingWithinAnItemDrawsNothing)
{
    Open(1, {Sjis("ああ") + kEnd, Sjis("いい") + kEnd});
    w.DrawChoices();
    EXPECT_EQ(w.HoverTextChoice(110, 140), 1);
    EXPECT_EQ(w.choiceWindow.hovered, 1);
    // Entering an item sets redraw for one drawing; another point in the same item clears it, and
    // a point outside every item returns 0 and resets hovered to -1.
    EXPECT_EQ(w.choiceWindow.redraw, 1) << "the items were drawn again";
    EXPECT_EQ(w.HoverTextChoice(130, 150), 1);
    EXPECT_EQ(w.choiceWindow.redraw, 0) << "the same item: nothing drawn";
    EXPECT_EQ(w.HoverTextChoice(500, 500), 0);
    EXPECT_EQ(w.choiceWindow.hovered, -1);
}

TEST_F(ChoiceDrawing, ButtonItemsAreCentredOnTheirButtons)
{
    CPicture button;
    button.width = 300;
    button.height = 60;
    SelectpopWindow& s = w.selectpopWindow;
    s.picture1 = &button;
    s.textX = 200;
    s.textY = 100;
    s.itemSpacing = 70;
    w.state.choiceKind = 4;
    s.items = {Sjis("ああ") + kEnd, Sjis("い") + kEnd};
    // This stray rectangle must be gone after drawing, which shows that DrawSelectpopChoices
    // clears the region.
    w.choiceHitRegion.Add(0, 0, 10, 10);
    w.DrawSelectpopChoices();
    // Five bytes give two characters: (300 - 2 x 23) / 2 = 127 across,
    // (60 - 24) / 2 = 18 down.
    EXPECT_GT(Inked(327, 118, 373, 142), 0);
    // Nothing is inked at the text origin itself, since the text is shifted into the button.
    EXPECT_EQ(Inked(200, 100, 320, 170), 0);
    // 118 + 70 = 188: the second button's text sits one itemSpacing below the first's.
    EXPECT_GT(Inked(327, 188, 373, 212), 0) << "the next button one spacing lower";
    EXPECT_TRUE(w.choiceHitRegion.rectangles.empty()) << "the buttons' rectangles come from the builder";
    EXPECT_EQ(s.shown, 1);
    // Adds the rectangle the builder would give the first button; HoverChoice reports a hit and
    // sets hovered to that button's index, 0.
    w.choiceHitRegion.Add(200, 100, 500, 160);
    EXPECT_EQ(w.HoverChoice(250, 120), 1);
    EXPECT_EQ(s.hovered, 0);
}

TEST_F(ChoiceDrawing, TheHighlightEndsUnlessAMenuScriptRuns)
{
    // While menuScript is nonzero ClearHoverIndex keeps the index; once it is zero the index
    // resets to -1.
    w.hoveredChoice = 2;
    w.menuScript = 1;
    w.ClearHoverIndex();
    EXPECT_EQ(w.hoveredChoice, 2);
    w.menuScript = 0;
    w.ClearHoverIndex();
    EXPECT_EQ(w.hoveredChoice, -1);
}

} // namespace
