// ostrevane [--game DIR] [NUMBER]; --help says what they and the
// environment variables read here do.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/CPelwyneApp.h"
#include "app/CommandLine.h"
#include "platform/dialog/Dialog.h"
#include "platform/gfx/Device.h"
#include "platform/sound/SoundDevice.h"
#include "platform/sys/Memory.h"
#include "platform/sys/Moments.h"
#include "platform/window/Window.h"

// The one application object, constructed before main runs.
CPelwyneApp theApp;

int main(int argc, char** argv)
{
    const std::string program = argc > 0 && argv[0] ? argv[0] : "ostrevane";
    const CommandLine line = ParseCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    switch (line.outcome) {
    case CommandLine::Outcome::Help: std::printf("%s", HelpText(program).c_str()); return 0;
    case CommandLine::Outcome::Misuse:
        std::fprintf(stderr, "ostrevane: %s\n%s\n", line.problem.c_str(), UsageLine(program).c_str());
        return 2;
    case CommandLine::Outcome::Run: break;
    }

    // OSTREVANE_MOMENTS=file notes when the start-up's steps end, for the
    // measuring scripts (scripts/measure-startup.sh).
    if (const char* moments = std::getenv("OSTREVANE_MOMENTS"); moments && moments[0]) {
        plat::sys::WriteMomentsInto(moments);
        plat::sys::NoteMoment("main");
    }
    plat::sys::GiveLargeBlocksBack();

    if (!plat::StartToolkit(argc, argv)) {
        std::fprintf(stderr, "%sの初期化に失敗しました (no display)\n", plat::WindowSystemName().c_str());
        return 1;
    }
    plat::sys::NoteMoment("toolkit");
    plat::UseToolkitWindows();
    plat::UseToolkitDialogs();
    // OSTREVANE_WAV_OUT=file.wav records what would be heard instead of
    // playing it, for machines without sound output.
    if (const char* wav = std::getenv("OSTREVANE_WAV_OUT"); wav && wav[0])
        plat::sound::UseWavFileOutput(wav);
    // OSTREVANE_FRAME_COUNT=file keeps the number of frames shown in that
    // file, for checks that the program draws (or, hidden, does not).
    if (const char* frames = std::getenv("OSTREVANE_FRAME_COUNT"); frames && frames[0])
        plat::CountFramesInto(frames);

    // OSTREVANE_WHOLE_FRAMES=1 draws and shows every frame whole, as the
    // program once did, for comparing what drawing only the changes saves.
    if (const char* whole = std::getenv("OSTREVANE_WHOLE_FRAMES"); whole && whole[0] == '1')
        gfx::DrawWholeFrames(true);

    if (!line.gameFolder.empty()) theApp.SetGameFolder(line.gameFolder);
    theApp.SetCommandLine(line.scriptLine);
    theApp.InitInstance();
    return theApp.ExitStatus();
}
