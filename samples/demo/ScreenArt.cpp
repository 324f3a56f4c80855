/*
 * Paints the sample game's settings screen, history panel and window button pictures, each on its
 * own Canvas sized to the picture, and returns their bytes. PageBase lays down the shared frame of
 * both settings pages. Page0 and Page1 then write only labels over it, at fixed screen
 * coordinates. The returned vectors carry no names, so each picture is known by its place in the
 * list.
 */
#include "ScreenArt.h"

#include "Canvas.h"

namespace demo {

namespace {

// Colours are red, green and blue from 0 to 255. The navy pair gives the screen gradient's top and
// bottom.
const Colour kNavyTop{26, 34, 64}, kNavyBottom{8, 10, 24};
const Colour kLight{236, 236, 246}, kDim{160, 166, 196}, kWarm{255, 196, 112}, kWarmDark{200, 120, 50};
const Colour kGroove{14, 16, 30}, kBlack{0, 0, 0};
constexpr int32_t kLabel = 20;
constexpr int32_t kSmall = 17;

// Where the settings screen lays its widgets (screen pixels).
struct At {
    int32_t x, y;
};
// Page 1's tab spans 860 to 1000 across, and both tabs span rows 65 to 115.
constexpr At kPage0Tab{15, 65}, kPage1Tab{860, 65};
constexpr int32_t kTabWidth0 = 150, kTabWidth1 = 140, kTabHeight = 50;

// The screen's frame: a gradient, the title and the two tabs, the one of
// the page shown lit.
Canvas PageBase(int page)
{
    Canvas c(1024, 768);
    // The full-screen gradient comes first, then a title bar over rows 0 to 55, then a warm line
    // on rows 56 and 57.
    c.Box(0, 0, 1024, 768, kNavyTop, kNavyBottom, 1.0);
    c.Box(0, 0, 1024, 56, Colour{40, 52, 96}, Colour{26, 34, 64}, 1.0);
    c.Text(30, 12, "システム設定", 30, kLight, true);
    c.Box(0, 56, 1024, 58, kWarmDark, kWarmDark, 0.8);
    // The lit tab gets a brighter fill, a warm frame and bold light text. Its label is centred on
    // the tab's middle, 14 pixels down.
    const auto tab = [&](At at, int32_t width, const char* label, bool lit) {
        c.Box(at.x, at.y, at.x + width, at.y + kTabHeight, lit ? Colour{84, 104, 170} : Colour{36, 44, 82},
              lit ? Colour{56, 70, 128} : Colour{24, 30, 58}, 1.0, 8);
        c.Frame(at.x, at.y, at.x + width, at.y + kTabHeight, lit ? kWarm : kDim, lit ? 0.9 : 0.5, 8);
        c.CentredText(at.x + width / 2, at.y + 14, label, kLabel, lit ? kLight : kDim, lit);
    };
    tab(kPage0Tab, kTabWidth0, "テキスト・画面", page == 0);
    tab(kPage1Tab, kTabWidth1, "サウンド", page == 1);
    return c;
}

// The labels of a slider: its name above, its ends below.
void SliderLabels(Canvas& c, At at, int32_t width, const char* name, const char* left, const char* right)
{
    c.Text(at.x, at.y - 28, name, kLabel, kLight);
    if (left) c.Text(at.x, at.y + 35, left, kSmall, kDim);
    // The right label is right-aligned by subtracting its measured width from the slider's right
    // end.
    if (right) c.Text(at.x + width - c.TextWidth(right, kSmall), at.y + 35, right, kSmall, kDim);
}

support::Bytes Page0()
{
    Canvas c = PageBase(0);
    // Switches and radio buttons are 30 pixels square; a label follows each.
    const auto after = [&](At button, const char* label) { c.Text(button.x + 36, button.y + 5, label, kLabel, kLight); };
    const auto row = [&](int32_t y, const char* label) { c.Text(300, y + 5, label, kLabel, kDim); };
    row(115, "画面モード");
    after({492, 115}, "ウィンドウ");
    after({652, 115}, "フルスクリーン");
    row(163, "スキップ");
    after({493, 163}, "既読のみ");
    after({653, 163}, "すべて");
    row(209, "画像エフェクト");
    after({494, 209}, "表示する");

    SliderLabels(c, {140, 304}, 300, "文字の速さ", "速い", "遅い");
    SliderLabels(c, {519, 304}, 300, "ウィンドウの透明度", "濃い", "透明");

    c.Text(140, 361, "押している間のキーの役割", kSmall + 1, kLight);
    const char* keys[] = {"Ctrl", "Shift", "Space"};
    const int32_t rows[] = {387, 438, 483};
    const int32_t columns[] = {334, 416, 502, 625};
    const char* roles[] = {"既読", "全部", "改ページ", "オート切替"};
    // Three keys by four roles: each role label sits 34 pixels right of its column's x, on that
    // key's row.
    for (int i = 0; i < 3; ++i) {
        c.Text(160, rows[i] + 5, keys[i], kLabel, kDim);
        for (int k = 0; k < 4; ++k) c.Text(columns[k] + 34, rows[i] + 6, roles[k], kSmall, kLight);
    }
    c.Text(519, 537, "送り時にエフェクト省略", kSmall + 1, kLight);
    c.Text(140, 585, "文字の背景", kLabel, kLight);
    c.Text(140, 635, "文字の縁取り", kLabel, kLight);
    c.Text(519, 585, "オートモード", kLabel, kLight);
    SliderLabels(c, {519, 674}, 300, "オートモードの待ち時間", "短い", "長い");
    return c.Picture();
}

support::Bytes Page1()
{
    Canvas c = PageBase(1);
    c.Text(60, 128, "サウンド", kLabel + 2, kWarm, true);
    const auto switchLabel = [&](int32_t y, const char* label) { c.Text(60, y + 5, label, kLabel, kLight); };
    switchLabel(164, "音声");
    switchLabel(240, "効果音");
    switchLabel(347, "BGM");
    switchLabel(477, "改ページで音声を止める");
    switchLabel(556, "音声中はBGMを小さく");
    c.Text(112, 275, "効果音の音量（左ほど大きい）", kSmall, kDim);
    c.Text(112, 378, "BGMの音量（左ほど大きい）", kSmall, kDim);

    c.Text(519, 128, "キャラクターの声", kLabel + 2, kWarm, true);
    // Each of the four voices has a switch row, and below it a slider whose ends are labelled at
    // 495 and 805.
    const int32_t toggles[] = {241, 348, 449, 558};
    const int32_t sliders[] = {305, 407, 513, 628};
    const char* names[] = {"キャラクター１の声", "キャラクター２の声", "キャラクター３の声", "キャラクター４の声"};
    for (int k = 0; k < 4; ++k) {
        c.Text(519, toggles[k] + 5, names[k], kLabel, kLight);
        c.Text(741, toggles[k] + 5, "ミュート", kLabel, kDim);
        c.Text(495, sliders[k] + 8, "大", kSmall, kDim);
        c.Text(805, sliders[k] + 8, "小", kSmall, kDim);
    }
    return c.Picture();
}

// A track: a groove over the knob's travel (margin to width - margin).
support::Bytes Track(uint32_t width, int32_t margin)
{
    Canvas c(width, 36);
    c.Box(margin, 15, static_cast<int32_t>(width) - margin, 21, kGroove, Colour{40, 44, 70}, 1.0, 3);
    c.Frame(margin, 15, static_cast<int32_t>(width) - margin, 21, kDim, 0.6, 3);
    for (int i = 0; i <= 10; ++i) {
        // Eleven ticks are spread over the travel less 12 pixels at each end, half the 24-pixel
        // knob. For width 300 and margin 19 they run from 31 to 269, with integer division
        // flooring each position (i = 1 gives 54).
        const int32_t x = margin + 12 + (static_cast<int32_t>(width) - 2 * margin - 24) * i / 10;
        c.Box(x, 25, x + 1, 29, kDim, kDim, 0.7);
    }
    return c.Picture();
}

support::Bytes Knob()
{
    Canvas c(24, 36);
    // The knob fills its 24 x 36 picture, with a short dark groove down its centre.
    c.Box(2, 2, 22, 34, kWarm, kWarmDark, 1.0, 6);
    c.Frame(2, 2, 22, 34, Colour{255, 236, 200}, 0.9, 6);
    c.Box(11, 10, 13, 26, Colour{120, 60, 20}, Colour{120, 60, 20}, 0.6);
    return c.Picture();
}

support::Bytes Switch(bool on)
{
    Canvas c(30, 30);
    c.Box(3, 3, 27, 27, on ? kWarm : Colour{30, 36, 64}, on ? kWarmDark : Colour{20, 24, 44}, 1.0, 6);
    c.Frame(3, 3, 27, 27, on ? Colour{255, 236, 200} : kDim, 0.9, 6);
    if (on) c.Box(10, 10, 20, 20, kLight, kLight, 1.0, 5);
    return c.Picture();
}

support::Bytes CloseButton(bool hover)
{
    Canvas c(100, 48);
    c.Box(2, 2, 98, 46, hover ? kWarm : Colour{50, 60, 110}, hover ? kWarmDark : Colour{30, 38, 76}, 1.0, 10);
    c.Frame(2, 2, 98, 46, hover ? Colour{255, 236, 200} : kDim, 0.9, 10);
    // The text is centred at 50 of the 100-pixel width. Hovering darkens the text against the warm
    // fill.
    c.CentredText(50, 13, "閉じる", kLabel, hover ? Colour{40, 20, 10} : kLight, true);
    return c.Picture();
}

// A tab's highlight: a light around the tab at (x, y) of the picture.
support::Bytes TabHighlight(uint32_t width, int32_t x, int32_t tabWidth)
{
    Canvas c(width, 125);
    // The tab spans rows 65 to 115, and the glow adds 8 rows on each side, so it fits within the
    // 125 rows.
    c.Glow(x, 65, x + tabWidth, 65 + kTabHeight, kWarm, 0.55, 8);
    c.Frame(x, 65, x + tabWidth, 65 + kTabHeight, kWarm, 1.0, 8);
    return c.Picture();
}

} // namespace

std::vector<support::Bytes> SettingsScreenPictures()
{
    // A 2 x 2 core in the middle of 16 x 16, with a 7-pixel glow, reaches the picture's edges.
    Canvas sparkle(16, 16);
    sparkle.Glow(7, 7, 9, 9, kWarm, 1.0, 7);
    return {sparkle.Picture(),
            Page1(),
            Knob(),
            Track(280, 18),
            CloseButton(true),
            CloseButton(false),
            Switch(true),
            Switch(false),
            Page0(),
            Track(300, 19),
            Track(300, 19),
            TabHighlight(180, kPage0Tab.x, kTabWidth0),
            // Drawn at (880, 0): the page-1 tab begins 20 pixels left of it.
            TabHighlight(144, 0, kTabWidth1 - 20)};
}

std::vector<support::Bytes> HistoryPanelPictures()
{
    // Each history row is a rounded band on a 1000 x 110 picture. A voiced row is bluer, has a
    // warm frame and carries a note sign near its right end.
    const auto row = [](bool voiced) {
        Canvas c(1000, 110);
        c.Box(8, 4, 992, 106, voiced ? Colour{30, 52, 110} : Colour{10, 12, 26}, voiced ? Colour{18, 30, 70} : kBlack,
              0.72, 10);
        c.Frame(8, 4, 992, 106, voiced ? kWarm : kDim, voiced ? 0.7 : 0.35, 10);
        if (voiced) c.Text(952, 40, "♪", 26, kWarm, true);
        return c.Picture();
    };
    Canvas track(24, 768);
    track.Box(6, 4, 18, 764, kGroove, Colour{30, 34, 60}, 0.85, 6);
    Canvas thumb(24, 96);
    thumb.Box(3, 2, 21, 94, kWarm, kWarmDark, 1.0, 8);
    thumb.Frame(3, 2, 21, 94, Colour{255, 236, 200}, 0.9, 8);
    Canvas frame(1024, 768);
    // The frame has square corners around a 1000-wide area, with a 44-row strip at the bottom
    // holding the hint text.
    frame.Frame(0, 0, 1000, 768, kWarm, 0.6);
    frame.Box(0, 724, 1000, 768, Colour{10, 12, 26}, kBlack, 1.0);
    frame.Text(16, 736, "ホイールやつまみでスクロール　声のある行はクリックで再生　右クリックで戻る", kSmall,
               kDim);
    return {row(false), track.Picture(), thumb.Picture(), row(true), frame.Picture()};
}

support::Bytes WindowButton(const char* utf8, bool hover)
{
    Canvas c(76, 30);
    // When not hovered, the fill is drawn at 0.8 alpha, so what lies beneath shows through.
    c.Box(1, 1, 75, 29, hover ? kWarm : Colour{20, 24, 46}, hover ? kWarmDark : Colour{10, 12, 26}, hover ? 1.0 : 0.8,
          8);
    c.Frame(1, 1, 75, 29, hover ? Colour{255, 236, 200} : kDim, 0.8, 8);
    c.CentredText(38, 5, utf8, 18, hover ? Colour{40, 20, 10} : kLight, true);
    return c.Picture();
}

} // namespace demo
