/*
 * Builds the small save-and-load game and runs the whole program on it for the save tests.
 * SaveGameFolder assembles the archive: settings, a layout record, the window's button maps,
 * pictures, layers, a clip, the click-wait animation, the selection page and music. Start adds the
 * scripts, writes the folder and calls Restart, which replaces the application with a new one
 * started on that folder. Each input helper posts window messages and then runs one Pass, which
 * advances the fake clock by 16 ms before a main-loop pass, so the messages are handled before the
 * helper returns. TakeBoxes drains the fake window's message boxes, so each test sees only the
 * boxes shown since its previous call.
 */
#include "SaveGame.h"

#include <cstdlib>

#include "platform/fonts/Fonts.h"
#include "platform/sound/SoundDevice.h"
#include "support/AudioFixtures.h"
#include "support/ClickMapWriter.h"
#include "support/PictureWriter.h"

using namespace support;

ArchiveFolder SaveGameFolder()
{
    ArchiveFolder g;
    g.main.records[0] = "Kept\xFE";
    g.main.records[1] = SettingsRecord({
        {"W:", 1024}, {"H:", 768}, {"T:", 9999}, {"C:", 0},  {"F:", 24},   {"N:", 0},   {"X:", 0},
        {"Y:", 8},    {"AT:", 596}, {"AL:", 56}, {"AB:", 752}, {"AR:", 968}, {"M:", 3},   {"FR:", 255},
        {"FG:", 255}, {"FB:", 255}, {"BR:", 0},  {"BG:", 0},   {"BB:", 0},   {"L:", 60},  {"P:", -1},
        {"GV:", 10},  {"NV:", kGameVariables},   {"BV:", 8},   {"RC:", -1},  {"RK:", 0},  {"NT:", 32},
        {"NL:", 32},  {"NB:", 736}, {"NR:", 992}, {"NM:", 20}, {"GM:", 0},   {"TC:", 0},  {"TX:", 0},
        {"TY:", 0},   {"NC:", 0},   {"NX:", 0},  {"NY:", 0},   {"VR:", 1},   {"WH:", -1}, {"QS:", 0},
        {"BS:", 0},   {"RE:", 0},   {"AV:", 3},  {"S:", -1},   {"US:", -1},
    });
    g.main.records[2] = "AH:";
    g.main.records[3] = "AL:";
    g.main.records[4] = "WC:";
    std::string layout = "\x8B\xF3\x82\xAB\xC9";  // 空き
    for (int32_t id : {4, 4, 2, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2}) AppendLayoutNumber(layout, id);
    for (int i = 0; i < 4; ++i) AppendLayoutNumber(layout, 0);
    for (int v : {255, 255, 255, 20, 20, 20, 200, 0, 0, 0, 0, 0, 0, 0, 0}) AppendLayoutNumber(layout, v);
    g.main.records[6] = layout;

    ClickMapSpec window;
    ButtonSpec save;
    save.rect = {900, 700, 1000, 750};
    save.snapshot = 1;
    save.scriptId = 5;
    ButtonSpec skip;
    skip.rect = {800, 700, 890, 750};
    skip.snapshot = 1;
    skip.scriptId = 6;
    window.buttons = {save, skip};
    // Map images 0 and 1 get the same map, so both carry the save and skip buttons with their
    // snapshot flags and script ids.
    g.main.mapImages[0] = g.main.mapImages[1] = ClickMapEntry(window);

    // The order of the adds fixes the picture ids used below. The clip's fixed picture 2 and its
    // commands' pictures 2 and 3 are the white and black 8 x 8 pictures, and the click-wait
    // animation uses 5 and 6.
    g.Add('b', SolidPicture(64, 32, {0, 0, 255}));
    g.Add('b', SolidPicture(64, 32, {0, 255, 0}));
    g.Add('b', SolidPicture(8, 8, {255, 255, 255}));
    g.Add('b', SolidPicture(8, 8, {0, 0, 0}));
    g.Add('b', SolidPicture(400, 150, {200, 200, 200}));
    g.Add('b', SolidPicture(8, 8, {0, 200, 200}));
    g.Add('b', SolidPicture(8, 8, {0, 100, 100}));
    g.Add('f', LayoutEntry({.pictures = {0, 1}, .keys = {{100, 50, 5, 0}}}));
    g.Add('f', LayoutEntry({.pictures = {1}, .clips = {0}, .keys = {{10, 20, 10, 0}}}));
    ClipTableSpec clip;
    clip.fixedPicture = 2;
    clip.commands = {{.type = 1, .pictureOrJump = 2, .duration = 100}, {.type = 1, .pictureOrJump = 3, .duration = 100}};
    g.Add('p', ClipTableEntry(clip));
    g.Add('c', FrameAnimationEntry({{5, 400}, {6, 400}}));  // the click-wait icon

    ClickMapSpec page;
    ButtonSpec pick;
    pick.rect = {0, 0, 100, 50};
    pick.value = 1;
    pick.snapshot = 1;
    page.buttons = {pick};
    g.Add('e', ClickMapEntry(page));
    g.Add('u', DemoMusicLoop());
    return g;
}

