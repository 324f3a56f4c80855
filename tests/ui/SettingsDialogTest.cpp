// The settings dialog and its pages on the dialog double: what each page
// shows, what its buttons and trackbars do, what OK and Cancel leave in the
// fields; the colour sample's painting; the key help.
#include <functional>

#include "UiFixture.h"
#include "graphics/render/D3DScene.h"
#include "platform/dialog/fake/FakeDialogHost.h"
#include "ui/CValueDialog.h"
#include "ui/TabDialog.h"
#include "ui/helpkey.h"

namespace {

using plat::DialogModel;
using plat::ScrollCode;
using ui_test::ScreensTest;

// Points the dialog's volume page at the fixture's sound and archive and its output page at the
// scene, and gives the text page two face names to list.
class SettingsDialog : public ScreensTest {
protected:
    void SetUp() override
    {
        ScreensTest::SetUp();
        d.volume.sound = &sound;
        d.volume.archive = &archive;
        d.text.faceList = {"IPAGothic", "IPAMincho"};
        d.output.scene = &scene;
    }
    // Runs the dialog; the test acts on the pages' models.
    int32_t Run(const std::function<void(DialogModel& top, DialogModel* pages[4])>& act)
    {
        // The fake host calls user with the top model while DoModal runs; the four page models are
        // taken from top.Pages() and passed to act. Capturing act by reference holds because this
        // lambda runs only inside this call.
        host.user = [&](DialogModel& top) {
            DialogModel* pages[4];
            for (size_t i = 0; i < 4; ++i) pages[i] = top.Pages()[i].model;
            act(top, pages);
        };
        // The tests read d.result rather than this value.
        return d.DoModal(nullptr);
    }

