// The sample game's saving and loading. The message window is drawn from
// its button map: the message panel as the map's own layer, and five
// buttons on its top edge, each entering a small menu script: save, load,
// quick save, quick load, and the skip to the next unread page. Every button
// is a snapshot point, so the game saved is the game at the click.

#include "demo_save.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/fonts/Fonts.h"
#include "platform/sys/Cp932.h"
#include "support/ClickMapWriter.h"
#include "support/PictureWriter.h"
#include "support/ScriptWriter.h"

namespace {

using support::A;
using support::N;

// Game variables that the save and load screens set to 1.
constexpr int32_t kSavedVariable = 20, kLoadedVariable = 21;

struct Colour {
    double b, g, r;
};

uint8_t Byte(double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0) + 0.5); }

// A picture being drawn: colour and coverage per pixel.
class Canvas {
public:
    Canvas(uint32_t w, uint32_t h) : w_(w), h_(h), pixels_(static_cast<size_t>(w) * h) {}
    uint32_t Width() const { return w_; }
    uint32_t Height() const { return h_; }

    void Fill(const std::function<Colour(uint32_t, uint32_t)>& colour,
              const std::function<double(uint32_t, uint32_t)>& alpha)
    {
        for (uint32_t y = 0; y < h_; ++y)
            for (uint32_t x = 0; x < w_; ++x) At(x, y) = {colour(x, y), alpha(x, y)};
    }
    // Colour over the pixel with the coverage (0 to 1); coverage adds to the
    // pixel's own.
    void Blend(int32_t x, int32_t y, Colour c, double coverage)
    {
        if (x < 0 || y < 0 || x >= static_cast<int32_t>(w_) || y >= static_cast<int32_t>(h_) || coverage <= 0) return;
        Pixel& p = At(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
        p.colour = {p.colour.b + (c.b - p.colour.b) * coverage, p.colour.g + (c.g - p.colour.g) * coverage,
                    p.colour.r + (c.r - p.colour.r) * coverage};
        p.alpha = p.alpha + (1.0 - p.alpha) * coverage;
    }
    // Text in CP932, its cell's top-left at (x, y).
    void Text(plat::fonts::Font* font, const std::string& cp932, int32_t x, int32_t y, Colour c)
    {
        if (!font) return;
        const int32_t height = font->Spec().height;
        const int32_t baseline = y + height * 13 / 16;
        for (size_t i = 0; i < cp932.size();) {
            const auto b = static_cast<uint8_t>(cp932[i]);
            const bool lead = ((b >= 0x81 && b <= 0x9F) || b >= 0xE0) && i + 1 < cp932.size();
            const uint32_t code = lead ? (static_cast<uint32_t>(b) << 8 | static_cast<uint8_t>(cp932[i + 1])) : b;
            i += lead ? 2 : 1;
            plat::fonts::GlyphMetrics m;
            const uint32_t size = font->GlyphOutline(code, plat::fonts::kGray8, m, nullptr, 0);
            std::vector<uint8_t> bits(size);
            if (size) font->GlyphOutline(code, plat::fonts::kGray8, m, bits.data(), size);
            const uint32_t row = plat::fonts::GlyphRowBytes(m.blackBoxX);
            for (uint32_t gy = 0; gy < m.blackBoxY && size; ++gy)
                for (uint32_t gx = 0; gx < m.blackBoxX; ++gx)
                    Blend(x + m.originX + static_cast<int32_t>(gx), baseline - m.originY + static_cast<int32_t>(gy), c,
                          bits[gy * row + gx] / 64.0);
            x += m.cellIncX > 0 ? m.cellIncX : height / 2;
        }
    }
    int32_t TextWidth(plat::fonts::Font* font, const std::string& cp932)
    {
        int32_t w = 0;
        for (size_t i = 0; font && i < cp932.size();) {
            const auto b = static_cast<uint8_t>(cp932[i]);
            const bool lead = ((b >= 0x81 && b <= 0x9F) || b >= 0xE0) && i + 1 < cp932.size();
            const uint32_t code = lead ? (static_cast<uint32_t>(b) << 8 | static_cast<uint8_t>(cp932[i + 1])) : b;
            i += lead ? 2 : 1;
            plat::fonts::GlyphMetrics m;
            font->GlyphOutline(code, plat::fonts::kGray8, m, nullptr, 0);
            w += m.cellIncX > 0 ? m.cellIncX : font->Spec().height / 2;
        }
        return w;
    }
    // The picture entry: colour, and alpha unless opaque.
    support::Bytes Picture(bool opaque) const
    {
        const auto colour = [&](uint32_t x, uint32_t y) {
            const Colour& c = pixels_[static_cast<size_t>(y) * w_ + x].colour;
            return std::array<uint8_t, 3>{Byte(c.b), Byte(c.g), Byte(c.r)};
        };
        if (opaque) return support::PackedPicture(w_, h_, support::Plane(w_, h_, colour));
        return support::PackedPicture(w_, h_, support::Plane(w_, h_, colour),
                                      support::AlphaPlane(w_, h_,
                                                          [&](uint32_t x, uint32_t y) {
                                                              return Byte(pixels_[static_cast<size_t>(y) * w_ + x].alpha *
                                                                          255);
                                                          }),
                                      6);
    }

private:
    struct Pixel {
        Colour colour{0, 0, 0};
        double alpha = 0;
    };
    Pixel& At(uint32_t x, uint32_t y) { return pixels_[static_cast<size_t>(y) * w_ + x]; }
    uint32_t w_, h_;
    std::vector<Pixel> pixels_;
};

// The labels are drawn in IPA Gothic, which the build's packages install;
// the file is named rather than matched, so that building the game asks
// nothing of the system's font configuration.
constexpr char kLabelFont[] = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

std::unique_ptr<plat::fonts::Font> Font(int32_t height, int32_t weight = 400)
{
    plat::fonts::UseFontFile(kLabelFont);
    return plat::fonts::CreateFont(plat::fonts::FontSpec{height, 0, weight, "IPAGothic"});
}

// 1 inside a rectangle with rounded corners of radius r, soft at the edge.
double RoundedBox(double x, double y, double w, double h, double r)
{
    const double dx = std::max({r - x - 0.5, x + 0.5 - (w - r), 0.0});
    const double dy = std::max({r - y - 0.5, y + 0.5 - (h - r), 0.0});
    return std::clamp(r - std::sqrt(dx * dx + dy * dy) + 0.5, 0.0, 1.0);
}

// A button of the window: a rounded plate with its label centred.
support::Bytes Button(const char* label, bool hover)
{
    constexpr uint32_t kW = 84, kH = 22;
    Canvas c(kW, kH);
    const Colour plate = hover ? Colour{60, 150, 235} : Colour{70, 40, 30};
    c.Fill([&](uint32_t, uint32_t y) { return Colour{plate.b + y * 2, plate.g + y * 2, plate.r + y * 2}; },
           [&](uint32_t x, uint32_t y) { return (hover ? 0.95 : 0.75) * RoundedBox(x, y, kW, kH, 7); });
    auto font = Font(14, 700);
    const std::string text = Utf8ToCp932(label);
    const int32_t w = c.TextWidth(font.get(), text);
    c.Text(font.get(), text, (static_cast<int32_t>(kW) - w) / 2, 4, hover ? Colour{30, 30, 40} : Colour{220, 235, 250});
    return c.Picture(false);
}

// A full-screen gradient.
support::Bytes Background(Colour top, Colour bottom)
{
    Canvas c(1024, 768);
    c.Fill(
        [&](uint32_t x, uint32_t y) {
            const double t = y / 767.0, wave = 6 * std::sin(x / 90.0 + y / 140.0);
            return Colour{top.b + (bottom.b - top.b) * t + wave, top.g + (bottom.g - top.g) * t + wave,
                          top.r + (bottom.r - top.r) * t};
        },
        [](uint32_t, uint32_t) { return 1.0; });
    return c.Picture(true);
}

// The frame in front of the list: a band at the top with the screen's
// title and a hint, the rest clear. On the load screen the band shows the
// tab that switches to the other page.
support::Bytes PageFrame(const char* title, const char* tab)
{
    Canvas c(1024, 768);
    c.Fill([](uint32_t, uint32_t y) { return Colour{40.0 + y, 25.0 + y / 2, 20}; },
           [](uint32_t, uint32_t y) { return y < 52 ? 0.92 : (y < 56 ? 0.5 : 0.0); });
    auto big = Font(28, 700), small = Font(14);
    c.Text(big.get(), Utf8ToCp932(title), 24, 12, Colour{235, 240, 250});
    c.Text(small.get(), Utf8ToCp932("ダブルクリックで決定　右クリックで戻る"), 330, 22, Colour{200, 210, 225});
    if (tab) {
        for (uint32_t y = 6; y < 46; ++y)
            for (uint32_t x = 800; x < 960; ++x)
                c.Blend(static_cast<int32_t>(x), static_cast<int32_t>(y), Colour{90, 70, 60},
                        RoundedBox(x - 800, y - 6, 160, 40, 8));
        c.Text(small.get(), Utf8ToCp932(tab), 814, 18, Colour{230, 240, 250});
    }
    return c.Picture(false);
}

// The tab as it looks under the pointer.
support::Bytes Tab(const char* label)
{
    Canvas c(160, 46);
    c.Fill([](uint32_t, uint32_t) { return Colour{60, 170, 240}; },
           [](uint32_t x, uint32_t y) { return y < 6 ? 0.0 : RoundedBox(x, y - 6, 160, 40, 8); });
    auto small = Font(14, 700);
    c.Text(small.get(), Utf8ToCp932(label), 14, 18, Colour{30, 30, 40});
    return c.Picture(false);
}

// An entry's frame: a light card with a well for the thumbnail.
support::Bytes EntryFrame(Colour tint)
{
    constexpr uint32_t kW = 400, kH = 150;
    Canvas c(kW, kH);
    c.Fill(
        [&](uint32_t x, uint32_t y) {
            const bool well = x >= 12 && x < 178 && y >= 17 && y < 143;
            const bool border = x < 3 || y < 3 || x >= kW - 3 || y >= kH - 3;
            if (border) return Colour{tint.b * 0.5, tint.g * 0.5, tint.r * 0.5};
            if (well) return Colour{80, 70, 60};
            const double t = y / 149.0;
            return Colour{tint.b - 20 * t, tint.g - 20 * t, tint.r - 20 * t};
        },
        [](uint32_t, uint32_t) { return 1.0; });
    return c.Picture(true);
}

support::Bytes Solid(uint32_t w, uint32_t h, Colour colour, double alpha,
                     const std::function<double(uint32_t, uint32_t)>& shape)
{
    Canvas c(w, h);
    c.Fill([&](uint32_t, uint32_t) { return colour; }, [&](uint32_t x, uint32_t y) { return alpha * shape(x, y); });
    return c.Picture(false);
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
    const int colours[5][3] = {{255, 255, 255}, {40, 40, 70}, {230, 90, 20}, {0, 0, 0}, {128, 128, 128}};
    for (const auto& c : colours)
        for (int v : c) support::AppendLayoutNumber(s, v);
    return s;
}

} // namespace

