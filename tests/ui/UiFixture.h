#pragma once
// The screens on the recording device over a small game: the screens'
// pictures of support/ScreensGame.h, a voice and an effect for the samples.

#include <gtest/gtest.h>

#include "../graphics/GraphicsFixtures.h"
#include "archive/LZW.h"
#include "audio/Sound.h"
#include "graphics/compose/CDraw.h"
#include "support/ArchiveWriter.h"
#include "support/AudioFixtures.h"
#include "support/ScreensGame.h"
#include "support/TempDir.h"
#include "text/CTextWin.h"

namespace ui_test {

using support::kFirstPanelPicture;

inline support::ArchiveFolder ScreensGame()
{
    support::ArchiveFolder game = support::MinimalGame();
    support::AddScreenPictures(game);
    game.Add('j', support::DemoVoice());
    game.Add('k', support::DemoChime());
    return game;
}

class ScreensTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ScreensGame().Write(dir.Path());
        archive.OpenArchives(dir.Path());
        ASSERT_EQ(InitFakeScene(scene), S_OK);
        compositor.AttachScene(&scene);
        compositor.Init(archive);
        compositor.CreateBackBuffer(1024, 768, 0, 60);
    }

    gfx::FakeDevice& Device() { return Fake(scene); }

    support::TempDir dir;
    LZW archive;
    D3DScene scene;
    CDraw compositor;
    CTextWin text;
    Sound sound;
};

} // namespace ui_test
