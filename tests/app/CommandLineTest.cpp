/*
 * Checks how ParseCommandLine turns arguments into an outcome, a game folder and a script line,
 * which inputs it refuses and why, and what the usage and help texts hold.
 */
#include <gtest/gtest.h>

#include "app/CommandLine.h"

using Outcome = CommandLine::Outcome;

// A trailing slash is dropped unless the folder is the root, and non-option words are joined with
// single spaces into the script line whether or not they are numbers.
TEST(CommandLine, ReadsTheGameFolderAndTheScriptNumber)
{
    struct Case {
        std::vector<std::string> args;
        std::string folder, script;
    } cases[] = {
        {{}, "", ""},
        {{"--game", "/g/"}, "/g", ""},
        {{"--game", "/"}, "/", ""},
        {{"12"}, "", "12"},
        {{"-3", "--game", "g"}, "g", "-3"},  // a negative number is no option
        {{"12abc", "x"}, "", "12abc x"},
    };
    for (const Case& c : cases) {
        const CommandLine line = ParseCommandLine(c.args);
        EXPECT_EQ(line.outcome, Outcome::Run) << c.script;
        EXPECT_EQ(line.gameFolder, c.folder);
        EXPECT_EQ(line.scriptLine, c.script);
    }
}

// An empty folder counts as none, and the equals-sign form is refused with a hint.
TEST(CommandLine, RefusesUnknownOptionsAndAGameWithoutFolderSayingWhy)
{
    struct Case {
        std::vector<std::string> args;
        std::string problem;
    } cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"-x", "--game", "g"}, "unknown option -x"},
        {{"--game"}, "--game needs a folder"},
        {{"--game", ""}, "--game needs a folder"},
        {{"--game=g"}, "write --game DIR, not --game=g"},
    };
    for (const Case& c : cases) {
        const CommandLine line = ParseCommandLine(c.args);
        EXPECT_EQ(line.outcome, Outcome::Misuse) << c.problem;
        EXPECT_EQ(line.problem, c.problem);
    }
    EXPECT_EQ(UsageLine("prog"), "usage: prog [--game DIR] [NUMBER]");
}

TEST(CommandLine, HelpNamesTheOptionsAndTheEnvironmentThatChangesWhatTheProgramDoes)
{
    // Help wins even after a well-formed --game.
    EXPECT_EQ(ParseCommandLine({"--game", "g", "--help"}).outcome, Outcome::Help);
    EXPECT_EQ(ParseCommandLine({"-h"}).outcome, Outcome::Help);
    const std::string help = HelpText("prog");
    // Position 0 from rfind means the help opens with the usage line and a newline.
    EXPECT_EQ(help.rfind(UsageLine("prog") + "\n", 0), 0u);
    for (const char* name : {"--game", "OSTREVANE_WAV_OUT", "OSTREVANE_FRAME_COUNT", "OSTREVANE_WHOLE_FRAMES",
                             "OSTREVANE_MOMENTS", "SDL_AUDIODRIVER", "XDG_DATA_HOME"})
        EXPECT_NE(help.find(name), std::string::npos) << name;
}
