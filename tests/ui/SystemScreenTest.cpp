// The settings screen: slider maths, the layout it builds, what it shows of
// the settings, and the mouse on both pages.
#include <set>

#include "UiFixture.h"
#include "archive/CPicture.h"
#include "ui/SystemScreen.h"

namespace {

using ui_test::ScreensTest;

// A picture of a size, for widgets built without a device.
std::unique_ptr<CPicture> Sized(int32_t w, int32_t h)
{
    auto p = std::make_unique<CPicture>();
    p->width = w;
    p->height = h;
    return p;
}

struct SliderCase {
    int32_t direction, range, margin, set;
    int32_t offset, value;  // after SetValue; value is what GetValue reads back
};

TEST(ScreenSlider, ValueAndKnobOffsetFollowEachOtherAndClampAtTheRange)
{
    // Tracks whose scale is 200 pixels: 238 wide with margins of 19, 236
    // with 18; the knob 20 wide, so the last offset is 199 or 198.
    const SliderCase cases[] = {
        {1, 100, 19, 50, 119, 50},     {1, 100, 19, 100, 199, 100}, {1, 100, 19, 150, 199, 100},
        {1, 100, 19, 0, 19, 0},        {1, 100, 19, -5, 19, 0},     {1, 100, 19, 1, 21, 1},
        {0, 5000, 18, 2500, 100, 2500}, {0, 5000, 18, 5000, 18, 5000}, {0, 5000, 18, 9000, 18, 5000},
        {0, 5000, 18, 0, 198, 0},      {0, 5000, 18, -1, 198, 0},
    };
    CDraw noDevice;
    for (const SliderCase& c : cases) {
        const auto track = Sized(200 + 2 * c.margin, 30), knob = Sized(20, 30);
        ScreenSlider s;
        s.Create(noDevice, track.get(), knob.get(), c.range, c.set, c.direction, c.margin, c.margin);
        EXPECT_EQ(s.KnobOffset(), c.offset) << c.direction << " set " << c.set;
        EXPECT_EQ(s.GetValue(), c.value) << c.direction << " set " << c.set;
    }
}

TEST(ScreenSlider, DragStopsAtTheEndsAndFollowsAgainPastTheLastAnchor)
{
    CDraw noDevice;
    const auto track = Sized(238, 30), knob = Sized(20, 30);
    ScreenSlider s;
    s.Create(noDevice, track.get(), knob.get(), 100, 0, 1, 19, 19);
    s.SetPosition(140, 304);
    s.Drag(400);
    EXPECT_EQ(s.KnobOffset(), 19) << "no drag without a press";
    s.StartDrag(200);
    s.Drag(300);
    EXPECT_EQ(s.KnobOffset(), 119);
    s.Drag(500);
    EXPECT_EQ(s.KnobOffset(), 199) << "the right stop";
    EXPECT_EQ(s.GetValue(), 100);
    s.Drag(340);
    EXPECT_EQ(s.KnobOffset(), 199) << "still right of the last anchor (300)";
    s.Drag(299);
    EXPECT_EQ(s.KnobOffset(), 198);
    EXPECT_EQ(s.GetValue(), 90) << "one pixel short of the stop reads a knob's width below the range";
    s.Drag(-500);
    EXPECT_EQ(s.KnobOffset(), 19);
    EXPECT_EQ(s.GetValue(), 0);
    EXPECT_TRUE(s.Moved());
    s.SetValue(30);
    EXPECT_FALSE(s.Moved()) << "a value set from the settings is not a move";
}

class SettingsScreen : public ScreensTest {
protected:
    void SetUp() override
    {
        ScreensTest::SetUp();
        text.windowAlpha = 0;
        text.characterDelay = 40;
        text.autoModeDelay = 100;
        text.outlineFlag = 1;
        text.backgroundFlag = 0;
        copies.autoMode = 0;
        sound.seVolume = -1000;
        sound.bgmVolume = -2500;
        screen.Attach(&archive, &compositor, &sound, &text, &scene, 0);
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < 13; ++i) ids.push_back(i);
        screen.SetPictures(ids);
        screen.SetCopies(copies);
        screen.Build();
        screen.Draw();  // the widgets' rectangles come with their first placement
    }
    // A click: press and release at one point.
    int Click(int32_t x, int32_t y)
    {
        screen.OnMouseMove(x, y);
        screen.OnLButtonDown(x, y);
        const int r = screen.OnLButtonUp();
        screen.Draw();
        return r;
    }
    void TurnToPage(int32_t page)
    {
        if (screen.Page() != page) Click(page == 1 ? 900 : 50, 80);
        ASSERT_EQ(screen.Page(), page);
    }
    // Drags a slider's knob by dx and lets go.
    int Drag(const ScreenSlider* s, int32_t dx)
    {
        const plat::Rect k = s->KnobRect();
        screen.OnLButtonDown(k.left + 5, k.top + 5);
        screen.OnMouseMove(k.left + 5 + dx, k.top + 5);
        const int r = screen.OnLButtonUp();
        screen.Draw();
        return r;
    }
    // The objects drawn in a frame of the settings screen.
    size_t DrawnNow()
    {
        screen.Draw();
        Device().ClearLog();
        scene.RenderSystemScreenDirect();
        return Device().draws.size();
    }

