/*
 * Turns the arguments after the program name into a CommandLine, and builds the usage and help
 * texts that main prints. Parsing stops at the first --help or the first misuse, so "--help --x"
 * asks for help while "--x --help" is misuse. Every other word joins scriptLine, separated by
 * single spaces.
 */
#include "app/CommandLine.h"

#include <cctype>

CommandLine ParseCommandLine(const std::vector<std::string>& args)
{
    CommandLine line;
    // Records the refusal and returns a copy of the line built so far, so the caller can return at
    // once.
    const auto misuse = [&](std::string problem) {
        line.outcome = CommandLine::Outcome::Misuse;
        line.problem = std::move(problem);
        return line;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            line.outcome = CommandLine::Outcome::Help;
            return line;
        }
        if (a == "--game") {
            if (i + 1 >= args.size() || args[i + 1].empty()) return misuse("--game needs a folder");
            // When --game appears more than once, the last folder wins. Trailing slashes are
            // removed, so "games//" becomes "games", but a lone "/" stays.
            line.gameFolder = args[++i];
            while (line.gameFolder.size() > 1 && line.gameFolder.back() == '/') line.gameFolder.pop_back();
            continue;
        }
        // Only the two-word form is accepted.
        if (a.rfind("--game=", 0) == 0) return misuse("write --game DIR, not " + a);
        // A dash before anything but a digit is an option; "-3" is a number.
        if (a.size() > 1 && a[0] == '-' && !std::isdigit(static_cast<unsigned char>(a[1])))
            return misuse("unknown option " + a);
        // For example, "-3" and "7" give "-3 7". A lone "-" is too short to be an option, so it is
        // kept as a word.
        if (!line.scriptLine.empty()) line.scriptLine += ' ';
        line.scriptLine += a;
    }
    return line;
}

std::string UsageLine(const std::string& program) { return "usage: " + program + " [--game DIR] [NUMBER]"; }

std::string HelpText(const std::string& program)
{
    return UsageLine(program) +
           "\n"
           "Plays the game whose archives are in DIR (default: the program's own folder).\n"
           "\n"
           "  --game DIR   the game's folder\n"
           "  NUMBER       a script to enter at start-up, called from the start script\n"
           "  -h, --help   this text\n"
           "\n"
           "Environment:\n"
           "  OSTREVANE_WAV_OUT=FILE       write what would be heard to a WAV file instead\n"
           "                               of playing it\n"
           "  OSTREVANE_FRAME_COUNT=FILE   keep the number of frames shown in FILE\n"
           "  OSTREVANE_WHOLE_FRAMES=1     draw and show every frame whole\n"
           "  OSTREVANE_MOMENTS=FILE       note in FILE when the start-up's steps end\n"
           "  SDL_AUDIODRIVER=NAME         the sound output to use (pulseaudio, pipewire,\n"
           "                               alsa, dummy for none)\n"
           "  QT_QPA_PLATFORM=NAME         the window system (wayland, xcb)\n"
           "  QT_SCALE_FACTOR=N            the display scale\n"
           "  XDG_DATA_HOME                where the save folder goes when the game's\n"
           "                               folder cannot be written\n";
}
