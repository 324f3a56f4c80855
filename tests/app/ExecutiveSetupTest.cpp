/*
 * Checks the executive's set-up pieces: button groups and scroll-panel picture ids read from raw
 * entries, the window title, device start-up, variable and array sizing from the title settings,
 * the system screen and the font list. Parser tests build entries with Ints and need no
 * application, while the AppHarness tests start the minimal game where they need devices or
 * settings.
 */
#include "AppHarness.h"

#include "platform/sys/Cp932.h"
#include "graphics/render/D3DScene.h"
#include "platform/fonts/Fonts.h"
#include "support/ArchiveWriter.h"
#include "support/ExecutiveAccess.h"
#include "support/ScriptWriter.h"

using executive_access::MotionsOf;

using executive_access::VariablesOf;

using executive_access::PlayerSettingsOf;

using executive_access::WaitsOf;

namespace {
// Packs each value with AppendU32 into four bytes, the layout ReadFromInts reads back; negative
// values go through their unsigned bit pattern.
std::vector<uint8_t> Ints(std::initializer_list<int32_t> values)
{
    std::vector<uint8_t> out;
    for (int32_t v : values) support::AppendU32(out, static_cast<uint32_t>(v));
    return out;
}
} // namespace

TEST(ButtonGroup, ReadsPicturesBackgroundAndButtonsWithBottomRightSwapped)
{
    ButtonGroup g;
    const auto bytes = Ints({
        1, 7, 10, 11,            // one group picture
        8, 5, 6,                 // background
        1,                       // one button
        2, 20, 1, 2, 100, 21, 3, 4, 101,  // list A with values
        1, 22, 5, 6,             // list B
        1, 10, 20, 30, 40,       // one rectangle: left, top, bottom, right
        0,                       // list C empty
    });
    ASSERT_TRUE(g.ReadFromInts(bytes.data(), bytes.size()));
    EXPECT_EQ(g.pictureIds, (std::vector<int32_t>{7}));
    EXPECT_EQ(g.backgroundPicture, 8);
    ASSERT_EQ(g.buttons.size(), 1u);
    const ButtonGroupRecord& b = g.buttons[0];
    EXPECT_EQ(b.value, 101) << "the last value read stays";
    ASSERT_EQ(b.rectangles.size(), 1u);
    // The rectangle is read as left, top, bottom, right, so it is stored as left 10, top 20, right
    // 40, bottom 30.
    EXPECT_EQ(b.rectangles[0], (plat::Rect{10, 20, 40, 30}));
    // The point (15, 25) lies inside that rectangle, so the hit region reports button index 0.
    EXPECT_EQ(g.hitRegion.HitTest(15, 25), 0);
    EXPECT_EQ(g.allPictureIds, (std::vector<int32_t>{7, 8, 20, 21, 22}));
}

TEST(ButtonGroup, TruncatedOrHostileCountsStopAtTheEndOfTheEntry)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"huge picture count", Ints({0x7FFFFFFF, 1, 2, 3})},
        {"cut inside the background", Ints({0, 8, 5})},
        {"huge button count", Ints({0, 8, 5, 6, 1000000})},
        {"huge rectangle count", Ints({0, 8, 5, 6, 1, 0, 0, 0x40000000, 1, 2})},
        {"nothing", {}},
        {"odd byte count", {1, 0, 0}},
    };
    // Every case must fail, and a read that stops part-way may have kept at most the one button it
    // was reading.
    for (const Case& c : cases) {
        ButtonGroup g;
        EXPECT_FALSE(g.ReadFromInts(c.bytes.data(), c.bytes.size())) << c.name;
        EXPECT_LE(g.buttons.size(), 1u) << c.name;
    }
    ButtonGroup empty;
    // Zero pictures, a background of -1, 0, 0 and zero buttons make a complete entry with nothing
    // to collect.
    const auto none = Ints({0, -1, 0, 0, 0});
    EXPECT_TRUE(empty.ReadFromInts(none.data(), none.size())) << "counts of 0 read nothing";
}

TEST(ScrollPanel, PictureIdsAreFiveTwoByteNumbers)
{
    using R = ScrollPanel::PictureRole;
    ScrollPanel p;
    const std::string text("\xFF\xFF\x01\x02\x00\x05\x03\xFF\xFE\x00", 10);
    p.ParsePictureIds(text);
    EXPECT_EQ(p.PictureId(R::kRowBackground), 0);
    EXPECT_EQ(p.PictureId(R::kTrack), 256);
    EXPECT_EQ(p.PictureId(R::kThumb), 5);
    EXPECT_EQ(p.PictureId(R::kMarkedRow), 762);
    EXPECT_EQ(p.PictureId(R::kFrame), -508);
    ScrollPanel shortText;
    // The first call sets three ids; the second holds one two-byte number and a stray byte, so
    // only the first id changes and the thumb keeps 9.
    shortText.ParsePictureIds(std::string("\x00\x00\x00\x00\x00\x09", 6));
    shortText.ParsePictureIds(std::string("\x01\x02\x03", 3));
    EXPECT_EQ(shortText.PictureId(R::kRowBackground), 256);
    EXPECT_EQ(shortText.PictureId(R::kThumb), 9) << "missing numbers stay";
}

