/*
 * Tests where saves go and how that folder is made. ChooseSaveFolder keeps the game folder unless
 * it lies under a listed system folder or cannot be written. Otherwise it uses the data home plus
 * "/ostrevane" plus the game's normalised absolute path. CreateDirectoryPath reports whether it
 * created anything, and the program announces a data-home save folder only on the run that created
 * it.
 */
#include "AppHarness.h"

#include <unistd.h>

#include "platform/sys/Files.h"

TEST(SaveFolder, GameFolderUnlessUnderASystemFolder)
{
    support::TempDir game, data;
    EXPECT_EQ(ChooseSaveFolder(game.Path(), data.Path(), {"/usr"}), game.Path());
    // The system folder matches at a component boundary only.
    const std::string parent = game.Path().substr(0, game.Path().rfind('/'));
    // With the game's parent listed, the whole absolute game path is appended under the data home,
    // not only its last name.
    EXPECT_EQ(ChooseSaveFolder(game.Path(), data.Path(), {parent}), data.Path() + "/ostrevane" + game.Path());
    // A prefix cut two characters into the last component, such as "/tmp/abc1" for "/tmp/abc123",
    // is not a match, so the game folder stays.
    EXPECT_EQ(ChooseSaveFolder(game.Path(), data.Path(), {game.Path().substr(0, game.Path().size() - 2)}),
              game.Path());
    EXPECT_EQ(ChooseSaveFolder("/usrlocal/tale-missing", "/d"), "/d/ostrevane/usrlocal/tale-missing")
        << "not writable (it does not exist)";
}

TEST(SaveFolder, InstalledGamesWhoseFoldersShareALastNameKeepTheirSavesApart)
{
    const std::string home = "/home/a/.local/share";
    const std::string a = ChooseSaveFolder("/opt/a/game", home);
    const std::string b = ChooseSaveFolder("/usr/share/b/game/", home);
    EXPECT_EQ(a, home + "/ostrevane/opt/a/game");
    EXPECT_EQ(b, home + "/ostrevane/usr/share/b/game");
    // ".." drops the component before it and "." is removed, so ".../b/../c/./game" ends as
    // ".../c/game". Trailing slashes are removed as well, as case b shows.
    EXPECT_EQ(ChooseSaveFolder("/usr/share/b/../c/./game", home), home + "/ostrevane/usr/share/c/game");
}

TEST(SaveFolder, CreateDirectoryPathReportsTheLastCreation)
{
    support::TempDir root;
    const std::string deep = root.Path() + "/a/b/c";
    // 1 means something was created; 0 means it already existed. The empty path also gives 0.
    EXPECT_EQ(CreateDirectoryPath(deep), 1);
    EXPECT_TRUE(plat::sys::DirectoryExists(deep));
    EXPECT_EQ(CreateDirectoryPath(deep), 0);
    EXPECT_EQ(CreateDirectoryPath(root.Path() + "/x/y/"), 1) << "a trailing slash takes no extra step";
    EXPECT_EQ(CreateDirectoryPath(""), 0);
}

TEST_F(AppHarness, SaveFolderUnderTheDataHomeIsAnnouncedOnlyWhenCreated)
{
    const std::string parent = game.Path().substr(0, game.Path().rfind('/'));
    const std::string expected = dataHome.Path() + "/ostrevane" + game.Path();
    for (int run = 0; run < 2; ++run) {
        app = std::make_unique<CPelwyneApp>();
        app->SetGameFolder(game.Path());
        // Listing the game's parent as a system folder forces the save folder into the data home.
        app->systemProgramFolders = {parent};
        StartGame();
        EXPECT_EQ(app->executive.saveFolder, expected);
        // The first run creates the folder and shows the box. The second run finds the folder
        // already there, so no box appears.
        if (run == 0) {
            ASSERT_EQ(Win().boxes.size(), 1u);
            EXPECT_EQ(Win().boxes[0].text, "セーブデータは\n\"" + expected + "\"\nに保存されます。");
            EXPECT_EQ(Win().boxes[0].style, plat::MB_ICONINFORMATION);
        } else {
            EXPECT_TRUE(Win().boxes.empty()) << "announced once only";
        }
    }
    EXPECT_TRUE(plat::sys::DirectoryExists(expected));
}

TEST_F(AppHarness, AGameFolderGivenRelativeShowsItsSaveFolderFromTheRoot)
{
    WriteMinimalGame(game);
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    // The game folder as seen from the current folder, through "..".
    std::string relative;
    // One "../" per slash in the current folder climbs to the root. For example, "/a/b" gives
    // "../../", and the game path without its leading slash then follows.
    for (const char* p = cwd; *p; ++p)
        if (*p == '/') relative += "../";
    relative += game.Path().substr(1);
    app->SetGameFolder(relative);
    ASSERT_TRUE(app->StartUp());
    dialogs.user = [](plat::DialogModel& m) { m.Click(1); };
    app->DispatchWindowMessage(&Win(), plat::WM_COMMAND, 0x8022, 0);
    // The dialog must show the absolute game folder, not the relative string it was given.
    EXPECT_EQ(dialogs.lastTexts.at(1039), game.Path());
}
