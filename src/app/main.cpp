// ostrevane [--game DIR] [NUMBER]
//   --game DIR   the game's archive folder (default: the executable's folder)
//   NUMBER       a script entered at start-up as a subroutine of the start script
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/CPelwyneApp.h"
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
    // OSTREVANE_MOMENTS=file notes when the start-up's steps end, for the
    // measuring scripts (scripts/measure-startup.sh).
    if (const char* moments = std::getenv("OSTREVANE_MOMENTS"); moments && moments[0]) {
        plat::sys::WriteMomentsInto(moments);
        plat::sys::NoteMoment("main");
    }
    plat::sys::GiveLargeBlocksBack();
    std::string gameFolder;
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--game") == 0 && i + 1 < argc) {
            gameFolder = argv[++i];
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("usage: %s [--game DIR] [NUMBER]\n", argv[0]);
            return 0;
        } else {
            if (!commandLine.empty()) commandLine += ' ';
            commandLine += argv[i];
        }
    }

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

    if (!gameFolder.empty()) {
        while (gameFolder.size() > 1 && gameFolder.back() == '/') gameFolder.pop_back();
        theApp.SetGameFolder(gameFolder);
    }
    theApp.SetCommandLine(commandLine);
    theApp.InitInstance();
    return theApp.ExitStatus();
}
