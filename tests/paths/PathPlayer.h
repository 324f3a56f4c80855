#pragma once
// The whole program played as a player plays it, on the platform's test
// doubles and the virtual clock: a window without a window drawing on Mesa's
// software renderer, sound on the null device, keys, clicks and the wheel
// posted as the desktop posts them. A path test plays the game along a path
// of features used one after another and compares what it reaches with the
// plain path to the same point: the page text, the choice on screen, the
// buttons that answer, the read marks and the music.
//
// One program runs at a time (they share the virtual clock); a test plays
// one path, takes what it wants to compare, ends the program and plays the
// next. Programs started on the same folder share its saves, as one
// player's evenings do.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/CPelwyneApp.h"
#include "platform/gfx/HeadlessSurface.h"
#include "platform/sys/fake/FakeClock.h"
#include "platform/window/fake/FakeWindow.h"
#include "support/PathGame.h"
#include "support/TempDir.h"

class PathTest : public ::testing::Test {
protected:
    void SetUp() override;
    // Writes the game the test plays into the folder: the path game.
    virtual void WriteGame(const std::string& folder);
    void TearDown() override;

    // Starts the program on the game folder (a fresh copy of the path game
    // for each test, kept across restarts). False when it did not start: the
    // test has then failed with the start's messages, or been skipped where
    // this machine has no OpenGL 3.3 without a display.
    bool Start();
    // Ends the program as closing its window does (the global save is
    // written).
    void Quit();

    // One pass of the main loop after the clock moved on by `ms`.
    void Frame(int32_t ms = 20);
    void Frames(int n);
    // Frames until the condition holds, at most `limit`; whether it held.
    bool FramesUntil(const std::function<bool()>& done, int limit = 600);

    // Input as the window delivers it, handled in the next frame.
    void Post(uint32_t message, uint64_t wParam = 0, int64_t lParam = 0);
    void MoveTo(int32_t x, int32_t y);
    void Click(int32_t x, int32_t y);
    void ClickButton(path_game::Button b);
    void KeyDown(uint32_t vk);
    void KeyUp(uint32_t vk);
    void Key(uint32_t vk);
    // Alt+Enter: full screen on or off.
    void AltEnter();

    // Plays from where the program is to a stop of the story by the plain
    // path: a click on each page, the first item of each choice by its
    // digit key. Fails the test when the stop is not reached.
    void PlayTo(path_game::Stop stop);
    // The stop the story waits at, or -1 when it waits at none.
    int StopNow();
    // Answers the waiting choice with item `item` (0-based) by its digit key.
    void Answer(int item);

    MainExecutive& Ex() { return app->executive; }
    plat::FakeWindow& Win() { return *window; }
    // The message window's page as UTF-8 without its line breaks.
    std::string PageText();
    // The whole window's pixels (BGRA rows from the top).
    std::vector<uint8_t> Screen();
    // Where two screens differ, for a message; empty when they do not.
    static std::string Difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);
    // Read lines of the story (script 0) in the read-flag tables that the
    // global save is written from.
    int ReadLines();
    // The file player's track while it plays, -1 when it does not.
    int32_t FileMusicPlaying();
    int32_t Variable(int32_t id);

    support::TempDir game;
    support::TempDir dataHome;
    plat::sys::FakeClock clock{5000};
    std::unique_ptr<gfx::HeadlessSurface> surface;
    plat::FakeWindow* window = nullptr;
    std::unique_ptr<CPelwyneApp> app;
    int32_t timerElapsed = 0;
};
