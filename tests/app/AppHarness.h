#pragma once
// An application on fake platform layers: a window without a window, a
// virtual clock and a dialog host driven by the test.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "app/CPelwyneApp.h"
#include "platform/dialog/fake/FakeDialogHost.h"
#include "platform/sound/SoundDevice.h"
#include "platform/sys/fake/FakeClock.h"
#include "platform/window/fake/FakeWindow.h"
#include "support/TempDir.h"

// The smallest game folder the archive opens.
void WriteMinimalGame(const support::TempDir& dir);

class AppHarness : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_DATA_HOME", dataHome.Path().c_str(), 1);
        plat::UseFakeWindows();
        app = std::make_unique<CPelwyneApp>();
        app->SetGameFolder(game.Path());
    }
    void TearDown() override { app.reset(); }

    plat::FakeWindow& Win() { return *plat::LastFakeWindow(); }
    // Starts on the minimal game; a notice that there is no sound device
    // (the test machine may have none) is taken off the list of boxes.
    void StartGame()
    {
        WriteMinimalGame(game);
        ASSERT_TRUE(app->StartUp());
        auto& boxes = Win().boxes;
        for (auto it = boxes.begin(); it != boxes.end();) {
            if (it->text.rfind(plat::sound::SystemOutputName(), 0) == 0 && it->style == plat::MB_ICONINFORMATION)
                it = boxes.erase(it);
            else
                ++it;
        }
    }
    // Runs main-loop passes until the loop ends or the limit is reached;
    // returns whether the loop ended.
    bool RunPasses(int limit)
    {
        for (int i = 0; i < limit; ++i) {
            clock.Advance(16);
            if (!app->RunOnePass()) return true;
        }
        return false;
    }

    plat::sys::FakeClock clock{5000};
    plat::FakeDialogHost dialogs;
    support::TempDir game;
    support::TempDir dataHome;
    std::unique_ptr<CPelwyneApp> app;
};
