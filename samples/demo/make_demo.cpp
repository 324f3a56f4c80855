// Writes the sample game's archive folder.
//   make_demo OUTPUT_DIR [SOURCE_DIR]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "platform/sys/Cp932.h"
#include "ScreenArt.h"
#include "demo_save.h"
#include "support/ArchiveWriter.h"
#include "support/AudioFixtures.h"
#include "support/ClickMapWriter.h"
#include "support/MovieWriter.h"
#include "support/PictureWriter.h"
#include "support/ScriptWriter.h"

namespace {

using support::Ints;

std::string Sjis(const char* utf8) { return Utf8ToCp932(utf8); }

// A ruby group: small characters over their base characters.
std::string Ruby(const char* ruby, const char* base)
{
    const std::string r = Sjis(ruby), b = Sjis(base);
    std::string out = "\xFF\xFF";
    out.push_back(static_cast<char>(r.size() / 2));
    out += r;
    out.push_back(static_cast<char>(b.size() / 2));
    return out + b;
}

// The pictures of the settings screen, the history panel and the message
// window's buttons follow the story's pictures.
constexpr int32_t kFirstScreenPicture = 7;
constexpr int32_t kFirstPanelPicture = kFirstScreenPicture + 13;
constexpr int32_t kFirstButtonPicture = kFirstPanelPicture + 5;

std::string PanelPictureIds()
{
    std::string s;
    for (int32_t i = 0; i < 5; ++i) support::AppendLayoutNumber(s, kFirstPanelPicture + i);
    return s;
}

// Pictures of the sample game, by id in table 'b'.
enum : int32_t {
    kMessagePanel = 0,  // the message window's picture (setting T)
    kEveningSky = 1,
    kCharacter = 2,
    kWaitIconBright = 3,
    kWaitIconDim = 4,
    kEyesOpen = 5,
    kEyesClosed = 6,
};

uint8_t Byte(double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0) + 0.5); }
double Mix(double a, double b, double t) { return a + (b - a) * t; }
// 1 inside, 0 outside, a soft rim of `soft` pixels around an ellipse.
double SoftEllipse(double x, double y, double cx, double cy, double rx, double ry, double soft)
{
    const double dx = (x - cx) / rx, dy = (y - cy) / ry;
    const double edge = (1.0 - std::sqrt(dx * dx + dy * dy)) * std::min(rx, ry) / soft;
    return std::clamp(edge, 0.0, 1.0);
}

support::Bytes OpaquePicture(uint32_t w, uint32_t h, const support::PixelFn& pixel)
{
    return support::PackedPicture(w, h, support::Plane(w, h, pixel));
}

support::Bytes PictureWithAlpha(uint32_t w, uint32_t h, const support::PixelFn& pixel,
                                const std::function<double(uint32_t, uint32_t)>& alpha)
{
    return support::PackedPicture(w, h, support::Plane(w, h, pixel),
                                  support::AlphaPlane(w, h, [&](uint32_t x, uint32_t y) { return Byte(alpha(x, y) * 255); }),
                                  6);
}

// An evening sky from deep blue to a warm horizon over a dark hill line.
support::Bytes EveningSky()
{
    return OpaquePicture(1024, 768, [](uint32_t x, uint32_t y) {
        const double t = y / 767.0;
        const double hill = 600 + 40 * std::sin(x / 160.0) + 18 * std::sin(x / 47.0 + 1.3);
        if (y > hill) return std::array<uint8_t, 3>{Byte(Mix(70, 40, t)), Byte(Mix(60, 35, t)), Byte(Mix(48, 30, t))};
        const double glow = std::exp(-std::pow((x - 700.0) / 260.0, 2) - std::pow((y - 560.0) / 140.0, 2));
        return std::array<uint8_t, 3>{Byte(Mix(120, 150, t) - 60 * glow), Byte(Mix(60, 150, t) + 40 * glow),
                                      Byte(Mix(40, 240, t) + 15 * glow)};
    });
}

