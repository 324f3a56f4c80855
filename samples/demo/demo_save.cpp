// The sample game's saving and loading. Five buttons on the message window,
// each entering a small menu script: save, load, quick save, quick load, and
// the skip to the next unread page. Every button is a snapshot point, so the
// game saved is the game at the click.

#include "demo_save.h"

#include <array>
#include <functional>
#include <string>

#include "Canvas.h"
#include "ScreenArt.h"
#include "platform/sys/Cp932.h"
#include "support/PictureWriter.h"
#include "support/ScriptWriter.h"

namespace demo {

namespace {

using support::A;

// Game variables that the save and load screens set to 1.
constexpr int32_t kSavedVariable = 20, kLoadedVariable = 21;

const Colour kNavyTop{26, 34, 64}, kNavyBottom{8, 10, 24};
const Colour kLight{236, 236, 246}, kDim{160, 166, 196}, kWarm{255, 196, 112}, kWarmDark{200, 120, 50};

// The frame in front of the list: a band at the top with the screen's
// title and a hint, the rest clear. On the load screen the band shows the
// tab that switches to the other page.
support::Bytes PageFrame(const char* title, const char* tab)
{
    Canvas c(1024, 768);
    c.Box(0, 0, 1024, 52, Colour{40, 52, 96}, Colour{26, 34, 64}, 0.95);
    c.Box(0, 52, 1024, 54, kWarmDark, kWarmDark, 0.8);
    c.Text(24, 11, title, 28, kLight, true);
    c.Text(300, 19, "ダブルクリックで決定　右クリックで戻る", 15, kDim);
    if (tab) {
        c.Box(800, 6, 960, 46, Colour{36, 44, 82}, Colour{24, 30, 58}, 1.0, 8);
        c.Frame(800, 6, 960, 46, kDim, 0.6, 8);
        c.CentredText(880, 17, tab, 16, kDim, true);
    }
    return c.Picture();
}

// The tab as it looks under the pointer, drawn at (800, 0).
support::Bytes Tab(const char* label)
{
    Canvas c(160, 46);
    c.Box(0, 6, 160, 46, kWarm, kWarmDark, 1.0, 8);
    c.Frame(0, 6, 160, 46, Colour{255, 236, 200}, 0.9, 8);
    c.CentredText(80, 17, label, 16, Colour{40, 20, 10}, true);
    return c.Picture();
}

// The slot screen sets its two columns of entries at x 10 and width + 20:
// entries this wide leave 10 pixels before the scroll bar (16 wide) on the
// 1024-wide screen, as at the left edge.
constexpr int32_t kEntryWidth = (1024 - 16 - 10 - 20) / 2;

// An entry's frame: a card with a well for the thumbnail at (15, 20).
support::Bytes EntryFrame(const Colour& top, const Colour& bottom)
{
    Canvas c(kEntryWidth, 150);
    c.Box(0, 0, kEntryWidth, 150, top, bottom, 1.0);
    c.Frame(0, 0, kEntryWidth, 150, kDim, 0.7);
    c.Box(12, 17, 178, 143, Colour{4, 6, 14}, Colour{4, 6, 14}, 1.0);
    return c.Picture();
}

support::Bytes Background(const Colour& top, const Colour& bottom)
{
    Canvas c(1024, 768);
    c.Box(0, 0, 1024, 768, top, bottom, 1.0);
    return c.Picture();
}

// The slot screen's layout text: the empty slot's label, then the 13
// picture ids, four numbers and five colours.
std::string SlotPageLayout(const std::array<int32_t, 13>& pictures)
{
    std::string s = Utf8ToCp932("空きスロット");
    s.push_back(static_cast<char>(0xC9));
    for (int32_t id : pictures) support::AppendLayoutNumber(s, id);
    for (int i = 0; i < 4; ++i) support::AppendLayoutNumber(s, 9999);
    // Colour 2 is the entries' text, colour 3 the "New" mark.
    const int colours[5][3] = {{255, 255, 255}, {236, 236, 246}, {255, 196, 112}, {0, 0, 0}, {128, 128, 128}};
    for (const auto& c : colours)
        for (int v : c) support::AppendLayoutNumber(s, v);
    return s;
}

} // namespace

std::vector<support::ButtonSpec> AddSaveAndLoad(support::ArchiveFolder& game)
{
    struct Item {
        const char* label;
        int32_t script;
        support::ScriptWriter body;
    };
    // A menu script keeps the message window's text state while it runs
    // (55) and gives it back before it returns (57, then 62).
    const auto menu = [](const std::function<void(support::ScriptWriter&)>& body) {
        support::ScriptWriter w;
        w.Command(Opcode::SuspendFontSize);
        body(w);
        w.Command(Opcode::ResumeFontSize);
        w.Command(Opcode::ReturnFromMenuScript);
        return w;
    };
    std::vector<Item> items;
    items.push_back({"セーブ", 10, menu([](auto& w) { w.Command(Opcode::OpenSaveScreen, {A(kSavedVariable)}); })});
    items.push_back({"ロード", 11, menu([](auto& w) { w.Command(Opcode::OpenLoadScreen, {A(kLoadedVariable)}); })});
    items.push_back({"Qセーブ", 12, menu([](auto& w) { w.Command(Opcode::QuickSave); })});
    items.push_back({"Qロード", 13, menu([](auto& w) { w.Command(Opcode::QuickLoad); })});
    items.push_back({"未読まで", 14, menu([](auto& w) { w.Command(Opcode::AskSkipToUnread); })});

    // The buttons sit in the window's bottom row, left of its other two.
    std::vector<support::ButtonSpec> buttons;
    int32_t x = 840 - static_cast<int32_t>(items.size()) * 84;
    for (Item& item : items) {
        const int32_t normal = game.Count('b');
        game.Add('b', WindowButton(item.label, false));
        game.Add('b', WindowButton(item.label, true));
        const int32_t layer = game.Count('f');
        game.Add('f', support::LayoutEntry({.pictures = {normal, normal + 1}, .keys = {{x, 730, 21, 0}}}));
        support::ButtonSpec b;
        b.layer = layer;
        b.rect = {x, 730, x + 76, 760};
        b.entries = {{{{2, 0}}, {{1, 0}}, {{2, 0}}, {{1, 0}}}};
        b.scriptId = item.script;
        b.snapshot = 1;
        buttons.push_back(b);
        game.AddScript(item.script, item.body.Bytes());
        x += 84;
    }

    // The slot screen's pictures, in the order of the layout's ids.
    std::array<int32_t, 13> ids{};
    const auto add = [&](size_t k, const support::Bytes& picture) {
        ids[k] = game.Count('b');
        game.Add('b', picture);
    };
    Canvas bar(16, 768), thumb(16, 64), highlight(kEntryWidth, 150), corner(32, 32);
    bar.Box(4, 58, 12, 764, Colour{14, 16, 30}, Colour{30, 34, 60}, 0.85, 4);
    thumb.Box(1, 1, 15, 63, kWarm, kWarmDark, 1.0, 6);
    highlight.Frame(0, 0, kEntryWidth, 150, kWarm, 1.0);
    highlight.Frame(1, 1, kEntryWidth - 1, 149, kWarm, 1.0);
    highlight.Box(2, 2, kEntryWidth - 2, 148, kWarm, kWarm, 0.18);
    corner.Box(0, 0, 32, 32, kLight, kLight, 1.0);
    add(0, EntryFrame(Colour{44, 58, 108}, Colour{22, 28, 58}));
    add(1, EntryFrame(Colour{40, 84, 92}, Colour{18, 40, 48}));
    add(2, bar.Picture());
    add(3, thumb.Picture());
    add(4, PageFrame("セーブ", nullptr));
    add(5, PageFrame("ロード", "クイックセーブへ"));
    add(6, PageFrame("クイックロード", "通常のセーブへ"));
    add(7, Tab("通常のセーブへ"));
    add(8, Tab("クイックセーブへ"));
    add(9, Background(kNavyTop, kNavyBottom));
    add(10, Background(Colour{20, 52, 60}, Colour{6, 16, 22}));
    add(11, highlight.Picture());
    add(12, corner.Picture());
    game.main.records[6] = SlotPageLayout(ids);
    return buttons;
}

} // namespace demo
