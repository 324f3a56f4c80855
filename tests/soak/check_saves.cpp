// Starts the game on its global save (gsave00.dat of GAME_DIR, when there
// is one), then loads each save file given, one after the other, through
// the program's own quick load on the fake platform, and says for each
// whether it loads.
//   check_saves GAME_DIR SAVE_FILE...
// Exit status 0 when the global save and every file load. The game folder
// is copied first, so that nothing of the player's folder changes.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/CPelwyneApp.h"
#include "platform/sys/Files.h"
#include "platform/sys/fake/FakeClock.h"
#include "platform/window/fake/FakeWindow.h"
#include "support/ExecutiveAccess.h"
#include "support/TempDir.h"

using executive_access::SaveStateOf;

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: check_saves GAME_DIR SAVE_FILE...\n");
        return 2;
    }
    namespace fs = std::filesystem;
    support::TempDir work;
    const std::string game = work.Path() + "/game";
    fs::copy(argv[1], game, fs::copy_options::recursive);
    for (const auto& entry : fs::directory_iterator(game)) {
        const std::string name = entry.path().filename().string();
        if (name != "gsave00.dat" && name.find("save") != std::string::npos && name.size() >= 4 &&
            name.substr(name.size() - 4) == ".dat")
            fs::remove(entry.path());
    }
    plat::sys::FakeClock clock{5000};
    plat::UseFakeWindows();
    auto app = std::make_unique<CPelwyneApp>();
    app->SetGameFolder(game);
    const bool hasGlobal = fs::exists(game + "/gsave00.dat");
    if (!app->StartUp()) {
        std::printf("%s/gsave00.dat: %s\n", argv[1], hasGlobal ? "DOES NOT LOAD" : "the game does not start");
        return hasGlobal ? 1 : 2;
    }
    if (hasGlobal) std::printf("%s/gsave00.dat: loads\n", argv[1]);
    int failed = 0;
    for (int i = 2; i < argc; ++i) {
        const auto bytes = plat::sys::ReadWholeFile(argv[i]);
        bool loaded = false;
        if (bytes && !bytes->empty()) {
            // The file is the one quick save there is; the load is answered Yes.
            const std::string quick = game + "/Qsave00.dat";
            fs::copy_file(argv[i], quick, fs::copy_options::overwrite_existing);
            plat::FakeWindow& window = *plat::LastFakeWindow();
            window.boxes.clear();
            window.answers = {plat::IDYES};
            app->executive.QuickLoad();
            const GrowBuffer& image = SaveStateOf(app->executive).saveImage;
            loaded = window.boxes.size() == 1 && std::vector<uint8_t>(image.data, image.data + image.size) == *bytes;
            // The game goes on from it.
            for (int pass = 0; pass < 30 && loaded; ++pass) {
                clock.Advance(16);
                app->RunOnePass();
            }
        }
        std::printf("%s: %s\n", argv[i], loaded ? "loads" : "DOES NOT LOAD");
        failed += loaded ? 0 : 1;
    }
    app.reset();
    return failed == 0 ? 0 : 1;
}
