#pragma once
// The whole program on fake platform layers, playing a small game made for
// saving and loading: two layers (a picture and a clip), music, a message
// window with a button map whose "save" button takes a snapshot, and a
// selection page whose one button takes one. Input goes through the
// application's routing as window messages.
//
// Game variables: 1 to 50; global variables: ids 51 to 60.
// Pictures: 0 red 64 x 32, 1 green 64 x 32, 2 white 8 x 8, 3 black 8 x 8,
// 4 the slot entry's frame 400 x 150, 5 and 6 8 x 8.
// Animation 0, the click-wait icon: pictures 5 and 6.
// Layers: 0 pictures {0, 1} at (100, 50) on level 5; 1 picture {1} and
// clip 0 at (10, 20) on level 10. Clip 0: pictures 2 and 3, 100 ms each.
// The window's map: button 0 at (900, 700)-(1000, 750), snapshot, script 5;
// button 1 at (800, 700)-(890, 750), snapshot, script 6.
// Page 0: button 0 at (0, 0)-(100, 50), value 1, snapshot.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/CPelwyneApp.h"
#include "platform/sys/fake/FakeClock.h"
#include "platform/window/fake/FakeWindow.h"
#include "support/ArchiveWriter.h"
#include "support/ExecutiveAccess.h"
#include "support/ScriptWriter.h"
#include "support/TempDir.h"

using executive_access::PositionOf;

inline constexpr int32_t kGameVariables = 50;
inline constexpr int32_t kFirstGlobal = kGameVariables + 1;

// The game without its scripts.
support::ArchiveFolder SaveGameFolder();

class SaveGame : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the game with the scripts (and what `extend` adds to it) and
    // starts the program on it.
    void Start(const std::map<int32_t, support::ScriptWriter>& scripts,
               const std::function<void(support::ArchiveFolder&)>& extend = {});
    // A new program on the same folder (a quit and a restart).
    void Restart();
    // One main-loop pass of 16 ms each, until the condition holds; false
    // when it did not within the limit.
    template <typename Condition> bool RunUntil(Condition condition, int limit = 400)
    {
        for (int i = 0; i < limit; ++i) {
            if (condition()) return true;
            Pass();
        }
        return condition();
    }
    void Pass();
    // A left click (press and release) at a point of the game screen.
    void Click(int32_t x, int32_t y);
    void DoubleClick(int32_t x, int32_t y);
    // Double-clicks slot n of the page the slot screen shows; a save is
    // written and has ended when it returns.
    void DoubleClickSlot(int32_t n);

    MainExecutive& Ex() { return app->executive; }
    plat::FakeWindow& Win() { return *plat::LastFakeWindow(); }
    // The message boxes shown since the last call, and the answers to give.
    std::vector<plat::FakeMessageBox> TakeBoxes();

    plat::sys::FakeClock clock{5000};
    support::TempDir game;
    support::TempDir dataHome;
    std::unique_ptr<CPelwyneApp> app;
};
