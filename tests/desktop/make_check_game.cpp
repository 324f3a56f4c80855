// Writes the game the desktop checks play: a game of the given size whose
// pages each fill the whole screen with one colour of their own, so that a
// screenshot tells which page is shown, where the game area is and how large;
// the fourth page holds a question and a choice in white text. Every page
// has a square of 40 x 40 in its top left corner, in a colour of its own,
// whose size on screen tells the scale the game is drawn at.
//   make_check_game WIDTH HEIGHT OUTPUT_DIR
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "platform/sys/Cp932.h"
#include "support/ArchiveWriter.h"
#include "support/PictureWriter.h"
#include "support/ScriptWriter.h"

namespace {

// Page colours as (red, green, blue); the checks look for these exactly.
constexpr std::array<std::array<uint8_t, 3>, 6> kPageColours{{
    {200, 40, 160}, {40, 200, 80}, {40, 80, 220}, {230, 150, 30}, {30, 210, 210}, {250, 250, 90},
}};

// The page with a question and a choice.
constexpr int32_t kChoicePage = 3;

// The corner square, (red, green, blue).
constexpr std::array<uint8_t, 3> kCornerColour{250, 20, 20};
constexpr uint32_t kCornerSide = 40;

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_check_game WIDTH HEIGHT OUTPUT_DIR\n");
        return 2;
    }
    const int32_t w = std::atoi(argv[1]), h = std::atoi(argv[2]);
    if (w < 64 || h < 64 || w > 4096 || h > 4096) {
        std::fprintf(stderr, "make_check_game: a size from 64 to 4096 a side\n");
        return 2;
    }
    const std::string out = argv[3];
    ::mkdir(out.c_str(), 0755);

    using support::N;
    support::ArchiveFolder game;
    auto& records = game.main.records;
    records[0] = "DesktopCheck\xFE";
    // The message box sits in the middle, away from the screen's corners.
    records[1] = support::SettingsRecord({
        {"W:", w}, {"H:", h}, {"T:", -1}, {"F:", 24}, {"Y:", 8}, {"AT:", h / 2 - 20}, {"AL:", w / 4},
        {"AB:", h / 2 + 40}, {"AR:", w * 3 / 4}, {"M:", 3}, {"FR:", 255}, {"FG:", 255}, {"FB:", 255},
        {"L:", 60}, {"GV:", 4}, {"NV:", 20}, {"VR:", 1}, {"RC:", -1}, {"WH:", -1}, {"AV:", 1}, {"S:", -1},
        {"US:", -1},
    });

    support::LayoutSpec layout;
    layout.keys = {{0, 0, 0, 0}};
    for (size_t i = 0; i < kPageColours.size(); ++i) {
        const auto& c = kPageColours[i];
        const std::array<uint8_t, 3> page{c[2], c[1], c[0]};
        const std::array<uint8_t, 3> corner{kCornerColour[2], kCornerColour[1], kCornerColour[0]};
        game.Add('b', support::PackedPicture(static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                                             support::Plane(static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                                                            [&](uint32_t x, uint32_t y) {
                                                                return x < kCornerSide && y < kCornerSide ? corner
                                                                                                          : page;
                                                            })));
        layout.pictures.push_back(static_cast<int32_t>(i));
    }
    game.Add('f', support::LayoutEntry(layout));

    // Each page: its colour shown at once, one character, a click wait. The
    // fourth asks a question and opens a choice of two items below it.
    support::ScriptWriter script;
    script.Command(Opcode::ShowTextWindow);
    for (int32_t page = 0; page < static_cast<int32_t>(kPageColours.size()); ++page) {
        script.Layer({N(0), N(1), N(0), N(page + 1), N(0), N(9999), N(0)});
        script.Command(Opcode::BaseLayerTransition, {N(0)});
        if (page == kChoicePage) {
            script.Text(Utf8ToCp932("どちらにしますか。"));
            script.Command(Opcode::OpenChoiceKind1);
            const char* items[] = {"１．はい", "２．いいえ"};
            for (int32_t i = 0; i < 2; ++i) {
                script.Command(Opcode::SetChoiceParam, {N(i + 1)});
                script.Text(Utf8ToCp932(items[i]));
            }
            script.Command(Opcode::WaitChoiceToVariable, {support::A(10), N(0)});
            continue;
        }
        script.Text(Utf8ToCp932("・"));
        script.Command(Opcode::WaitClick);
    }
    game.AddScript(0, script.Bytes());
    game.Write(out);
    return 0;
}