    SystemScreen::SettingCopies copies;
    SystemScreen screen;
};

TEST_F(SettingsScreen, BuildFilesEveryLookAndEachPageDrawsOnlyItsOwn)
{
    // Two backgrounds; 9 sliders of two quads; 14 switches and the close
    // button of two looks; 5 groups of two; the tabs' highlights alone.
    EXPECT_EQ(scene.SystemScreenObjects().size(), 2u + 18u + 28u + 2u + 10u + 2u);
    for (int32_t id = 1; id < 13; ++id) EXPECT_EQ(archive.GetPicture(id), nullptr) << "released after the build: " << id;

    // Page 0: background, three sliders, five switches, 16 radio buttons,
    // the close button; page 1: background, six sliders, nine switches, the
    // close button. Highlights only under the pointer.
    EXPECT_EQ(DrawnNow(), 1u + 6u + 5u + 16u + 1u);
    TurnToPage(1);
    EXPECT_EQ(DrawnNow(), 1u + 12u + 9u + 1u);
    screen.OnMouseMove(10, 10);
    EXPECT_EQ(DrawnNow(), 1u + 12u + 9u + 1u + 1u) << "the tab's highlight under the pointer";

    screen.ReleaseWidgets();
    EXPECT_TRUE(scene.SystemScreenObjects().empty());
}

TEST_F(SettingsScreen, WidgetsShowTheSettings)
{
    text.windowAlpha = 255;
    text.characterDelay = 1000;
    text.autoModeDelay = 125;
    text.backgroundFlag = 1;
    copies.autoMode = 1;
    copies.noEffects = 1;
    copies.fullscreen = 1;
    copies.ctrlKeyAction = 3;
    copies.shiftKeyAction = 0;
    copies.spaceKeyAction = 2;
    copies.skipUnreadAllowed = 1;
    copies.voiceEnabled = 0;
    copies.voiceStopsOnAdvance = 1;
    sound.duckSwitch = 1;
    sound.seVolume = -2500;
    sound.bgmVolume = -1250;
    screen.SetCharacterVoice(2, 1, 0);
    screen.SetCopies(copies);
    screen.SyncFromSettings();

    EXPECT_EQ(screen.SliderValue(SystemScreen::kTransparency), 255);
    EXPECT_EQ(screen.SliderValue(SystemScreen::kTextSpeed), 100) << "the scale ends at 100";
    EXPECT_EQ(screen.SliderValue(SystemScreen::kAutoModeDelay), 125);
    const int32_t toggles[] = {0, 1, 1, 1, 1};  // effects off, skip effects, box, outline, auto mode
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(screen.PageToggleOn(i), toggles[i]) << i;
    EXPECT_EQ(screen.GroupSelection(SystemScreen::kDisplayGroup), 1);
    EXPECT_EQ(screen.GroupSelection(SystemScreen::kCtrlGroup), 3);
    EXPECT_EQ(screen.GroupSelection(SystemScreen::kShiftGroup), 0);
    EXPECT_EQ(screen.GroupSelection(SystemScreen::kSpaceGroup), 2);
    EXPECT_EQ(screen.GroupSelection(SystemScreen::kSkipScopeGroup), 1);
    const int32_t sounds[] = {0, 1, 1, 1, 1};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(screen.SoundToggleOn(static_cast<SystemScreen::SoundToggle>(i)), sounds[i]) << i;
    // Effects at -2500 and music at -1250 on a scale of 5000 falling to the
    // right; character 2's voice at 0 attenuation.
    EXPECT_EQ(screen.SoundSlider(0)->KnobOffset(), 100);
    EXPECT_EQ(screen.SoundSlider(1)->KnobOffset(), 50);
    EXPECT_EQ(screen.VoiceSlider(1)->KnobOffset(), 18);
}

