// What a save holds of the music does not depend on whether the music was
// switched on when the game was loaded: a track running in the game is
// recorded as running, and plays after a load with the music on.

#include "SaveGame.h"

#include "platform/sys/Cp932.h"

using executive_access::PlayerSettingsOf;

using executive_access::WaitsOf;

using support::A;
using support::N;
using support::ScriptWriter;

namespace {

// Music (stream 0), a page, then a selection page whose button is the
// snapshot point; a last page.
std::map<int32_t, ScriptWriter> MusicScripts()
{
    ScriptWriter start;
    start.Command(Opcode::PlayStreamFadeIn, {N(0), N(-1)});
    start.Command(Opcode::ShowTextWindow, {N(9999)});
    start.Text(Utf8ToCp932("あいうえお"));
    start.Command(Opcode::WaitClick);
    start.Command(Opcode::OpenSelectionWindow, {N(0), A(3), N(9999)});
    start.Text(Utf8ToCp932("かきくけこ"));
    start.Command(Opcode::WaitClick);
    return {{0, start}};
}

bool Playing(StreamChannel& stream)
{
    std::lock_guard<std::mutex> guard(stream.lock);
    return stream.run == 1 && stream.keep == 1 && stream.buffer != nullptr;
}

} // namespace

TEST_F(SaveGame, ATrackLoadedWithTheMusicOffIsSavedAsRunningAndPlaysAfterALoadWithItOn)
{
    Start(MusicScripts());
    MainExecutive& ex = Ex();
    StreamChannel& track = *ex.sound.streams[0];
    const auto toPage = [&] {
        return RunUntil([&] {
            if (ex.textWindow.state.clickWait) Click(500, 300);
            return WaitsOf(ex).clickableChoiceShown == 1;
        });
    };
    // Click the page's button (the snapshot) and quick save there.
    const auto snapshotAndQuickSave = [&] {
        Click(50, 25);
        Pass();
        ex.QuickSave();
        ex.WaitForSaveWrites();
        Pass();
    };
    const auto quickLoad = [&] {
        Win().answers = {plat::IDYES};
        ex.QuickLoad();
        Pass();
        TakeBoxes();
    };
    // The player's music switch, as the settings apply it.
    const auto music = [&](int32_t on) {
        PlayerSettingsOf(ex).bgmEnabled = on;
        ex.ApplyMenuSettings();
    };
    ASSERT_TRUE(toPage());
    ASSERT_TRUE(Playing(track));
    snapshotAndQuickSave();

    // The player switches the music off and loads: nothing plays.
    music(0);
    quickLoad();
    ASSERT_TRUE(toPage());
    EXPECT_FALSE(Playing(track));
    EXPECT_EQ(ex.sound.currentStream, 0);
    // A new snapshot of that game, saved.
    snapshotAndQuickSave();

    // With the music on again, that save's load plays its track.
    music(1);
    quickLoad();
    ASSERT_TRUE(toPage());
    EXPECT_TRUE(Playing(track));
    EXPECT_EQ(ex.sound.currentStream, 0);
}