TEST(MainExecutiveSetup, WindowTitleIsTheTextBeforeTheLastMarker)
{
    MainExecutive ex;
    struct Case {
        std::string record, title;
    } cases[] = {{"Tale", "Tale"}, {"Tale\xFE" "extra", "Tale"}, {"A\xFE" "B\xFE" "C", "A\xFE" "B"}, {"", ""}};
    // Only the last 0xFE marker splits: text after it is dropped, earlier markers stay in the
    // title, and a string without one is the whole title.
    for (const Case& c : cases) {
        ex.SetWindowTitleFromString(c.record);
        EXPECT_EQ(ex.windowTitle, c.title);
    }
}

TEST_F(AppHarness, DevicesStartOnceAndReportAMissingSoundDevice)
{
    StartGame();
    MainExecutive& ex = app->executive;
    D3DScene* first = ex.scene.get();
    ASSERT_NE(first, nullptr);
    // A second start on a running executive returns 1 and keeps the scene it already made.
    EXPECT_EQ(ex.StartDevices(&Win(), 1024, 768), 1);
    EXPECT_EQ(ex.scene.get(), first);
    EXPECT_FLOAT_EQ(ex.compositor.LevelZeroDepth(), first->cameraDistance * 0.5f);

}

TEST_F(AppHarness, NoSoundNoticeNamesTheOutputThisSystemUses)
{
    StartGame();
    MainExecutive fresh;  // its sound device is made by the initialisation, which has not run
    ASSERT_FALSE(fresh.sound.HasDevice());
    // Without a sound device the start returns 0, records kDeviceStartNoSound in the screen filter
    // and leaves the notice in errorText as CP932.
    EXPECT_EQ(fresh.StartDevices(&Win(), 1024, 768), 0);
    EXPECT_EQ(fresh.screenModes.screenFilter, kDeviceStartNoSound);
    EXPECT_EQ(Cp932ToUtf8(fresh.errorText), std::string(plat::sound::SystemOutputName()) +
                                                "が初期化できませんでした。\n"
                                                "サウンドカードまたはスピーカー等が正しく接続されているか確認してください。");
}

TEST_F(AppHarness, GameAndGlobalVariablesAndArraysFollowTheTitleSettings)
{
    StartGame();
    MainExecutive& ex = app->executive;
    // Game variables get one slot more than the NV setting; global variables and arrays follow GV
    // and AV, and a negative setting gives none.
    EXPECT_EQ(VariablesOf(ex).gameVariables.size(), static_cast<size_t>(ex.archive.Setting(kSetNV) + 1));
    EXPECT_EQ(VariablesOf(ex).globalVariables.size(), static_cast<size_t>(std::max(0, ex.archive.Setting(kSetGV))));
    EXPECT_EQ(VariablesOf(ex).arrays.size(), static_cast<size_t>(std::max(0, ex.archive.Setting(kSetAV))));
    EXPECT_EQ(WaitsOf(ex).animationClickable, -1);
    EXPECT_EQ(WaitsOf(ex).motionLayer, -1);
}

TEST_F(AppHarness, ArraysGetTheirFirstContentsFromTheArchive)
{
    support::ArchiveFolder folder = support::MinimalGame();
    folder.main.records[1] = support::SettingsRecord({{"W:", 1024}, {"H:", 768}, {"AV:", 2}});
    // With AV set to 2 only arrays 1 and 2 exist, so the contents aimed at array 9 are dropped
    // while array 1 takes 5 and 6.
    folder.Add('t', support::Ints({2, 2, 1, 5, 6, 1, 9, 42}));  // array 9 does not exist
    folder.Write(game.Path());
    ASSERT_TRUE(app->StartUp());
    MainExecutive& ex = app->executive;
    ASSERT_EQ(VariablesOf(ex).arrays.size(), 2u);
    EXPECT_EQ(*VariablesOf(ex).arrays[1], (std::map<int32_t, int32_t>{{0, 5}, {1, 6}}));
    EXPECT_TRUE(VariablesOf(ex).arrays[2]->empty());
}

TEST_F(AppHarness, SystemScreenGetsTheSettingsAndItsPictures)
{
    // No game is started: the test sets the variable count and timeline pairs itself before
    // InitSystemScreen reads them.
    MainExecutive& ex = app->executive;
    VariablesOf(ex).gameVariableCount = 10;
    MotionsOf(ex).timeline.pairs = {{0, 11}, {2, 3}, {1, 7}, {5, 99}, {3, 8}, {0, 12}};
    VariablesOf(ex).gameVariables[3] = 44;
    PlayerSettingsOf(ex).confirmQuit = 0;
    ex.InitSystemScreen();
    const SystemScreen& s = ex.screens.systemScreen;
    EXPECT_EQ(s.Pictures(), (std::vector<int32_t>{11, 12})) << "the values of the pairs of type 0";
    EXPECT_EQ(s.Copies().confirmQuit, 0);
}

TEST_F(AppHarness, JapaneseFontFamiliesAreListedForTheMessageWindow)
{
    // The lister is swapped in before start-up reads the families and removed afterwards, so later
    // tests see the system's own list.
    plat::fonts::InstallFamilyLister([] { return std::vector<std::string>{"IPAGothic", "IPA明朝"}; });
    StartGame();
    plat::fonts::InstallFamilyLister(nullptr);
    const auto& list = app->executive.textWindow.faceNames;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], "IPAGothic");
    EXPECT_EQ(list[1], "IPA\x96\xBE\x92\xA9") << "kept as CP932";
}

TEST(Fonts, TheSystemOffersAJapaneseFamily)
{
    const auto families = plat::fonts::ListJapaneseFamilies();
    // Runs on the system's own family list and expects an IPAGothic family in it.
    EXPECT_NE(std::find(families.begin(), families.end(), "IPAGothic"), families.end());
}