void SaveGame::SetUp()
{
    ::setenv("XDG_DATA_HOME", dataHome.Path().c_str(), 1);
    plat::UseFakeWindows();
    plat::fonts::UseFontFile("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf");
}

void SaveGame::TearDown()
{
    // The program is destroyed before the font file is cleared, so it never runs without its font.
    app.reset();
    plat::fonts::UseFontFile("");
}

void SaveGame::Start(const std::map<int32_t, ScriptWriter>& scripts, const std::function<void(ArchiveFolder&)>& extend)
{
    ArchiveFolder g = SaveGameFolder();
    for (const auto& [id, script] : scripts) g.AddScript(id, script.Bytes());
    if (extend) extend(g);
    g.Write(game.Path());
    Restart();
}

void SaveGame::Restart()
{
    // The old application goes before the new one is made, so two never work on the folder at
    // once. If StartUp fails, the assert ends the test, and boxes shown while starting are
    // discarded.
    app.reset();
    app = std::make_unique<CPelwyneApp>();
    app->SetGameFolder(game.Path());
    ASSERT_TRUE(app->StartUp());
    TakeBoxes();
}

void SaveGame::Pass()
{
    // At 16 ms a pass, RunUntil's default limit of 400 passes covers 6.4 s of fake time.
    clock.Advance(16);
    app->RunOnePass();
}

void SaveGame::Click(int32_t x, int32_t y)
{
    Win().PostMessage(plat::WM_LBUTTONDOWN, 0, plat::MakeLParam(x, y));
    Win().PostMessage(plat::WM_LBUTTONUP, 0, plat::MakeLParam(x, y));
    Pass();
}

void SaveGame::DoubleClick(int32_t x, int32_t y)
{
    // Posts the press, release, double-click and release sequence that a double click gives in
    // Windows messages, all handled in one pass.
    Win().PostMessage(plat::WM_LBUTTONDOWN, 0, plat::MakeLParam(x, y));
    Win().PostMessage(plat::WM_LBUTTONUP, 0, plat::MakeLParam(x, y));
    Win().PostMessage(plat::WM_LBUTTONDBLCLK, 0, plat::MakeLParam(x, y));
    Win().PostMessage(plat::WM_LBUTTONUP, 0, plat::MakeLParam(x, y));
    Pass();
}

void SaveGame::DoubleClickSlot(int32_t n)
{
    // The frame turns to the slot screen's at the next message (the timer's
    // in the program); the frame after it places the entries.
    Win().PostMessage(plat::WM_TIMER, 1, 0);
    Pass();
    Pass();
    const bool loading = Ex().screens.slotList.IsLoadScreen();
    // On page 1 of the load screen, entries start at 50, so slot 3 there is entry 53. On the save
    // screen or page 0, slot n is entry n.
    const int32_t first = loading && Ex().screens.slotList.ShownPage() == 1 ? 50 : 0;
    const plat::Rect r = Ex().screens.slotList.EntryRect(first + n);
    // Clicks the entry's centre; for example, a rect from 0 to 400 by 0 to 150 gives (200, 75).
    DoubleClick((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    // A save ends at the pass after its file is written.
    if (!loading) {
        Ex().WaitForSaveWrites();
        Pass();
    }
}

std::vector<plat::FakeMessageBox> SaveGame::TakeBoxes()
{
    std::vector<plat::FakeMessageBox> boxes;
    // rfind with position 0 tests for a prefix, so a box whose text starts with the sound output's
    // name is left out. It is still cleared on the next line.
    for (auto& b : Win().boxes)
        if (b.text.rfind(plat::sound::SystemOutputName(), 0) != 0) boxes.push_back(b);
    Win().boxes.clear();
    return boxes;
}