// A figure: a head over shoulders in a soft-edged silhouette, lit from the
// left, with a hint of hair.
support::Bytes Character()
{
    const auto shape = [](double x, double y) {
        return std::max({SoftEllipse(x, y, 160, 130, 78, 92, 3), SoftEllipse(x, y, 160, 470, 150, 260, 3),
                         SoftEllipse(x, y, 160, 230, 34, 50, 3)});
    };
    return PictureWithAlpha(
        320, 560,
        [&](uint32_t x, uint32_t y) {
            const double light = 0.75 + 0.25 * std::clamp((200.0 - x) / 160.0, -1.0, 1.0);
            const bool hair = SoftEllipse(x, y, 160, 100, 84, 78, 2) > 0.5 && y < 120;
            const bool dress = y > 250;
            if (hair) return std::array<uint8_t, 3>{Byte(40 * light), Byte(50 * light), Byte(90 * light)};
            if (dress) return std::array<uint8_t, 3>{Byte(150 * light), Byte(90 * light), Byte(70 * light)};
            return std::array<uint8_t, 3>{Byte(190 * light), Byte(210 * light), Byte(245 * light)};
        },
        [&](uint32_t x, uint32_t y) { return shape(x, y); });
}

// The eyes of the figure, open and closed, as small overlays.
support::Bytes Eyes(bool open)
{
    return PictureWithAlpha(
        96, 24, [](uint32_t, uint32_t) { return std::array<uint8_t, 3>{70, 50, 40}; },
        [open](uint32_t x, uint32_t y) {
            const double h = open ? 7 : 1.5;
            return std::max(SoftEllipse(x, y, 24, 12, 12, h, 1.5), SoftEllipse(x, y, 72, 12, 12, h, 1.5));
        });
}

// A translucent panel with rounded ends for the message window.
support::Bytes MessagePanel()
{
    return PictureWithAlpha(
        1000, 200,
        [](uint32_t, uint32_t y) { return std::array<uint8_t, 3>{Byte(Mix(60, 30, y / 199.0)), Byte(Mix(30, 20, y / 199.0)), 20}; },
        [](uint32_t x, uint32_t y) {
            const double corner = std::min({x + 1.0, 1000.0 - x, y + 1.0, 200.0 - y});
            return 0.72 * std::clamp(corner / 12.0, 0.0, 1.0);
        });
}

// The click-wait icon: a glowing dot, bright and dim.
support::Bytes WaitIcon(double strength)
{
    return PictureWithAlpha(
        24, 24, [](uint32_t, uint32_t) { return std::array<uint8_t, 3>{200, 240, 255}; },
        [strength](uint32_t x, uint32_t y) { return strength * SoftEllipse(x, y, 12, 12, 10, 10, 6); });
}