void AddSaveAndLoad(support::ArchiveFolder& game, int32_t panelPicture)
{
    // The panel as the map's own layer, at the bottom of the screen.
    const int32_t panelLayer = game.Count('f');
    game.Add('f', support::LayoutEntry({.pictures = {panelPicture}, .keys = {{12, 568, 40, 0}}}));

    struct Item {
        const char* label;
        int32_t script;
        support::ScriptWriter body;
    };
    // A menu script keeps the message window's text state while it runs
    // (55) and gives it back before it returns (57, then 62).
    const auto menu = [](const std::function<void(support::ScriptWriter&)>& body) {
        support::ScriptWriter w;
        w.Command(55);
        body(w);
        w.Command(57);
        w.Command(62);
        return w;
    };
    std::vector<Item> items;
    items.push_back({"セーブ", 10, menu([](auto& w) { w.Command(63, {A(kSavedVariable)}); })});
    items.push_back({"ロード", 11, menu([](auto& w) { w.Command(64, {A(kLoadedVariable)}); })});
    items.push_back({"Qセーブ", 12, menu([](auto& w) { w.Command(85); })});
    items.push_back({"Qロード", 13, menu([](auto& w) { w.Command(86); })});
    items.push_back({"未読まで", 14, menu([](auto& w) { w.Command(119); })});

    support::ClickMapSpec map;
    map.ownLayer = panelLayer;
    int32_t x = 1000 - static_cast<int32_t>(items.size()) * 90;
    for (Item& item : items) {
        const int32_t normal = game.Count('b');
        game.Add('b', Button(item.label, false));
        game.Add('b', Button(item.label, true));
        const int32_t layer = game.Count('f');
        game.Add('f', support::LayoutEntry({.pictures = {normal, normal + 1}, .keys = {{x, 574, 41, 0}}}));
        support::ButtonSpec b;
        b.layer = layer;
        b.rect = {x, 574, x + 84, 596};
        b.entries = {{{{2, 0}}, {{1, 0}}, {{1, 0}}, {{1, 0}}}};
        b.scriptId = item.script;
        b.snapshot = 1;
        map.buttons.push_back(b);
        game.AddScript(item.script, item.body.Bytes());
        x += 90;
    }
    game.main.mapImages[0] = game.main.mapImages[1] = support::ClickMapEntry(map);

    // The slot screen's pictures, in the order of the layout's ids.
    std::array<int32_t, 13> ids{};
    const auto add = [&](size_t k, const support::Bytes& picture) {
        ids[k] = game.Count('b');
        game.Add('b', picture);
    };
    add(0, EntryFrame({200, 225, 245}));
    add(1, EntryFrame({235, 240, 215}));
    add(2, Solid(16, 768, {60, 45, 35}, 0.8, [](uint32_t, uint32_t) { return 1.0; }));
    add(3, Solid(16, 64, {230, 220, 210}, 1.0, [](uint32_t x, uint32_t y) { return RoundedBox(x, y, 16, 64, 6); }));
    add(4, PageFrame("セーブ", nullptr));
    add(5, PageFrame("ロード", "クイックセーブへ"));
    add(6, PageFrame("クイックロード", "通常のセーブへ"));
    add(7, Tab("通常のセーブへ"));
    add(8, Tab("クイックセーブへ"));
    add(9, Background({120, 60, 30}, {200, 140, 90}));
    add(10, Background({70, 90, 30}, {150, 190, 110}));
    add(11, Solid(400, 150, {40, 200, 250}, 0.35, [](uint32_t, uint32_t) { return 1.0; }));
    add(12, Solid(32, 32, {255, 255, 255}, 1.0, [](uint32_t, uint32_t) { return 1.0; }));
    game.main.records[6] = SlotPageLayout(ids);
}
