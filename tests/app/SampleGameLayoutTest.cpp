// The sample game's screens as the player meets them: what its pictures
// leave of the screen.
#include <gtest/gtest.h>

#include "archive/LZW.h"
#include "save/SlotPage.h"

TEST(SampleGameLayout, TheSlotScreensEntriesFillTheWidthBesideTheScrollBar)
{
    LZW lzw;
    lzw.OpenArchives(OSTREVANE_DEMO_GAME_DIR);
    SlotPage page;
    page.ParseSlotPageLayout(lzw.slotPageLayout);
    const auto width = [&](size_t k) {
        const int32_t id = page.Layout().pictureIds[k];
        EXPECT_EQ(lzw.LoadPicture(id, 0, 0), 1) << k;
        const CPicture* p = lzw.GetPicture(id);
        return p ? p->width : 0;
    };
    const int32_t entry = width(0), bar = width(2), screen = lzw.Setting(kSetW);
    // The slot screen sets its two columns at x 10 and entry + 20: the
    // second ends as far from the bar as the first starts from the edge.
    EXPECT_EQ(screen - bar - (2 * entry + 20), 10) << "entries " << entry << " wide, the bar " << bar;
    EXPECT_EQ(width(1), entry) << "the second page's entries";
    EXPECT_EQ(width(11), entry) << "the highlight";
}