void AddPicturesAndAnimations(support::ArchiveFolder& game)
{
    game.Add('b', MessagePanel());
    game.Add('b', EveningSky());
    game.Add('b', Character());
    game.Add('b', WaitIcon(1.0));
    game.Add('b', WaitIcon(0.45));
    game.Add('b', Eyes(true));
    game.Add('b', Eyes(false));
    for (support::Bytes& picture : demo::SettingsScreenPictures()) game.Add('b', picture);
    for (support::Bytes& picture : demo::HistoryPanelPictures()) game.Add('b', picture);
    for (const char* label : {"ログ", "設定"})
        for (bool hover : {false, true}) game.Add('b', demo::WindowButton(label, hover));
    // Animation 0: the click-wait icon pulses.
    game.Add('c', support::FrameAnimationEntry({{kWaitIconBright, 400}, {kWaitIconDim, 400}}));
    // Clip 0: the figure blinks every two to five seconds.
    support::ClipTableSpec blink;
    blink.fixedPicture = kCharacter;
    blink.commands = {{.type = 9, .pictureOrJump = kEyesOpen, .a = 112, .b = 120, .low = 2000, .range = 5000},
                      {.type = 1, .pictureOrJump = kEyesClosed, .a = 112, .b = 120, .duration = 120}};
    game.Add('p', support::ClipTableEntry(blink));
}

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The movie: a lantern on a quay at night, its light flickering and
// trembling on the water, stars twinkling; four seconds that loop without a
// seam, with a soft hum of the water and a chime at the start of each half.
support::Bytes LanternMovie()
{
    constexpr int kWidth = 320, kHeight = 240, kFrames = 100;
    // Red, green and blue of a pixel of a frame.
    const auto paint = [](int frame, int x, int y) -> std::array<uint8_t, 3> {
        const double phase = kTwoPi * frame / kFrames;
        const double flicker = 0.85 + 0.1 * std::sin(3 * phase) + 0.05 * std::sin(7 * phase + 1.0);
        const double lanternX = 210, lanternY = 58;
        const double glow = flicker * std::exp(-(std::pow(x - lanternX, 2) + std::pow(y - lanternY, 2)) / 600.0);
        if (y < 96) {
            // Sky with a few stars.
            double r = 10 + 12 * y / 96.0, g = 14 + 16 * y / 96.0, b = 40 + 30 * y / 96.0;
            const uint32_t hash = static_cast<uint32_t>(x * 73856093u ^ y * 19349663u);
            if (hash % 397 == 0) {
                const double twinkle = 0.5 + 0.5 * std::sin(phase * (1 + hash % 3) + hash % 17);
                r += 180 * twinkle, g += 180 * twinkle, b += 160 * twinkle;
            }
            // The lantern on its post.
            if (std::abs(x - lanternX) < 2 && y > lanternY) r = g = b = 20;
            return {Byte(r + 255 * glow), Byte(g + 170 * glow), Byte(b + 60 * glow)};
        }
        if (y < 112) {
            // The stone edge of the quay.
            const double stone = 34 + 6 * ((x / 24 + y / 8) % 2);
            return {Byte(stone + 50 * glow), Byte(stone + 30 * glow), Byte(stone + 10 * glow)};
        }
        // Water: ripples drifting to the left, the lantern's light broken
        // into a trembling column.
        const double depth = (y - 112) / 128.0;
        const double ripple = std::sin(x / 9.0 + y * 0.7 + 2 * phase) * std::sin(y * 0.31 - phase);
        const double column = lanternX + 7 * std::sin(y / 6.0 + 2 * phase) * (0.5 + depth);
        const double light = flicker * std::exp(-std::pow(x - column, 2) / (60 + 200 * depth)) *
                             (0.55 + 0.45 * ripple) * (1.0 - 0.6 * depth);
        const double base = 0.5 + 0.5 * ripple;
        return {Byte(10 + 8 * base + 230 * light), Byte(20 + 14 * base + 140 * light),
                Byte(45 + 25 * base + 40 * light)};
    };
    const auto sound = [](double t) {
        const double inHalf = std::fmod(t, 2.0);
        const double hum = 0.04 * std::sin(kTwoPi * 110 * t) * (0.6 + 0.4 * std::sin(kTwoPi * t / 4.0));
        const double hz = std::fmod(t, 4.0) < 2.0 ? 659.25 : 493.88;
        const double chime = 0.22 * std::exp(-inHalf * 2.5) * (std::sin(kTwoPi * hz * t) + 0.3 * std::sin(kTwoPi * 2 * hz * t));
        return hum + chime;
    };
    return support::EncodeMovie({.width = kWidth, .height = kHeight, .fps = 25, .frames = kFrames, .sound = sound},
                                paint);
}

