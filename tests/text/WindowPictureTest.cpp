// The message window's set-up: its window picture taken from a layer, its
// map shown anew, and its line-break lists taken once however often it is
// set up.
#include "TextFixture.h"
#include "support/CompositorGame.h"
#include "support/TempDir.h"

namespace {

TEST(WindowPicture, ALayerNumberPastThePicturesTakesThatLayersFirstImageAtItsFirstKey)
{
    support::TempDir dir;
    support::CompositorGame().Write(dir.Path());
    LZW archive;
    archive.OpenArchives(dir.Path());
    CDraw compositor;
    compositor.Init(archive);
    SetTextSettings(archive);
    for (ArchiveSetting popup : {kSetP, kSetS, kSetUS}) archive.settings[popup] = 4;  // not the window's picture
    // Six pictures: 6 names layer 0, whose image 1 is picture 0 (64 x 32)
    // and whose key 1 lies at (300, 60).
    archive.textWindowPicture = archive.TableSize('b');
    CTextWin w;
    w.buttonMaps[0].shown = 1;
    w.Initialize(compositor, nullptr, archive, nullptr);
    EXPECT_EQ(w.windowPictureMode, 1);
    EXPECT_EQ(archive.textWindowPicture, 0) << "the layer's own number";
    EXPECT_EQ(w.windowLayer, compositor.Layer(0));
    EXPECT_EQ(w.windowRect, (plat::Rect{300, 60, 364, 92}));
    ASSERT_NE(archive.GetPicture(0), nullptr);
    EXPECT_EQ(archive.GetPicture(0)->x, 300);
    EXPECT_EQ(compositor.Layer(0)->placementCounts[0], 1);
    EXPECT_EQ(w.buttonMaps[0].shown, 0) << "the map is shown anew";

    CTextWin beyond;
    SetTextSettings(archive);
    archive.textWindowPicture = archive.TableSize('b') + archive.TableSize('f');
    beyond.Initialize(compositor, nullptr, archive, nullptr);
    EXPECT_EQ(beyond.windowPictureMode, -1) << "past the layers: no window picture";
}

TEST_F(TextWindowTest, LineBreakListsAreTakenOnceHoweverOftenTheWindowIsSetUp)
{
    const std::string first = w.lineStartList1, second = w.lineStartList2, wait = w.waitCharacterList;
    ASSERT_FALSE(first.empty());
    for (int i = 0; i < 3; ++i) {
        w.initialized = 0;  // a return to the title
        w.Initialize(compositor, nullptr, archive, nullptr);
        w.ParseLineBreakRules(archive.breakListA, archive.breakListB, archive.waitList);
    }
    EXPECT_EQ(w.lineStartList1, first);
    EXPECT_EQ(w.lineStartList2, second);
    EXPECT_EQ(w.waitCharacterList, wait);
}

} // namespace