    plat::FakeDialogHost host;
    TabDialog d;
};

TEST_F(SettingsDialog, OpensOnTheLastTabWithItsPagesInside)
{
    Run([](DialogModel& top, DialogModel* pages[4]) {
        // Control 1022 is the tab strip, one label per page.
        EXPECT_EQ(top.Items(1022), (std::vector<std::string>{"サウンド", "テキスト", "キー設定と表示", "画像出力設定"}));
        ASSERT_EQ(top.Pages().size(), 4u);
        EXPECT_EQ(top.Pages()[1].x, 20);
        EXPECT_EQ(top.Pages()[1].y, 40);
        // Only the selected tab's page is visible; selecting tab 2 swaps which page shows.
        EXPECT_TRUE(pages[0]->Visible());
        EXPECT_FALSE(pages[2]->Visible());
        top.Select(1022, 2);
        EXPECT_TRUE(pages[2]->Visible());
        EXPECT_FALSE(pages[0]->Visible());
        // Button 2 ends the run as Cancel.
        top.Click(2);
    });
    ASSERT_EQ(host.runs.size(), 1u);
    EXPECT_EQ(host.runs[0].id, 158);
    EXPECT_EQ(host.runs[0].caption, "システム設定");
    EXPECT_EQ(d.result, TabDialog::kCancel);
    EXPECT_EQ(d.currentTab, 2) << "kept also after Cancel";
    // A run with no button clicked ends as OK and reopens on tab 2.
    Run([](DialogModel& top, DialogModel* pages[4]) {
        EXPECT_EQ(top.Value(1022), 2);
        EXPECT_TRUE(pages[2]->Visible());
    });
    EXPECT_EQ(d.result, TabDialog::kOk);
}

TEST_F(SettingsDialog, SoundTrackbarsPreviewWhenLetGoAndBothButtonsLeaveVolumes)
{
    d.volume.bgmPosition = 1000;
    d.volume.sePosition = 1000;
    d.volume.bgVoicePosition = 2000;
    sound.bgmVolume = -1000;
    Run([&](DialogModel&, DialogModel* pages[4]) {
        DialogModel& page = *pages[0];
        EXPECT_EQ(page.Value(1009), 1000);
        // Track only moves the thumb; EndTrack applies the position to the music negated, so 3000
        // gives -3000.
        page.Scroll(1009, 3000, ScrollCode::Track);
        EXPECT_EQ(sound.bgmVolume, -1000) << "not while the thumb moves";
        page.Scroll(1009, 3000, ScrollCode::EndTrack);
        EXPECT_EQ(sound.bgmVolume, -3000);
        // Trackbar 1010 drives the effects, 1057 the background voice.
        page.Scroll(1010, 4000, ScrollCode::EndTrack);
        EXPECT_EQ(sound.seVolume, -4000);
        EXPECT_EQ(sound.loopSeVolume, -4000) << "the scene's looping sound follows the effects";
        page.Scroll(1057, 500, ScrollCode::EndTrack);
        EXPECT_EQ(sound.bgVoiceVolume, -500);
    });
    // OK: the trackbars read back as volumes.
    EXPECT_EQ(d.volume.bgmPosition, -3000);
    EXPECT_EQ(d.volume.sePosition, -4000);
    EXPECT_EQ(d.volume.bgVoicePosition, -500);
    // The voice trackbar, never moved, reads back as -1000 too.
    EXPECT_EQ(d.volume.voicePosition, -1000);

    // Positions are reset before the Cancel run, since OK left them negative.
    d.volume.bgmPosition = 1000;
    d.volume.voicePosition = 1000;
    d.volume.sePosition = 1000;
    d.volume.bgVoicePosition = 2000;
    Run([&](DialogModel& top, DialogModel* pages[4]) {
        pages[0]->Scroll(1009, 2500, ScrollCode::EndTrack);
        pages[0]->Scroll(1057, 100, ScrollCode::EndTrack);
        top.Click(2);
    });
    // Cancel: the previewed fields become volumes, all four alike.
    EXPECT_EQ(d.volume.bgmPosition, -2500);
    // Voice and effects were only shown, not moved, yet still become -1000.
    EXPECT_EQ(d.volume.voicePosition, -1000);
    EXPECT_EQ(d.volume.sePosition, -1000);
    EXPECT_EQ(d.volume.bgVoicePosition, -100);
}

TEST_F(SettingsDialog, SoundDefaultsSetEveryControlAndTheMusicAtOnce)
{
    // A position of 4000 and effects off show that the defaults button overrides both.
    d.volume.bgmPosition = 4000;
    d.volume.duckDuringVoice = 1;
    d.volume.seOn = 0;
    Run([&](DialogModel& top, DialogModel* pages[4]) {
        DialogModel& page = *pages[0];
        EXPECT_EQ(page.Value(1014), 0);
        EXPECT_FALSE(page.Shown(1011)) << "the voice trackbar stays hidden";
        // Button 1029 restores defaults: all four trackbars go to 1000, checkbox 1014 is checked,
        // and the music volume changes at once, before any OK.
        page.Click(1029);
        for (int32_t id : {1009, 1010, 1011, 1057}) EXPECT_EQ(page.Value(id), 1000) << id;
        EXPECT_EQ(page.Value(1014), 1);
        EXPECT_EQ(sound.bgmVolume, -1000);
        top.Click(2);
    });
    // After Cancel the defaults stay in the fields.
    EXPECT_EQ(d.volume.duckDuringVoice, Sound::kDuckSwitchDefault);
    EXPECT_EQ(d.volume.seOn, 1);
}

TEST_F(SettingsDialog, TextPageShowsSpeedsFontsAndFollowsThemInItsSample)
{
    d.text.textSpeed = 40;
    d.text.autoModeDelay = 7;
    d.text.fonts = {1, 5, -1};  // 5 and -1 are no faces of the list
    d.text.defaultFaceIndex = 0;
    d.text.textColour = 0x0000FF;
    host.chosenColour = 0x00FF00;
    Run([&](DialogModel& top, DialogModel* pages[4]) {
        DialogModel& page = *pages[1];
        // The speed shows four digits and the auto delay three, each with its unit.
        EXPECT_EQ(page.Text(1039), "0040 ミリ秒");
        EXPECT_EQ(page.Text(1040), "007 ミリ秒/１文字");
        EXPECT_EQ(page.Items(1042), d.text.faceList);
        EXPECT_EQ(page.Value(1027), 1);
        EXPECT_EQ(page.Value(1042), 0) << "a face no longer there shows the default face";
        EXPECT_EQ(page.Value(1024), 0);
        EXPECT_EQ(page.Value(1023), 1);
        // Unlike the sound page, Track already updates the speed label.
        page.Scroll(1009, 1000, ScrollCode::Track);
        EXPECT_EQ(page.Text(1039), "1000 ミリ秒") << "the text follows the thumb";
        // The sample follows each change at once: font from 1043, outline from 1038, colour from
        // 1053 through the host's chooser.
        page.Select(1043, 1);
        EXPECT_EQ(d.text.sample.kanjiFont, 1);
        page.Click(1038);
        EXPECT_EQ(d.text.sample.outline, 0);
        page.Click(1053);
        EXPECT_EQ(d.text.sample.textColour, 0x00FF00u);
        page.Click(1024);
        EXPECT_EQ(page.Value(1023), 0) << "the radio pair is one group";
        // Button 1 is OK.
        top.Click(1);
    });
    EXPECT_EQ(d.text.textSpeed, 1000);
    // Faces 5 and -1, outside the two-name list, do not survive; they read back as the values
    // their controls held.
    EXPECT_EQ(d.text.fonts, (std::array<int32_t, 3>{1, 0, 1}));
    EXPECT_EQ(d.text.outline, 0);
    // skipScope follows the click on radio 1024.
    EXPECT_EQ(d.text.skipScope, 1);
    EXPECT_EQ(d.text.textColour, 0x00FF00u);

    d.text.defaultTextColour = 0x123456;
    d.text.defaultFaceIndex = 1;
    Run([&](DialogModel& top, DialogModel* pages[4]) {
        // Defaults set speed 0 and auto delay 125, every face to defaultFaceIndex, and restore
        // defaultTextColour and the outline.
        pages[1]->Click(1029);
        EXPECT_EQ(pages[1]->Value(1009), 0);
        EXPECT_EQ(pages[1]->Text(1040), "125 ミリ秒/１文字");
        top.Click(1);
    });
    EXPECT_EQ(d.text.fonts, (std::array<int32_t, 3>{1, 1, 1}));
    EXPECT_EQ(d.text.textColour, 0x123456u);
    EXPECT_EQ(d.text.outline, 1);
    EXPECT_EQ(d.text.autoModeDelay, 125);
}

TEST_F(SettingsDialog, KeysPageShowsTheTransparencyInPercentAndTheRoles)
{
    d.draw.transparency = 128;
    d.draw.roles = {3, 0, 2};
    Run([&](DialogModel& top, DialogModel* pages[4]) {
        DialogModel& page = *pages[2];
        // The percentage is the value against 255: 128 shows 50, 255 shows 100.
        EXPECT_EQ(page.Text(1039), "50 ％");
        EXPECT_EQ(page.Value(1067), 1);
        EXPECT_EQ(page.Value(1068), 1);
        page.Scroll(1009, 255, ScrollCode::Track);
        EXPECT_EQ(page.Text(1039), "100 ％");
        // Button 1065 sets the first role to 1 and unchecks 1067.
        page.Click(1065);
        EXPECT_EQ(page.Value(1067), 0);
        page.Click(1014);
        top.Click(1);
    });
    EXPECT_EQ(d.draw.transparency, 255);
    EXPECT_EQ(d.draw.roles, (std::array<int32_t, 3>{1, 0, 2}));
    EXPECT_EQ(d.draw.confirmQuit, 0);
}

TEST_F(SettingsDialog, PictureOutputPageDescribesTheDeviceOrWhyItCannotBeUsed)
{
    // Filter 1 is selected in 1043, among three entries.
    d.output.filterIndex = 1;
    Run([&](DialogModel& top, DialogModel* pages[4]) {
        DialogModel& page = *pages[3];
        const std::string info = page.Text(1039);
        // The device on one line, its maker first, then the filters' heading.
        EXPECT_EQ(info.rfind(scene.vendorText + " : ", 0), 0u) << info;
        // Offset just past the first CRLF; the next check makes its LF the first in the text, so
        // the device takes one line.
        const size_t heading = info.find("\r\n") + 2;
        EXPECT_EQ(info.find("\n"), heading - 1) << info;
        EXPECT_EQ(info.substr(heading).rfind("ハードウェアによるテクスチャフィルタリングサポート\r\n", 0), 0u) << info;
        // The test device filters by points, linearly and anisotropically.
        EXPECT_NE(info.find("バイリニア補間\tYES\r\n"), std::string::npos) << info;
        EXPECT_NE(info.find("ガウスフィルタリング\tNO\r\n"), std::string::npos) << info;
        EXPECT_EQ(page.Items(1043).size(), 3u);
        EXPECT_EQ(page.Value(1043), 1);
        EXPECT_EQ(page.Items(1027), (std::vector<std::string>{"既定値", "強制的に60Hz"})) << "no rate detected";
        page.Select(1043, 2);
        top.Click(1);
    });
    EXPECT_EQ(d.output.filterIndex, 2);

    // Negative values and E_OUTOFMEMORY in filterIndex make the page explain the failure with the
    // matching line.
    const std::pair<int32_t, const char*> failures[] = {
        {-2, "Direct3D9の初期化に失敗しました。\r\n"},
        {-10, "の最新版をダウンロードしてインストールしてください。\r\n"},
        {E_OUTOFMEMORY, "十分なメモリを割り当てることができませんでした。\r\n"}};
    for (const auto& [status, line] : failures) {
        d.output.filterIndex = status;
        // Scaling mode 2 and two known rates check the page's other controls in the failure state.
        d.output.scalingMode = 2;
        d.output.refreshRates = {60, 75};
        Run([&](DialogModel&, DialogModel* pages[4]) {
            DialogModel& page = *pages[3];
            EXPECT_NE(page.Text(1039).find(line), std::string::npos) << status;
            EXPECT_FALSE(page.Enabled(1043));
            EXPECT_FALSE(page.Enabled(1087));
            EXPECT_EQ(page.Value(1082), 1) << "scaling through the renderer falls back to the display's";
            // Known rates follow the default entry, each with Hz.
            EXPECT_EQ(page.Items(1027), (std::vector<std::string>{"既定値", "60Hz", "75Hz"}));
        });
        EXPECT_EQ(d.output.filterIndex, status) << "no filter is read back";
    }
}

// A canvas that records the text drawn: (colour, x, y, text, face) within
// the clip in force.
class RecordingCanvas final : public plat::DialogCanvas {
public:
    // One DrawText call, with the clip in force when it was made.
    struct Text {
        uint32_t colour;
        int32_t x, y;
        std::string text, face;
        plat::Rect clip;
    };
    // A fixed 200 by 30 canvas, so each half is 15 pixels tall.
    int32_t Width() const override { return 200; }
    int32_t Height() const override { return 30; }
    void FillRect(const plat::Rect&, uint32_t colour) override { fills.push_back(colour); }
    void SetClip(const plat::Rect& r) override { clip = r; }
    void DrawText(int32_t x, int32_t y, const std::string& utf8, const plat::CanvasFont& font, uint32_t colour) override
    {
        texts.push_back(Text{colour, x, y, utf8, font.face, clip});
    }
    int32_t TextWidth(const std::string& utf8, const plat::CanvasFont&) override
    {
        // Eight pixels per UTF-8 byte gives widths the test can compute.
        return static_cast<int32_t>(utf8.size()) * 8;
    }
    std::vector<uint32_t> fills;
    std::vector<Text> texts;
    plat::Rect clip;
};

TEST(ColourSample, WhiteAboveTheTextColourBelowWithOutlineAndShadowCopies)
{
    Ccolorsample s;
    FontRecord a, b;
    std::strcpy(a.faceName, "IPAGothic");
    std::strcpy(b.faceName, "IPAMincho");
    s.fontRecords = {a, b};
    s.kanjiFont = 7;  // beyond the records: the default face
    s.hiraganaFont = 1;
    s.defaultFace = 0;
    // The first colour is the text's; the second is the one the shadow copy uses.
    s.SetColors(0x0000FF, 0x00FF00);

    RecordingCanvas plain;
    s.OnPaint(plain);
    ASSERT_EQ(plain.texts.size(), 10u) << "five pieces in each half";
    // One grey fill per half.
    EXPECT_EQ(plain.fills, (std::vector<uint32_t>{Ccolorsample::kGrey, Ccolorsample::kGrey}));
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(plain.texts[i].colour, Ccolorsample::kWhite);
        EXPECT_EQ(plain.texts[i].clip, (plat::Rect{0, 0, 200, 15}));
        EXPECT_EQ(plain.texts[5 + i].colour, 0x0000FFu);
        EXPECT_EQ(plain.texts[5 + i].clip, (plat::Rect{0, 15, 200, 30}));
    }
    EXPECT_EQ(plain.texts[1].text, "ぁあ");
    EXPECT_EQ(plain.texts[1].face, "IPAMincho");
    EXPECT_EQ(plain.texts[3].face, "IPAGothic");
    EXPECT_EQ(plain.texts[1].x, 3 * 8) << "after the bracket's width";
    EXPECT_EQ(plain.texts[1].y, 3);