// The song the file player plays: eight seconds of a slow pentatonic line
// over a low note, as a plain Ogg Vorbis file.
std::vector<uint8_t> EveningSong()
{
    constexpr int kRate = 22050;
    constexpr double kNote = 0.5;
    const double melody[] = {440.0, 523.25, 587.33, 659.25, 783.99, 659.25, 587.33, 523.25,
                             440.0, 392.0,  440.0,  523.25, 587.33, 523.25, 440.0,  392.0};
    const double bass[] = {110.0, 98.0, 110.0, 98.0};
    std::vector<int16_t> samples;
    for (int i = 0; i < 8 * kRate; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double inNote = std::fmod(t, kNote);
        const double envelope = std::min(inNote / 0.02, 1.0) * std::exp(-inNote * 4.0);
        const double hz = melody[static_cast<size_t>(t / kNote) % 16];
        const double low = bass[static_cast<size_t>(t / 2.0) % 4];
        const double v = 0.22 * envelope * (std::sin(kTwoPi * hz * t) + 0.25 * std::sin(kTwoPi * 2 * hz * t)) +
                         0.08 * std::sin(kTwoPi * low * t) * std::exp(-std::fmod(t, 2.0) * 1.2);
        const auto sample = static_cast<int16_t>(std::clamp(v, -1.0, 1.0) * 32767);
        samples.push_back(sample);
        samples.push_back(sample);
    }
    return support::EncodeOggVorbis(samples, 2, kRate);
}

// The layers: 0 the sky, 1 the figure (image 1 its picture, image 2 its
// blinking clip), 2 the lantern movie (image 1).
void AddLayers(support::ArchiveFolder& game)
{
    game.Add('f', support::LayoutEntry({.pictures = {kEveningSky}, .keys = {{0, 0, 0, 0}}}));
    game.Add('f', support::LayoutEntry({.pictures = {kCharacter}, .clips = {0}, .keys = {{352, 208, 10, 0}}}));
    game.Add('f', support::LayoutEntry({.movies = {0}, .keys = {{40, 150, 12, 0}}}));
    // The message window: its panel and its two buttons (idle, under the
    // pointer) above the scene.
    game.Add('f', support::LayoutEntry({.pictures = {kMessagePanel}, .keys = {{12, 568, 20, 0}}}));
    game.Add('f', support::LayoutEntry({.pictures = {kFirstButtonPicture, kFirstButtonPicture + 1},
                                        .keys = {{840, 730, 21, 0}}}));
    game.Add('f', support::LayoutEntry({.pictures = {kFirstButtonPicture + 2, kFirstButtonPicture + 3},
                                        .keys = {{924, 730, 21, 0}}}));
    // Rule mask 0: a wipe from the left with a soft, wavy edge, one grey byte
    // a pixel in rows of four-byte multiples.
    const uint32_t w = 1024, h = 768;
    support::Bytes grey;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            grey.push_back(Byte(std::clamp(x / 1023.0 * 0.85 + 0.15 * (0.5 + 0.5 * std::sin(y / 40.0)), 0.0, 1.0) * 255));
    game.Add('n', support::PackedPicture(w, h, grey));
}

// The message window's map: the panel of layer 3, the given buttons and two
// more, the history ("ログ", layer 4, script 2) and the settings ("設定",
// layer 5, script 3), each showing its second picture under the pointer.
support::Bytes MessageWindowMap(std::vector<support::ButtonSpec> buttons)
{
    support::ClickMapSpec map;
    map.ownLayer = 3;
    const auto button = [](int32_t layer, int32_t x, int32_t script) {
        support::ButtonSpec b;
        b.layer = layer;
        b.rect = {x, 730, x + 76, 760};
        b.entries = {{{{2, 0}}, {{1, 0}}, {{2, 0}}, {{1, 0}}}};
        b.scriptId = script;
        return b;
    };
    map.buttons = std::move(buttons);
    map.buttons.push_back(button(4, 840, 2));
    map.buttons.push_back(button(5, 924, 3));
    return support::ClickMapEntry(map);
}

} // namespace