TEST_F(SettingsScreen, SwitchesFlipOnReleaseOnlyAfterAPressOnThem)
{
    // Switch 3 (the outline) at (375, 630).
    EXPECT_EQ(screen.PageToggleOn(3), 1);
    EXPECT_EQ(Click(375 + 5, 630 + 5), 0);
    EXPECT_EQ(screen.PageToggleOn(3), 0);
    screen.OnLButtonDown(375 + 5, 630 + 5);
    screen.OnMouseMove(600, 600);
    screen.OnLButtonUp();
    EXPECT_EQ(screen.PageToggleOn(3), 1) << "a release elsewhere still flips the pressed switch";
    Click(600, 600);
    EXPECT_EQ(screen.PageToggleOn(3), 1) << "no press on it, no flip";

    // A tab press leaves nothing pressed for the release on the new page.
    screen.OnLButtonDown(375 + 5, 630 + 5);
    screen.OnLButtonUp();
    EXPECT_EQ(screen.PageToggleOn(3), 0);
    TurnToPage(1);
    TurnToPage(0);
    EXPECT_EQ(screen.PageToggleOn(3), 0) << "turning the pages flips nothing";
}

TEST_F(SettingsScreen, RadioGroupsChooseTheButtonUnderThePointerAtRelease)
{
    // Ctrl row: buttons at x 334, 416, 502, 625, y 387.
    Click(502 + 3, 387 + 3);
    EXPECT_EQ(screen.GroupSelection(SystemScreen::kCtrlGroup), 2);
    EXPECT_EQ(screen.GroupSelection(SystemScreen::kShiftGroup), 1) << "other groups keep theirs";
    Click(700, 387 + 3);
    EXPECT_EQ(screen.GroupSelection(SystemScreen::kCtrlGroup), 2) << "beside the buttons nothing changes";
    // Pressed on one button, released after moving to another of the group.
    screen.OnLButtonDown(334 + 3, 387 + 3);
    screen.OnMouseMove(625 + 3, 387 + 3);
    screen.OnLButtonUp();
    EXPECT_EQ(screen.GroupSelection(SystemScreen::kCtrlGroup), 3);
}

TEST_F(SettingsScreen, PagesTurnByTheirTabsAndTheCloseButtonClosesOnRelease)
{
    EXPECT_EQ(Click(900, 80), 0);
    EXPECT_EQ(screen.Page(), 1);
    Click(900, 80);
    EXPECT_EQ(screen.Page(), 1) << "the shown page's tab is a press on its widgets";
    Click(50, 80);
    EXPECT_EQ(screen.Page(), 0);
    EXPECT_EQ(Click(915 + 10, 700 + 10), 1);
    screen.OnLButtonDown(915 + 10, 700 + 10);
    screen.OnMouseMove(10, 10);
    EXPECT_EQ(screen.OnLButtonUp(), 0) << "moved off the button before the release";
}

