// The sound commands through the real tick and dispatcher, on an archive
// with sounds, the null sound device and a sink that records what was heard.
#include "ScriptHarness.h"

#include <cmath>

#include "platform/sound/fake/NullSoundDevice.h"
#include "platform/sound/fake/WavSink.h"
#include "support/ArchiveWriter.h"
#include "support/AudioFixtures.h"
#include "support/ExecutiveAccess.h"
#include "support/TempDir.h"

using executive_access::Modes;

using executive_access::PlayerSettingsOf;

using support::N;
using support::ScriptWriter;

namespace {

// The fixture's archive holds one entry under 'j', two under 'k' and two under 'u'. A null sound
// device writes what it plays into `sink`, timed by the harness clock, so tests can measure
// loudness as well as check flags.
class SoundCommands : public ScriptHarness {
protected:
    void SetUp() override
    {
        ScriptHarness::SetUp();
        support::ArchiveFolder folder = support::MinimalGame();
        folder.Add('j', support::DemoVoice());
        folder.Add('k', support::DemoChime());
        folder.Add('k', support::DemoClick());
        folder.Add('u', support::DemoMusicLoop());
        folder.Add('u', support::DemoMusicLoop());
        // The archive is written to the temporary folder before it is opened, because opening
        // reads the files from disk.
        folder.Write(dir.Path());
        ex.archive.OpenArchivesAndStartScript(dir.Path());
        // The factory captures `this`, so the device it builds feeds this fixture's clock and
        // sink.
        plat::sound::InstallDeviceFactory(
            [this] { return std::unique_ptr<plat::sound::Device>(new plat::sound::NullSoundDevice(clock, &sink)); });
        ex.sound.CreateDirectSound(nullptr);
        // The factory is removed once the one device exists, so no later device creation can reach
        // a lambda that holds this fixture.
        plat::sound::InstallDeviceFactory(nullptr);
        ex.sound.SetStreams(2);
        // A fade step of 100 matches `Pass`, which services sound every 100 ms. Both volumes start
        // at 0; the fade test sets its own music volume.
        ex.sound.fadeTimerStep = 100;
        ex.sound.bgmVolume = 0;
        ex.sound.seVolume = 0;
    }

    // Stops every channel so no sound goes on playing after the test ends.
    void TearDown() override { ex.sound.StopAll(); }

    // Lets time pass: fade ticks every 100 ms, a frame every 20 ms.
    void Pass(int ms)
    {
        // Each loop is one 20 ms frame, so a value of `ms` that is not a multiple of 20 rounds up.
        // For Pass(200), t runs from 0 to 180 in ten frames, and sound is serviced at t=80 and
        // t=180, which is every fifth frame or every 100 ms.
        for (int t = 0; t < ms; t += 20) {
            clock.Advance(20);
            // Sound is serviced before that frame's tick, so the script sees fades that have
            // already advanced.
            if ((t / 20) % 5 == 4) ex.ServiceSound();
            ex.Tick(&window, nullptr);
        }
    }

    // Peak of what was heard from frame `from` on.
    int PeakFrom(uint64_t fromFrame)
    {
        // The device renders lazily, so it catches up to the clock before the sink is read.
        static_cast<plat::sound::NullSoundDevice*>(ex.sound.device.get())->CatchUp();
        int peak = 0;
        // There are two samples per frame, so frame 3 starts at sample 6.
        for (size_t i = fromFrame * 2; i < sink.samples.size(); ++i) peak = std::max(peak, std::abs(sink.samples[i]));
        return peak;
    }

    support::TempDir dir;
    plat::sound::WavSink sink;
};

} // namespace

TEST_F(SoundCommands, EffectPlaysAndIsHeard)
{
    ScriptWriter w;
    w.Command(Opcode::PlaySe, {N(0)});
    Start(w);
    // One run executes the command; `Pass` then lets the device render enough samples to measure.
    Run(1);
    EXPECT_EQ(ex.sound.lastSeNumber, 0);
    Pass(200);
    EXPECT_GT(PeakFrom(0), 1000);
}

TEST_F(SoundCommands, EffectsSwitchOffAndSkippingSilenceEffects)
{
    // With the effects switch off, the number is still recorded but nothing reaches the device.
    ex.sound.seSwitch = 0;
    ScriptWriter w;
    w.Command(Opcode::PlaySe, {N(1)});
    Start(w);
    Run(1);
    Pass(200);
    EXPECT_EQ(ex.sound.lastSeNumber, 1) << "remembered though not played";
    EXPECT_EQ(PeakFrom(0), 0);

    ex.sound.seSwitch = 1;
    // In skip-to-choice mode the effect is dropped, yet the following command still runs.
    // PeakFrom(0) covers the whole recording, including the first half of the test.
    Modes::SetSkipToChoice(ex.modes, 1);
    ScriptWriter s;
    s.Command(Opcode::PlaySe, {N(0)}).Command(Opcode::LetVariable, {support::A(1), N(7)});
    Start(s);
    Run(3);
    EXPECT_EQ(Var(1), 7) << "the skipped effect leaves its line without running anything else";
    EXPECT_EQ(PeakFrom(0), 0);
}