    s.outline = 1;
    s.shadow = 1;
    RecordingCanvas copies;
    // Draws only the pieces, in white, to a fresh canvas.
    s.DrawSampleText(0xFFFFFF, copies);
    ASSERT_EQ(copies.texts.size(), 5u * 8u) << "shadow, six outline copies, the text";
    EXPECT_EQ(copies.texts[0].colour, 0x00FF00u);
    // The shadow lies one pixel right and down from the text at (0, 3); the text itself is the
    // last of each eight draws.
    EXPECT_EQ(copies.texts[0].x, 1);
    EXPECT_EQ(copies.texts[0].y, 4);
    EXPECT_EQ(copies.texts[7].colour, 0xFFFFFFu);
    EXPECT_EQ(copies.texts[7].y, 3);
}

TEST(KeyHelp, ShowsEveryShortcutWithItsMeaning)
{
    plat::FakeDialogHost host;
    helpkey help;
    // With no user action on this host, the help dialog returns 1.
    EXPECT_EQ(help.DoModal(nullptr), 1);
    ASSERT_EQ(host.runs.size(), 1u);
    const plat::DialogTemplate& t = host.runs[0];
    EXPECT_EQ(t.caption, "ｼｮｰﾄｶｯﾄｷｰのﾍﾙﾌﾟ");
    std::vector<std::string> texts;
    for (const plat::DialogControl& c : t.controls) texts.push_back(c.text);
    // Twelve pairs of key and description, the first being the column headings.
    ASSERT_EQ(texts.size(), 24u);
    // Checks each pair's key and returns the text after it, or an empty string when the key is
    // absent.
    const auto row = [&](const char* key) {
        for (size_t i = 0; i + 1 < texts.size(); i += 2)
            if (texts[i] == key) return texts[i + 1];
        return std::string();
    };
    EXPECT_EQ(row("キー"), "説明");
    EXPECT_EQ(row("Tab"), "システム設定ダイアログ表示");
    EXPECT_EQ(row("Alt+0～9"), "選択肢の決定、１１番から２０番まで");
    EXPECT_EQ(row("Esc"), "終了");

    CValueDialog list;
    list.lines = {"a", "b"};
    // List 1002 shows one item per line.
    host.user = [](DialogModel& m) { EXPECT_EQ(m.Items(1002).size(), 2u); };
    list.DoModal(nullptr);
    EXPECT_EQ(host.runs.back().caption, "ﾀﾞｲｱﾛｸﾞ");
}

} // namespace