TEST_F(SettingsScreen, PageZeroSlidersReportAMoveOnlyWhenDragged)
{
    EXPECT_FALSE(screen.SliderMoved(SystemScreen::kTextSpeed));
    Drag(screen.PageSliderAt(SystemScreen::kTextSpeed), 20);
    EXPECT_TRUE(screen.SliderMoved(SystemScreen::kTextSpeed));
    EXPECT_EQ(screen.SliderValue(SystemScreen::kTextSpeed), 50) << "40 and ten steps of two pixels";
    screen.SyncFromSettings();
    EXPECT_FALSE(screen.SliderMoved(SystemScreen::kTextSpeed)) << "every opening starts unmoved";
}

TEST_F(SettingsScreen, VoiceSlidersAndSwitchesActOnTheCharacters)
{
    TurnToPage(1);
    // Voice slider 0 (character 1) from 4000 (volume 1000) to the left stop.
    Drag(screen.VoiceSlider(0), -300);
    EXPECT_EQ(screen.CharacterVoiceVolume(1), 0);
    EXPECT_EQ(sound.voiceVolume, 0);
    Drag(screen.VoiceSlider(0), 82);  // to the middle of the scale
    EXPECT_EQ(screen.CharacterVoiceVolume(1), 2500);
    EXPECT_EQ(sound.voiceVolume, -2500);

    // The fourth switch (character 4) carries characters 5 to 18.
    screen.SetCharacterVoice(7, 1, 1000);
    Click(705 + 3, 558 + 3);
    for (int32_t c = 0; c < SystemScreen::kCharacters; ++c) {
        const int32_t want = (c >= 4 && c <= 18 && c != 7) ? 1 : 0;
        EXPECT_EQ(screen.CharacterVoiceOff(c), want) << c;
    }
    Click(705 + 3, 241 + 3);
    EXPECT_EQ(screen.CharacterVoiceOff(1), 1);
    EXPECT_EQ(screen.CharacterVoiceOff(2), 0);
    EXPECT_EQ(screen.CharacterVoiceVolume(25), SystemScreen::kDefaultCharacterVolume) << "outside the table";
    EXPECT_EQ(screen.CharacterVoiceOff(-1), 0);
}

TEST_F(SettingsScreen, SoundSlidersAndSwitchesActAtOnce)
{
    TurnToPage(1);
    sound.loopSeOn = 0;
    // Sound slider 0: the effects from -1000 to -2500; that release touches
    // no switch.
    screen.OnLButtonDown(352 + 3, 164 + 3);  // the voice switch pressed first
    screen.OnLButtonUp();
    EXPECT_EQ(sound.voiceSwitch, 0);
    screen.OnLButtonDown(screen.SoundSlider(0)->KnobRect().left + 5, 303 + 5);
    screen.OnMouseMove(screen.SoundSlider(0)->KnobRect().left + 5 + 61, 303 + 5);  // to the middle
    EXPECT_EQ(screen.OnLButtonUp(), 0);
    EXPECT_EQ(sound.seVolume, -2500);
    EXPECT_EQ(sound.voiceSwitch, 0) << "the voice switch is not flipped back in the slider's release";
    screen.Draw();
    Drag(screen.SoundSlider(1), -100);
    EXPECT_EQ(sound.bgmVolume, 0);

    struct Case {
        int32_t y, x;
        int32_t* field;
    } cases[] = {{240, 352, &sound.seSwitch}, {477, 381, &sound.voiceSkipAtPageTurn}, {556, 381, &sound.duckSwitch}};
    for (const Case& c : cases) {
        const int32_t before = *c.field;
        Click(c.x + 3, c.y + 3);
        EXPECT_EQ(*c.field, before ? 0 : 1) << c.y;
    }
}

} // namespace