TEST_F(SoundCommands, LoopingSoundStopsAndIsForgottenWithMinusOne)
{
    ScriptWriter w;
    w.Command(Opcode::LoopSe, {N(0)});
    Start(w);
    Run(1);
    EXPECT_EQ(ex.sound.loopSeOn, 1);
    EXPECT_EQ(ex.sound.loopSeNumber, 0);
    ScriptWriter s;
    // Passing -1 both stops the loop and forgets its number.
    s.Command(Opcode::LoopSe, {N(-1)});
    Start(s);
    Run(1);
    EXPECT_EQ(ex.sound.loopSeOn, 0);
    EXPECT_EQ(ex.sound.loopSeNumber, -1);
    // Turning the loop off and on again has no number to restart, so silence after this point
    // shows that -1 really cleared it.
    ex.SetLoopSeEnabled(0);
    ex.SetLoopSeEnabled(1);
    // The device catches up before `before` is taken, so samples from earlier commands are not
    // counted.
    static_cast<plat::sound::NullSoundDevice*>(ex.sound.device.get())->CatchUp();
    const uint64_t before = sink.Frames();
    Pass(300);
    EXPECT_EQ(PeakFrom(before), 0) << "switching on again plays nothing";
}

TEST_F(SoundCommands, VoiceOfAMutedOrMissingCharacterIsNotPlayed)
{
    ex.screens.systemScreen.SetCharacterVoice(0, 0, 300);
    ex.screens.systemScreen.SetCharacterVoice(1, 1, 0);
    ex.textWindow.characterDelay = 30;
    struct Case {
        int32_t voice, character;
        int32_t started, deferred;
    } cases[] = {{0, -1, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    for (const Case& c : cases) {
        ex.sound.voiceStarted = 0;
        ex.sound.voiceDeferred = 0;
        ex.PlayVoiceWithCharacter(c.voice, c.character);
        EXPECT_EQ(ex.sound.voiceStarted, c.started) << c.character;
        EXPECT_EQ(ex.sound.voiceDeferred, c.deferred) << c.character;
    }
    // Character 0 was given 300 and shows here as a voice volume of -300.
    EXPECT_EQ(ex.sound.voiceVolume, -300);
    ex.sound.voiceSwitch = 0;
    ex.PlayVoiceWithCharacter(0, 0);
    EXPECT_EQ(ex.sound.voiceDeferred, 1) << "switched off: marked as skipped";
}

TEST_F(SoundCommands, TheLastVoiceOfThePageIsPlayedAgain)
{
    ex.textWindow.characterDelay = 30;
    ScriptWriter w;
    // Run(2) plays and then stops the voice. The page keeps voice 0, so the third command can
    // replay it.
    w.Command(Opcode::PlayVoice, {N(0), N(0)}).Command(Opcode::StopVoice).Command(Opcode::ReplayVoice);
    Start(w);
    Run(2);
    ASSERT_FALSE(ex.sound.IsVoicePlaying());
    EXPECT_EQ(ex.textWindow.state.pageVoice, 0) << "the page keeps its voice for its history entry";
    Run(1);
    EXPECT_TRUE(ex.sound.IsVoicePlaying());
}

TEST_F(SoundCommands, TheStoredMenuSettingsComeIntoForce)
{
    ex.textWindow.characterDelay = 30;
    PlayerSettingsOf(ex).textSpeedMenuId = 0x800B;
    PlayerSettingsOf(ex).voiceEnabled = 0;
    PlayerSettingsOf(ex).seEnabled = 0;
    PlayerSettingsOf(ex).bgmEnabled = 0;
    ex.ApplyMenuSettings();
    EXPECT_EQ(std::make_pair(ex.textWindow.characterDelay, ex.textWindow.instantText), std::make_pair(0, 1));
    EXPECT_EQ(ex.sound.voiceSwitch, 0);
    EXPECT_EQ(ex.sound.seSwitch, 0);
    EXPECT_EQ(ex.sound.musicSwitch, 0);
    // Text speed 0 means nothing is stored, so `instantText` keeps the 1 set by the first apply.
    PlayerSettingsOf(ex).textSpeedMenuId = 0;
    PlayerSettingsOf(ex).voiceEnabled = PlayerSettingsOf(ex).seEnabled = PlayerSettingsOf(ex).bgmEnabled = 1;
    ex.ApplyMenuSettings();
    EXPECT_EQ(ex.textWindow.instantText, 1) << "no stored text speed: the speed stays";
    EXPECT_EQ(std::make_tuple(ex.sound.voiceSwitch, ex.sound.seSwitch, ex.sound.musicSwitch), std::make_tuple(1, 1, 1));
}

TEST_F(SoundCommands, InstantTextQueuesTheVoiceUntilTheClickWait)
{
    ex.textWindow.instantText = 1;
    ex.PlayVoiceWithCharacter(0, 0);
    EXPECT_EQ(ex.sound.deferredVoicePending, 1);
    EXPECT_EQ(ex.sound.voiceStarted, 0);
    ScriptWriter w;
    w.Text("text");
    Start(w);
    // The click wait is set by hand before the run, because the queued voice is played only once
    // the page waits for a click.
    ex.textWindow.state.clickWait = 1;  // the page waits for a click: the queued voice plays
    Run(1);
    EXPECT_EQ(ex.sound.deferredVoicePending, 0);
    EXPECT_EQ(ex.sound.voiceStarted, 1);
    EXPECT_TRUE(ex.sound.IsVoicePlaying());
}

TEST_F(SoundCommands, UnreadableVoiceCountsAsPlayedSoTheScriptGoesOn)
{
    ex.textWindow.characterDelay = 30;
    // A voice that cannot be read still counts as playing, so a script waiting on it is released
    // by the next update.
    ex.PlayVoiceWithCharacter(7, 0);  // no voice 7 in the archive
    EXPECT_EQ(ex.sound.voicePlaying, 1);
    EXPECT_EQ(ex.sound.Update(), 1) << "the next update ends it at once";
}

TEST_F(SoundCommands, PlainVoiceHoldsTheScriptUntilItEnds)
{
    ScriptWriter w;
    w.Command(Opcode::PlayVoicePlain, {N(0)}).Command(Opcode::LetVariable, {support::A(1), N(5)});
    Start(w);
    // Three runs do not reach the variable, because the voice holds the script.
    Run(3);
    EXPECT_EQ(ex.sound.voiceBlocksScript, 1);
    EXPECT_EQ(Var(1), 0);
    // Five seconds of frames let the voice end and the held command run.
    Pass(5000);
    EXPECT_EQ(ex.sound.voiceBlocksScript, 0);
    EXPECT_EQ(Var(1), 5);
}

TEST_F(SoundCommands, MusicFadesInAndOutOverItsTimes)
{
    // -1000 is the fade's target. A 1000 ms fade-in spans ten 100 ms fade ticks, starting from
    // -10000.
    ex.sound.bgmVolume = -1000;
    ScriptWriter w;
    w.Command(Opcode::PlayStreamFadeIn, {N(0), N(1000)});
    Start(w);
    Run(1);
    EXPECT_EQ(ex.sound.currentStream, 0);
    StreamChannel* ch = ex.sound.streams[0].get();
    double v0;
    {
        // The channel's volume is read under its lock, since the device side reads the same
        // channel.
        std::lock_guard<std::mutex> g(ch->lock);
        v0 = ch->volume;
    }
    EXPECT_DOUBLE_EQ(v0, -10000.0) << "rises from silence";
    Pass(1200);
    {
        std::lock_guard<std::mutex> g(ch->lock);
        EXPECT_DOUBLE_EQ(ch->volume, -1000.0) << "reached the music volume";
    }
    static_cast<plat::sound::NullSoundDevice*>(ex.sound.device.get())->CatchUp();
    const uint64_t mark = sink.Frames();
    Pass(400);
    EXPECT_GT(PeakFrom(mark), 500) << "the music is heard";

    ScriptWriter s;
    // The stream stops being current at once. A 500 ms fade-out is under a second, so the channel
    // stops at the next fade tick, well within 600 ms.
    s.Command(Opcode::StopStream, {N(500)});
    Start(s);
    Run(1);
    EXPECT_EQ(ex.sound.currentStream, -1);
    Pass(600);
    {
        std::lock_guard<std::mutex> g(ch->lock);
        EXPECT_EQ(ch->run, 0) << "under a second: stops at the next fade tick";
    }
}

TEST_F(SoundCommands, StreamPlayedOnceLetsTheNextOneFollowInsteadOfCutting)
{
    ScriptWriter w;
    // Stream 0 plays once, so stream 1 is queued to follow with a switch pending instead of
    // cutting stream 0 off.
    w.Command(Opcode::PlayStream, {N(0)}).Command(Opcode::PlayStreamFadeIn, {N(1), N(0)});
    Start(w);
    Run(2);
    EXPECT_EQ(ex.sound.currentStream, 0);
    EXPECT_EQ(ex.sound.nextStream, 1);
    EXPECT_EQ(ex.sound.switchPending, 1);
}
