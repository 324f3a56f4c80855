/*
 * Builds the path tests' game: an archive folder plus an Ogg song beside it. Story writes script 0
 * as a fixed run of stops, each page a text then a click wait, each choice its opening, items and
 * wait; kPageTexts holds the page texts by Stop, an empty text marking a choice. AddPictures,
 * AddLayers and AddWindowAndButtons fill the picture, layer, click-map and menu-script tables,
 * whose ids follow the order of their Add calls and are mirrored by the constants below. Write
 * adds the records, calls those three, adds sounds and script 0, then writes the folder and the
 * song.
 */
#include "support/PathGame.h"

#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <vector>

#include "platform/sys/Cp932.h"
#include "support/AudioFixtures.h"
#include "support/ClickMapWriter.h"
#include "support/PictureWriter.h"
#include "support/ScreensGame.h"
#include "support/ScriptWriter.h"

namespace path_game {

namespace {

using support::A;
using support::N;
using support::Op;
using support::ScriptWriter;

// Texts go into scripts and records as code page 932 bytes; PageText hands back the unconverted
// UTF-8 from the table below.
std::string Sjis(const char* utf8) { return Utf8ToCp932(utf8); }

// One entry per Stop in the enum's order, so the array must keep kStopCount entries; an empty
// entry is what IsChoice reports as a choice. The page after answer 2 of the text choice writes
// its own text in Story, so PageText(kAfterText) gives only the answer-1 page's text.
const char* const kPageTexts[kStopCount] = {
    "タイトルのページ",   "一ページ目のことば", "二ページ目のことば", "三ページ目、選択肢の前",
    "",                   "上を選んだページ",   "四ページ目のことば", "",
    "五ページ目のことば", "",                   "六ページ目のことば", "",
    "七ページ目のことば", "",                   "飛んだ先のページ",   "",
    "八ページ目のことば", "",                   "九ページ目のことば", "",
    "最後のページ",
};

// Pictures after the settings screen's and the panel's (0 to 24).
enum : int32_t {
    // Ids follow the add order in AddPictures: 25 is the first picture after AddScreenPictures and
    // each later Add takes the next id, so reordering those calls shifts every constant here.
    kSky = 25,          // the background, 1024 x 768
    kPanel,             // the message window, 1000 x 200
    kWaitIcon,          // 24 x 24
    kPopupFrame,        // 400 x 200
    kStripNormal,       // 300 x 40
    kStripHighlight,    // 300 x 40
    kPageButton,        // a selection page's button, 200 x 60
    kPageButtonHover,
    kFigure,            // a second layer over the sky, 200 x 300
    // Button b's normal picture is kFirstWindowButton + 2b (34 + 2b) and its pointer picture the
    // next id; e.g. button 2 gets 38 and 39, and kSlotEntry lands at 34 + 18 = 52.
    kFirstWindowButton  // then two a button: normal, under the pointer
};

// The slot screens' entry frame and their small parts (bar, thumb, marks).
constexpr int32_t kSlotEntry = kFirstWindowButton + 2 * kButtonCount, kSlotPart = kSlotEntry + 1;

// Window buttons are 76 x 30 pictures placed 84 apart on a row at y 730.
constexpr int32_t kButtonTop = 730, kButtonWidth = 76, kButtonPitch = 84;
// With nine buttons the first left edge is 1000 - 9 x 84 = 244 and the last button spans 916 to
// 992.
constexpr int32_t kFirstButtonLeft = 1000 - kButtonCount * kButtonPitch;

// Layers: 0 the sky, 1 the figure, 2 the message window's panel, 3 and 4
// the selection page's two buttons, then one a window button.
constexpr int32_t kPanelLayer = 2, kPageButtonLayer = 3, kFirstButtonLayer = 5;

// A menu script keeps the message window's text state while it runs.
ScriptWriter MenuScript(const std::function<void(ScriptWriter&)>& body)
{
    // ReturnFromMenuScript must stay last; the scripts built without this wrapper in
    // AddWindowAndButtons end with it too.
    ScriptWriter w;
    w.Command(Opcode::SuspendFontSize);
    body(w);
    w.Command(Opcode::ResumeFontSize);
    w.Command(Opcode::ReturnFromMenuScript);
    return w;
}

void Page(ScriptWriter& w, Stop s)
{
    // The text and the click wait after it together make one page stop.
    w.Text(Sjis(kPageTexts[s]));
    w.Command(Opcode::WaitClick);
}

// The story, script 0. Returns to the title when it ends.
ScriptWriter Story()
{
    ScriptWriter w;
    w.Command(Opcode::ShowTextWindow, {N(0)});
    Page(w, kTitle);
    w.Command(Opcode::PlayBgm, {N(0)});
    // The sky and the figure go up before BaseLayerTransition, and the voice starts just before
    // page 1, the spoken page.
    w.Layer({N(0), N(1), N(0), N(1), N(0), N(9999), N(0)});  // the sky
    w.Layer({N(1), N(1), N(0), N(1), N(0), N(9999), N(0)});  // the figure
    w.Command(Opcode::BaseLayerTransition, {N(3)});
    w.Command(Opcode::PlayVoice, {N(0), N(1)});
    Page(w, kPage1);
    Page(w, kPage2);
    Page(w, kPage3);

    // The text choice stores 1 or 2 in kFirstAnswer; each IfCompare's last number pairs it with
    // the EndBlock of the same number, so only the answer's own block runs and both paths meet
    // again at page 4.
    w.Command(Opcode::OpenChoiceKind1);
    w.Command(Opcode::SetChoiceParam, {N(1)}).Text(Sjis("１．上へ"));
    w.Command(Opcode::SetChoiceParam, {N(2)}).Text(Sjis("２．下へ"));
    w.Command(Opcode::WaitChoiceToVariable, {A(kFirstAnswer), N(-1)});
    w.Command(Opcode::IfCompare, {A(kFirstAnswer), Op('='), N(1), N(1)});
    Page(w, kAfterText);
    w.Command(Opcode::EndBlock, {N(1)});
    w.Command(Opcode::IfCompare, {A(kFirstAnswer), Op('='), N(2), N(2)});
    w.Text(Sjis("下を選んだページ"));
    w.Command(Opcode::WaitClick);
    w.Command(Opcode::EndBlock, {N(2)});
    Page(w, kPage4);

    w.Command(Opcode::OpenPopupKind3, {N(9999), N(9999), N(9999)});
    w.Command(Opcode::SetPopupKind3Param, {N(1)}).Text(Sjis("赤"));
    w.Command(Opcode::SetPopupKind3Param, {N(2)}).Text(Sjis("青"));
    w.Command(Opcode::WaitPopupKind3ToVariable, {A(kPopupAnswer), N(-1)});
    Page(w, kPage5);

    w.Command(Opcode::OpenPopupKind3, {N(9999), N(9999), N(9999)});
    w.Command(Opcode::SetPopupKind3Param, {N(1)}).Text(Sjis("朝"));
    w.Command(Opcode::SetPopupKind3Param, {N(2)}).Text(Sjis("夜"));
    // Unlike the popup before it, this one waits without a result variable, and the strip after it
    // answers into kStripAnswer.
    w.Command(Opcode::WaitPopupKind3, {N(-1)});
    Page(w, kPage6);

    w.Command(Opcode::OpenPopupKind4, {N(9999), N(9999), N(9999)});
    w.Command(Opcode::SetPopupKind4Param, {N(1)}).Text(Sjis("ひとつめ"));
    w.Command(Opcode::SetPopupKind4Param, {N(2)}).Text(Sjis("ふたつめ"));
    w.Command(Opcode::WaitPopupKind4ToVariable, {A(kStripAnswer), N(-1)});
    Page(w, kPage7);

    // The jump choice: either item goes on at the page after the choice,
    // the second through a line that marks it.
    w.Command(Opcode::OpenChoiceKind2);
    // The record count is taken before the first item, so the targets count the records written
    // from here: the fifth after is the LetVariable line and the sixth the page, as marked below.
    // Adding a record in between moves both landings. Either item reaches the page, and only the
    // second passes the line setting kJumpAnswer to 2.
    const int32_t choiceLine = static_cast<int32_t>(w.RecordCount());
    const int32_t firstTarget = choiceLine + 6, secondTarget = choiceLine + 5;
    w.Command(Opcode::SetChoiceParamB, {N(firstTarget)}).Text(Sjis("１．そのまま"));
    w.Command(Opcode::SetChoiceParamB, {N(secondTarget)}).Text(Sjis("２．寄り道"));
    w.Command(Opcode::WaitChoice, {N(-1)});
    w.Command(Opcode::LetVariable, {A(kJumpAnswer), N(2)});  // secondTarget
    Page(w, kAfterJump);                                      // firstTarget

    // This selection page answers into kPageAnswer given as A(...); the marked form below passes
    // the same variable's number as a plain N(...).
    w.Command(Opcode::OpenSelectionWindow, {N(0), A(kPageAnswer), N(9999)});
    Page(w, kPage8);
    // Marks the second button, the only one that answers on the marked page that follows.
    w.Command(Opcode::MarkSelectionItem, {N(0), N(2)});
    w.Command(Opcode::OpenSelectionWindowValue, {N(0), N(kPageAnswer), N(9999)});
    Page(w, kPage9);

    w.Command(Opcode::OpenPopupKind3, {N(9999), N(9999), N(9999)});
    w.Command(Opcode::SetPopupKind3Param, {N(1)}).Text(Sjis("はい"));
    w.Command(Opcode::SetPopupKind3Param, {N(2)}).Text(Sjis("いいえ"));
    // This popup's only operand is kPlainPopupAnswer.
    w.Command(Opcode::WaitPopupKind3VariableOnly, {A(kPlainPopupAnswer)});
    Page(w, kLastPage);
    // A play that reaches the last page goes back to the title here.
    w.Command(Opcode::ReturnToTitle);
    return w;
}

// Each Add must keep the place its enum constant names. Window buttons come in pairs, normal then
// pointer, their blue rising 15 a button: 60 for the first, 180 for the ninth.
void AddPictures(support::ArchiveFolder& game)
{
    support::AddScreenPictures(game);
    game.Add('b', support::SolidPicture(1024, 768, {90, 60, 30}));
    game.Add('b', support::SolidPicture(1000, 200, {40, 30, 20}));
    game.Add('b', support::SolidPicture(24, 24, {250, 250, 250}));
    game.Add('b', support::SolidPicture(400, 200, {80, 40, 40}));
    game.Add('b', support::SolidPicture(300, 40, {60, 90, 60}));
    game.Add('b', support::SolidPicture(300, 40, {60, 200, 60}));
    game.Add('b', support::SolidPicture(200, 60, {40, 40, 120}));
    game.Add('b', support::SolidPicture(200, 60, {40, 40, 240}));
    game.Add('b', support::SolidPicture(200, 300, {150, 150, 200}));
    for (int32_t b = 0; b < kButtonCount; ++b) {
        const uint8_t shade = static_cast<uint8_t>(60 + 15 * b);
        game.Add('b', support::SolidPicture(kButtonWidth, 30, {shade, 100, 100}));
        game.Add('b', support::SolidPicture(kButtonWidth, 30, {shade, 220, 220}));
    }
    // The slot screens' entry frame (kSlotEntry) and small part (kSlotPart) come last, right after
    // the window buttons.
    game.Add('b', support::SolidPicture(460, 130, {70, 70, 90}));
    game.Add('b', support::SolidPicture(16, 16, {200, 200, 200}));
    // The wait icon's animation: one frame showing kWaitIcon with duration 400.
    game.Add('c', support::FrameAnimationEntry({{kWaitIcon, 400}}));
}

// Layout ids follow the add order and match the layer constants: 0 sky, 1 figure, 2 panel, 3 and 4
// the page buttons 100 apart, then one per window button from 5. Each key's third value is its
// level: 0, 10, 20, 30, and 21 for the window buttons, which sit at the same x and y as their
// click rectangles in WindowButton.
void AddLayers(support::ArchiveFolder& game)
{
    game.Add('f', support::LayoutEntry({.pictures = {kSky}, .keys = {{0, 0, 0, 0}}}));
    game.Add('f', support::LayoutEntry({.pictures = {kFigure}, .keys = {{400, 200, 10, 0}}}));
    game.Add('f', support::LayoutEntry({.pictures = {kPanel}, .keys = {{12, 560, 20, 0}}}));
    for (int32_t i = 0; i < 2; ++i)
        game.Add('f', support::LayoutEntry({.pictures = {kPageButton, kPageButtonHover},
                                            .keys = {{412, 200 + 100 * i, 30, 0}}}));
    for (int32_t b = 0; b < kButtonCount; ++b) {
        const int32_t normal = kFirstWindowButton + 2 * b;
        game.Add('f', support::LayoutEntry({.pictures = {normal, normal + 1},
                                            .keys = {{kFirstButtonLeft + b * kButtonPitch, kButtonTop, 21, 0}}}));
    }
}

// The rectangle covers the button's 76 x 30 picture at its layout position; e.g. button 2 (quick
// save) gets layer 7 and the rectangle from (412, 730) to (488, 760). The script id comes in as 10
// + b from AddWindowAndButtons.
support::ButtonSpec WindowButton(int32_t b, int32_t script)
{
    support::ButtonSpec spec;
    spec.layer = kFirstButtonLayer + b;
    const int32_t left = kFirstButtonLeft + b * kButtonPitch;
    spec.rect = {left, kButtonTop, left + kButtonWidth, kButtonTop + 30};
    spec.entries = {{{{2, 0}}, {{1, 0}}, {{2, 0}}, {{1, 0}}}};
    spec.scriptId = script;
    // The screens are not snapshot points: what they show is not saved.
    spec.snapshot = b < kHistory ? 1 : 0;
    return spec;
}

void AddWindowAndButtons(support::ArchiveFolder& game)
{
    // The window's click map belongs to the panel layer, and button b enters script 10 + b.
    support::ClickMapSpec map;
    map.ownLayer = kPanelLayer;
    // The bodies must stay in the Button enum's order: body b becomes script 10 + b, the script
    // that button b enters.
    const std::function<void(ScriptWriter&)> bodies[kButtonCount] = {
        [](ScriptWriter& w) { w.Command(Opcode::OpenSaveScreen, {A(kSavedVariable)}); },
        [](ScriptWriter& w) { w.Command(Opcode::OpenLoadScreen, {A(kLoadedVariable)}); },
        [](ScriptWriter& w) { w.Command(Opcode::QuickSave); },
        [](ScriptWriter& w) { w.Command(Opcode::QuickLoad); },
        [](ScriptWriter& w) { w.Command(Opcode::AskSkipToUnread); },
        [](ScriptWriter& w) { w.Command(Opcode::AskSkipToNextChoice); },
        [](ScriptWriter& w) { w.Command(Opcode::AskSkipToNextChoiceB); },
        [](ScriptWriter& w) { w.Command(Opcode::OpenPanelScreen); },
        [](ScriptWriter& w) { w.Command(Opcode::OpenSystemScreen); },
    };
    for (int32_t b = 0; b < kButtonCount; ++b) {
        const int32_t script = 10 + b;
        // History and settings get their body and the return only, without MenuScript's font-size
        // suspend and resume; the other seven go through MenuScript.
        if (b >= kHistory) {
            ScriptWriter w;
            bodies[b](w);
            w.Command(Opcode::ReturnFromMenuScript);
            game.AddScript(script, w.Bytes());
        } else {
            game.AddScript(script, MenuScript(bodies[b]).Bytes());
        }
        map.buttons.push_back(WindowButton(b, script));
    }
    // Both map images get the same click map, so the window's buttons are the same in either.
    game.main.mapImages[0] = game.main.mapImages[1] = support::ClickMapEntry(map);

    // The selection pages: two buttons, one under the other.
    const auto pageButton = [](int32_t i) {
        support::ButtonSpec b;
        b.layer = kPageButtonLayer + i;
        // These rectangles match the page-button layouts (x 412, y 200 and 300, 200 x 60), whose
        // centres PageButtonCentre gives.
        b.rect = {412, 200 + 100 * i, 612, 260 + 100 * i};
        b.entries = {{{{2, 0}}, {{1, 0}}, {{2, 0}}, {{1, 0}}}};
        return b;
    };
    support::ClickMapSpec answers;
    for (int32_t i = 0; i < 2; ++i) {
        answers.buttons.push_back(pageButton(i));
        // The story's selection page: the upper button answers 1, the lower 2.
        answers.buttons.back().value = i + 1;
    }
    game.Add('e', support::ClickMapEntry(answers));
    support::ClickMapSpec saving;
    saving.buttons = {pageButton(0), pageButton(1)};
    // The second 'e' entry, kQuickSavePage: the upper button is a snapshot point entering script
    // 12, the quick save's menu script; the lower answers 1.
    saving.buttons[0].snapshot = 1;
    saving.buttons[0].scriptId = 10 + kQuickSave;
    saving.buttons[1].value = 1;
    game.Add('e', support::ClickMapEntry(saving));
}

}  // namespace

std::array<int32_t, 2> ButtonCentre(Button b)
{
    // The centre of the 76 x 30 picture: e.g. kQuickSave (2) gives 244 + 168 + 38 = 450 and 730 +
    // 15 = 745.
    return {kFirstButtonLeft + b * kButtonPitch + kButtonWidth / 2, kButtonTop + 15};
}

// The centres of the 200 x 60 rectangles: (512, 230) for the upper button and (512, 330) for the
// lower.
std::array<int32_t, 2> PageButtonCentre(int32_t button) { return {512, 230 + 100 * button}; }

std::string PageText(Stop s) { return kPageTexts[s]; }

bool IsChoice(Stop s) { return kPageTexts[s][0] == '\0'; }

// The default story goes with firstLayout 0, the declaration's default.
void Write(const std::string& folder) { Write(folder, Story()); }

void Write(const std::string& folder, const ScriptWriter& story, int32_t firstLayout)
{
    support::ArchiveFolder game;
    game.main.records[0] = Sjis("道のテスト") + "\xFE";
    // The settings pair names with numbers; "GM:" takes firstLayout, "P:" the popup frame picture,
    // and "S:" and "US:" the strip's normal and highlighted pictures, so these follow the picture
    // enum.
    game.main.records[1] = support::SettingsRecord({
        {"W:", 1024}, {"H:", 768},  {"T:", 9999}, {"C:", 0},    {"F:", 24},   {"N:", 0},    {"X:", 0},
        {"Y:", 8},    {"AT:", 596}, {"AL:", 56},  {"AB:", 752}, {"AR:", 968}, {"M:", 3},    {"FR:", 255},
        {"FG:", 240}, {"FB:", 200}, {"BR:", 40},  {"BG:", 20},  {"BB:", 10},  {"L:", 60},   {"P:", kPopupFrame},
        {"GV:", 50},  {"NV:", 200}, {"BV:", 0},   {"RC:", -1},  {"RK:", 0},   {"NT:", 32},  {"NL:", 32},
        {"NB:", 736}, {"NR:", 992}, {"NM:", 20},  {"GM:", firstLayout}, {"TC:", 0},   {"TX:", 0},   {"TY:", 0},
        {"NC:", 0},   {"NX:", 0},   {"NY:", 0},   {"VR:", 1},   {"WH:", -1},  {"QS:", 0},   {"BS:", 0},
        {"RE:", 0},   {"AV:", 4},   {"S:", kStripNormal},       {"US:", kStripHighlight},
    });
    // The slot record: the label in code page 932, one byte, then picture ids from the enum (entry
    // frame, parts, the sky) and further numbers, each appended by AppendLayoutNumber.
    std::string slots = Sjis("空き") + "\xC9";  // the label, then its numbers
    for (int32_t id : std::initializer_list<int32_t>{kSlotEntry, kSlotEntry, kSlotPart, kSlotPart, kSlotPart, kSlotPart, kSlotPart, kSlotPart,
                       kSlotPart, kSky, kSky, kSlotPart, kSlotPart})
        support::AppendLayoutNumber(slots, id);
    for (int i = 0; i < 4; ++i) support::AppendLayoutNumber(slots, 0);
    for (int v : {255, 255, 255, 20, 20, 20, 200, 0, 0, 0, 0, 0, 0, 0, 0}) support::AppendLayoutNumber(slots, v);
    game.main.records[6] = slots;
    game.main.records[7] = support::PanelPictureIds();
    AddPictures(game);
    AddLayers(game);
    AddWindowAndButtons(game);
    game.Add('v', support::ScreenPicturePairs());
    game.AddScript(0, story.Bytes());
    // Four copies of the demo voice fill table 'j'.
    for (int i = 0; i < 4; ++i) game.Add('j', support::DemoVoice());
    game.Add('k', support::DemoClick());
    game.Add('u', support::DemoMusicLoop());
    // The file player's song: a name entry and the file beside the archives.
    const std::string songName = "bgm\\song.ogg";
    support::Bytes name(songName.begin(), songName.end());
    // The name entry is the path's bytes and a closing zero byte; the name uses a backslash while
    // the file itself goes to folder/bgm/song.ogg.
    name.push_back(0);
    game.Add('h', name);
    game.Write(folder);
    ::mkdir((folder + "/bgm").c_str(), 0755);
    // Twenty seconds of a low tone: longer than any path plays.
    const std::vector<uint8_t> song = support::EncodeOggVorbis(support::MakeTone(2, 22050, 20 * 22050, 220.0, 0.2), 2, 22050);
    // The bgm folder is made just before because the stream cannot open a file in a missing
    // folder; mkdir's result is not checked, so a folder already there does not stop the write.
    // The song is 2 channels at 22050 Hz, 20 x 22050 = 441000 frames.
    std::ofstream(folder + "/bgm/song.ogg", std::ios::binary)
        .write(reinterpret_cast<const char*>(song.data()), static_cast<std::streamsize>(song.size()));
}

}  // namespace path_game