int main(int argc, char** argv)
{
    // An option where the folder should be (--help) is a question, not a
    // folder to write a game into.
    if (argc < 2 || argc > 3 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: make_demo OUTPUT_DIR [SOURCE_DIR]\n");
        return 2;
    }
    const std::string out = argv[1];
    ::mkdir(out.c_str(), 0755);

    support::ArchiveFolder game;
    auto& records = game.main.records;
    records[0] = Sjis("Ostrevane サンプル") + "\xFE";
    records[1] = support::SettingsRecord({
        {"W:", 1024}, {"H:", 768},   {"T:", 9999},    {"C:", 0},   {"F:", 24},   {"N:", 0},   {"X:", 0},
        {"Y:", 8},    {"AT:", 596},  {"AL:", 56},  {"AB:", 752}, {"AR:", 968}, {"M:", 3},   {"FR:", 255},
        {"FG:", 240}, {"FB:", 200},  {"BR:", 40},  {"BG:", 20},  {"BB:", 10},  {"L:", 60},  {"P:", -1},
        {"GV:", 50},  {"NV:", 200},  {"BV:", 0},   {"RC:", -1},  {"RK:", 0},   {"NT:", 32}, {"NL:", 32},
        {"NB:", 736}, {"NR:", 992},  {"NM:", 20},  {"GM:", 0},   {"TC:", 0},   {"TX:", 0},  {"TY:", 0},
        {"NC:", 0},   {"NX:", 0},    {"NY:", 0},   {"VR:", 1},   {"WH:", -1},  {"QS:", 0},  {"BS:", 0},
        {"RE:", 0},   {"AV:", 4},    {"S:", -1},   {"US:", -1},
    });
    records[2] = "AH:" + Sjis("、。」』）");
    records[3] = "AL:" + Sjis("「『（");
    records[4] = "WC:" + Sjis("、。");
    records[5] = "-";
    records[7] = PanelPictureIds();

    // Script 1 starts the music and rings the chime; script 0 calls it first
    // so that the start script's restart (at its second line) does not play
    // them again.
    support::ScriptWriter opening;
    // Music 0, fading in over two seconds; the chime; back to the start script.
    opening.Command(Opcode::PlayStreamFadeIn, {support::N(0), support::N(2000)});
    opening.Command(Opcode::PlaySe, {support::N(0)});
    opening.Command(Opcode::Return);
    game.AddScript(1, opening.Bytes());

    // The sky and the blinking figure are placed while the black screen is
    // held, then fade in together; at the end a wipe takes them away and the
    // script begins again at its second line.
    using support::N;
    support::ScriptWriter start;
    start.Command(Opcode::CallScript, {N(1)});
    start.Layer({N(0), N(1), N(0), N(1), N(0), N(9999), N(0)});  // layer 0: the sky
    start.Layer({N(1), N(1), N(0), N(2), N(0), N(9999), N(0)});  // layer 1: the figure's clip
    start.Command(Opcode::BaseLayerTransition, {N(3)});          // both fade in over a second
    start.Command(Opcode::ShowTextWindow, {N(0)});
    start.Command(Opcode::PlayVoice, {N(0), N(1)});  // the first page is spoken by character 1
    start.Text(Sjis("ようこそ、Ｏｓｔｒｅｖａｎｅのサンプルへ。"));
    start.Command(Opcode::WaitClick);  // a click turns the page
    start.Text(Sjis("右下の「ログ」で読んだページを読み返し、「設定」で文字の速さや音量を変えられます。"));
    start.Command(Opcode::WaitClick);
    start.Text(Sjis("メッセージは一文字ずつ現れ、行の終わりで折り返します。句読点は行の頭に来ません。"));
    start.Text(Sjis("クリックすると次のページへ進みます。"));
    start.Command(Opcode::WaitClick);
    // A choice of three places, picked with the mouse or the number keys;
    // each leads to a line of its own.
    constexpr int32_t kPlace = 10;  // the game variable that receives the choice
    start.Text(Sjis("どこへ行ってみましょうか。マウスか数字キーで選んでください。"));
    start.Command(Opcode::WaitClick);
    start.Command(Opcode::OpenChoiceKind1);
    const char* places[] = {"１．丘の上へ", "２．川のほとりへ", "３．このまま空を見ている"};
    for (int32_t i = 0; i < 3; ++i) {
        start.Command(Opcode::SetChoiceParam, {N(i + 1)});
        start.Text(Sjis(places[i]));
    }
    start.Command(Opcode::WaitChoiceToVariable, {support::A(kPlace), N(0)});
    const char* outcomes[] = {"丘の上には、涼しい風が吹いていました。", "川のほとりで、水の音をしばらく聞いていました。",
                              "空の色が、ゆっくりと夜に変わっていきます。"};
    for (int32_t i = 0; i < 3; ++i) {
        start.Command(Opcode::IfCompare, {support::A(kPlace), support::Op('='), N(i + 1), N(i + 1)});
        start.Text(Sjis(outcomes[i]));
        start.Command(Opcode::WaitClick);
        start.Command(Opcode::EndBlock, {N(i + 1)});
    }
    // The lantern movie fades in on its layer while the file player's song
    // takes over from the streamed music; then the song fades out and the
    // stream comes back.
    start.Command(Opcode::StopStream, {N(1000)});
    start.Command(Opcode::PlayBgm, {N(0)});
    start.Layer({N(2), N(1), N(0), N(1), N(0), N(9999), N(0)});
    start.Command(Opcode::BaseLayerTransition, {N(3)});
    start.Text(Sjis("川面に、灯りがゆらゆらと映っています。"));
    start.Command(Opcode::WaitClick);
    start.Layer({N(2), N(0), N(9999), N(0)});
    start.Command(Opcode::BaseLayerTransition, {N(3)});
    start.Command(Opcode::FadeOutBgm);
    start.Command(Opcode::PlayStreamFadeIn, {N(0), N(2000)});
    start.Text(Ruby("ゆうぐ", "夕暮") + Sjis("れの空に、") + Ruby("ほし", "星") + Sjis("がひとつ。"));
    start.Command(Opcode::WaitClick);
    start.Text(Sjis("おしまい。"));
    start.Command(Opcode::WaitClick);
    start.Command(Opcode::ResetScreen, {N(101)});  // the window and the picture wiped away with rule mask 0
    game.AddScript(0, start.Bytes());

    // The message window's buttons enter these scripts: the history panel
    // and the settings screen, then back to the story.
    support::ScriptWriter history;
    history.Command(Opcode::OpenPanelScreen);
    history.Command(Opcode::ReturnFromMenuScript);
    game.AddScript(2, history.Bytes());
    support::ScriptWriter settings;
    settings.Command(Opcode::OpenSystemScreen);
    settings.Command(Opcode::ReturnFromMenuScript);
    game.AddScript(3, settings.Bytes());

    game.Add('l', Ints({59}));                              // the top level stays hidden
    game.Add('q', Ints({1, 2, 2, 10, 20, 30, 40}));         // one 2 x 2 number table
    game.Add('t', Ints({1, 3, 1, 100, 200, 300}));          // array 1 starts with three values
    // (category, id) pairs: category 0 names the settings screen's pictures.
    std::vector<int32_t> pairs{14};
    for (int32_t i = 0; i < 13; ++i) {
        pairs.push_back(0);
        pairs.push_back(kFirstScreenPicture + i);
    }
    pairs.push_back(1);
    pairs.push_back(2);
    game.Add('v', Ints(pairs));
    AddPicturesAndAnimations(game);
    AddLayers(game);
    // Both layouts of the message window use the same map, with the save
    // and load buttons beside the history and settings ones.
    game.main.mapImages[0] = game.main.mapImages[1] = MessageWindowMap(demo::AddSaveAndLoad(game));
    game.Add('k', support::DemoChime());
    game.Add('k', support::DemoClick());
    // The voice, and the samples of the settings screen's four voices.
    for (int i = 0; i < 4; ++i) game.Add('j', support::DemoVoice());
    game.Add('u', support::DemoMusicLoop());
    game.AddMovie(LanternMovie());
    // The song's file beside the archives; its name is stored as the game's
    // own system writes names.
    const support::Bytes song = EveningSong();
    const std::string songName = "bgm\\evening.ogg";
    support::Bytes name(songName.begin(), songName.end());
    name.push_back(0);
    game.Add('h', name);

    game.Write(out);
    ::mkdir((out + "/bgm").c_str(), 0755);
    std::ofstream(out + "/bgm/evening.ogg", std::ios::binary)
        .write(reinterpret_cast<const char*>(song.data()), static_cast<std::streamsize>(song.size()));
    return 0;
}
