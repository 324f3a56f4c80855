// The settings dialog as the player opens it: by the Tab key or the menu,
// not over the settings screen; Cancel takes back what the sound page
// played with, OK applies the pages.
#include "AppHarness.h"
#include "support/ExecutiveAccess.h"

using executive_access::PlayerSettingsOf;

using namespace plat;

namespace {

class SettingsDialogRun : public AppHarness {
protected:
    void SetUp() override
    {
        AppHarness::SetUp();
        StartGame();
    }
    MainExecutive& Ex() { return app->executive; }
    void PressTab() { app->DispatchWindowMessage(&Win(), WM_KEYUP, VK_TAB, 0); }
};

// Tab and menu command 0x802D each open a dialog, the first with id 158. With the engine in
// kModeSystemScreen Tab opens none, and command 0x802F opens dialog 166.
TEST_F(SettingsDialogRun, TabAndTheMenuOpenItButNotOverTheSettingsScreen)
{
    PressTab();
    ASSERT_EQ(dialogs.runs.size(), 1u);
    EXPECT_EQ(dialogs.runs[0].id, 158);
    app->DispatchWindowMessage(&Win(), WM_COMMAND, 0x802D, 0);
    EXPECT_EQ(dialogs.runs.size(), 2u);
    Ex().engineMode = kModeSystemScreen;
    PressTab();
    EXPECT_EQ(dialogs.runs.size(), 2u);
    Ex().engineMode = kModePlay;
    app->DispatchWindowMessage(&Win(), WM_COMMAND, 0x802F, 0);
    ASSERT_EQ(dialogs.runs.size(), 3u);
    EXPECT_EQ(dialogs.runs[2].id, 166) << "the key help";
}

TEST_F(SettingsDialogRun, CancelPutsBackTheVolumesThePagePlayedWith)
{
    Sound& s = Ex().sound;
    s.bgmVolume = -1000;
    s.seVolume = -1500;
    s.loopSeVolume = -1500;
    s.bgVoiceVolume = -2000;
    // The user callback plays the player. On the first page it ends drags of controls 1009 and
    // 1057, then clicks button 2, the Cancel of the test's name. The four volumes must come back
    // as set above.
    dialogs.user = [](DialogModel& top) {
        DialogModel& sound = *top.Pages()[0].model;
        sound.Scroll(1009, 4000, ScrollCode::EndTrack);
        sound.Scroll(1057, 3000, ScrollCode::EndTrack);
        top.Click(2);
    };
    PressTab();
    EXPECT_EQ(s.bgmVolume, -1000);
    EXPECT_EQ(s.seVolume, -1500);
    EXPECT_EQ(s.loopSeVolume, -1500);
    EXPECT_EQ(s.bgVoiceVolume, -2000) << "the background voice too";
}

TEST_F(SettingsDialogRun, OkAppliesThePagesAndKeyRolesAloneLeaveTheFonts)
{
    CTextWin& t = Ex().textWindow;
    t.characterDelay = 40;
    // Page 1's control 1009 is dragged to 0 and the Shift role and no picture effects are chosen,
    // then button 1, the OK, applies every page.
    dialogs.user = [](DialogModel& top) {
        top.Pages()[1].model->Scroll(1009, 0, ScrollCode::EndTrack);
        top.Pages()[2].model->Click(1069);  // Shift: skip all
        top.Pages()[3].model->Click(1013);  // no picture effects
        top.Click(1);
    };
    // The fonts value and a cached glyph are taken before the run, so that choosing key roles can
    // be seen to leave both as they were.
    const int32_t fontsBefore = PlayerSettingsOf(Ex()).pageSettingA;
    t.mainGlyphCache.Insert(0x41, 0x82);
    PressTab();
    EXPECT_EQ(t.characterDelay, 0);
    EXPECT_EQ(t.instantText, 1) << "a speed of 0 shows text at once";
    EXPECT_EQ(PlayerSettingsOf(Ex()).shiftKeyAction, 1);
    EXPECT_EQ(PlayerSettingsOf(Ex()).noEffects, 1);
    EXPECT_EQ(PlayerSettingsOf(Ex()).pageSettingA, fontsBefore);
    EXPECT_NE(t.mainGlyphCache.Find(0x41, 0x82), nullptr) << "the glyphs stay";
}

} // namespace
