#pragma once
// The program's command line: ostrevane [--game DIR] [NUMBER].

#include <string>
#include <vector>

struct CommandLine {
    enum class Outcome { Run, Help, Misuse };
    Outcome outcome = Outcome::Run;
    // The game's archive folder; empty: the executable's folder.
    std::string gameFolder;
    // What follows the options, as one line (the start script's number).
    std::string scriptLine;
    // Why the line was refused (Misuse).
    std::string problem;
};

CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The usage line, and the help text that --help prints.
std::string UsageLine(const std::string& program);
std::string HelpText(const std::string& program);
