// Writes the sample game's archive folder.
//   make_demo OUTPUT_DIR [SOURCE_DIR]
#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "common/Cp932.h"
#include "support/ArchiveWriter.h"
#include "support/ScriptWriter.h"

namespace {

using support::Ints;

std::string Sjis(const char* utf8) { return Utf8ToCp932(utf8); }

std::string SlotPageLayout()
{
    std::string s = Sjis("空きスロット");
    s.push_back(static_cast<char>(0xC9));
    for (int i = 0; i < 13; ++i) support::AppendLayoutNumber(s, 0);  // no slot-screen pictures yet
    for (int i = 0; i < 4; ++i) support::AppendLayoutNumber(s, 9999);
    const int colours[5][3] = {{255, 255, 255}, {240, 240, 240}, {255, 200, 64}, {0, 0, 0}, {128, 128, 128}};
    for (const auto& c : colours)
        for (int v : c) support::AppendLayoutNumber(s, v);
    return s;
}

std::string PanelGeometry()
{
    std::string s;
    for (int v : {64, 48, 896, 672, 40}) support::AppendLayoutNumber(s, v);
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_demo OUTPUT_DIR [SOURCE_DIR]\n");
        return 2;
    }
    const std::string out = argv[1];
    ::mkdir(out.c_str(), 0755);

    support::ArchiveFolder game;
    auto& records = game.main.records;
    records[0] = Sjis("Ostrevane サンプル") + "\xFE";
    records[1] = support::SettingsRecord({
        {"W:", 1024}, {"H:", 768},   {"T:", 0},    {"C:", -1},   {"F:", 24},   {"N:", 0},   {"X:", 0},
        {"Y:", 0},    {"AT:", 560},  {"AL:", 32},  {"AB:", 740}, {"AR:", 992}, {"M:", 3},   {"FR:", 255},
        {"FG:", 255}, {"FB:", 255},  {"BR:", 0},   {"BG:", 0},   {"BB:", 0},   {"L:", 60},  {"P:", -1},
        {"GV:", 50},  {"NV:", 200},  {"BV:", 0},   {"RC:", -1},  {"RK:", 0},   {"NT:", 32}, {"NL:", 32},
        {"NB:", 736}, {"NR:", 992},  {"NM:", 20},  {"GM:", 0},   {"TC:", 0},   {"TX:", 0},  {"TY:", 0},
        {"NC:", 0},   {"NX:", 0},    {"NY:", 0},   {"VR:", 1},   {"WH:", -1},  {"QS:", 0},  {"BS:", 0},
        {"RE:", 0},   {"AV:", 4},    {"S:", -1},   {"US:", -1},
    });
    records[2] = "AH:" + Sjis("、。」』）");
    records[3] = "AL:" + Sjis("「『（");
    records[4] = "WC:" + Sjis("、。");
    records[5] = "-";
    records[6] = SlotPageLayout();
    records[7] = PanelGeometry();

    support::ScriptWriter start;
    start.Text(Sjis("ようこそ、Ostrevane のサンプルへ。"));
    start.Text(Sjis("クリックすると次の行へ進みます。"));
    start.Text(Sjis("おしまい。"));
    game.AddScript(0, start.Bytes());

    game.Add('l', Ints({59}));                              // the top level stays hidden
    game.Add('q', Ints({1, 2, 2, 10, 20, 30, 40}));         // one 2 x 2 number table
    game.Add('t', Ints({1, 3, 1, 100, 200, 300}));          // array 1 starts with three values
    game.Add('v', Ints({2, 0, 1, 1, 2}));                   // two (category, id) pairs

    game.Write(out);
    return 0;
}
