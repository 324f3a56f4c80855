// The sound commands: voices, effects, the looping sound and background
// voice, the music streams, and the switches that turn each of them on and
// off. The audio object owns the channels and the stream workers; these
// decide what is loaded, on which channel, at which volume and when.

#include "executive/MainExecutive.h"

namespace {

// The scene's looping sound and the background voice: the script and the
// player's switch start and stop each of them alike.
struct LoopingChannel {
    int32_t Sound::*number;   // what the script asked for; -1 none
    int32_t Sound::*on;       // the script wants it playing
    int32_t Sound::*enabled;  // the player's switch
    int32_t channel;
    void (Sound::*stop)();
    void (Sound::*play)();
};

constexpr LoopingChannel kLoopSe{&Sound::loopSeNumber,  &Sound::loopSeOn,   &Sound::loopSeSwitch,
                                 Sound::kChannelLoopSe, &Sound::StopLoopSe, &Sound::PlayLoopSe};
constexpr LoopingChannel kBgVoice{&Sound::bgVoiceNumber,  &Sound::bgVoiceOn,   &Sound::bgVoiceSwitch,
                                  Sound::kChannelBgVoice, &Sound::StopBgVoice, &Sound::PlayBgVoice};

// Effect n in place of what the channel plays; nothing changes when the
// archive has no such effect.
void RestartLooping(Sound& sound, LZW& archive, const LoopingChannel& c, int32_t n)
{
    if (!archive.LoadSoundEffect(n, sound.fileImage)) return;
    (sound.*c.stop)();
    if (sound.LoadChannel(c.channel, SoundName::Effect(n))) (sound.*c.play)();
}

// The script's command: effect n on the channel, or -1 to stop it. While
// skipping to a choice, or with the channel switched off, it is only
// remembered.
void SetLooping(Sound& sound, LZW& archive, const LoopingChannel& c, int32_t n, bool skipping)
{
    if (n == -1) {
        (sound.*c.stop)();
        sound.*c.number = -1;
        sound.*c.on = 0;
        return;
    }
    sound.*c.number = n;
    sound.*c.on = 1;
    if (skipping || sound.*c.enabled == 0) return;
    RestartLooping(sound, archive, c, n);
}

// The player's switch: off stops the channel, on plays again what the
// script asked for.
void SwitchLooping(Sound& sound, LZW& archive, const LoopingChannel& c, int32_t v)
{
    if (v == 0) {
        sound.*c.enabled = 0;
        (sound.*c.stop)();
    } else if (v == 1) {
        sound.*c.enabled = 1;
        if (sound.*c.on == 1) RestartLooping(sound, archive, c, sound.*c.number);
    }
}

} // namespace

Sound::MusicLoader MainExecutive::MusicFromArchive()
{
    return [this](int32_t number, GrowBuffer& image) { return archive.LoadMusic(number, image); };
}

void MainExecutive::ServiceSound() { sound.FadeStreams(); }

void MainExecutive::PlayVoiceWithCharacter(int32_t voice, int32_t character)
{
    if (modes.ScriptedSkip() || voice == -1 || character == -1) return;
    if (sound.voiceSwitch == 0 || textWindow.skipInEffect) {
        sound.voiceDeferred = 1;
        return;
    }
    if (screens.systemScreen.CharacterVoiceOff(character) == 1) return;
    sound.voiceVolume = -screens.systemScreen.CharacterVoiceVolume(character);
    if (textWindow.instantText || textWindow.characterDelay == 0) {
        // Played when the page's click wait begins.
        sound.deferredVoicePending = 1;
        sound.lastVoiceNumber = voice;
        sound.lastVoiceSpeaker = character;
        return;
    }
    sound.voiceDeferred = 0;
    const int loaded = archive.LoadVoice(voice, sound.fileImage);
    sound.lastVoiceNumber = voice;
    sound.lastVoiceSpeaker = character;
    if (!loaded) {
        sound.voicePlaying = 1;
        return;
    }
    if (sound.LoadChannel(Sound::kChannelVoice, SoundName::Voice(voice))) {
        sound.PlayVoice();
        sound.voiceStarted = 1;
    }
}

void MainExecutive::OpPlayVoice()
{
    const int32_t voice = ReadIntArg("");
    const int32_t character = ReadIntArg("");
    // The page keeps its voice: the history row of the page and a replay
    // play it again.
    textWindow.state.pageVoice = voice;
    textWindow.state.pageVoiceCharacter = character;
    PlayVoiceWithCharacter(voice, character);
}

void MainExecutive::OpPlayVoicePlain()
{
    const int32_t voice = ReadIntArg("");
    textWindow.state.pageVoice = voice;
    if (voice == -1) return;
    if (sound.voiceSwitch == 0 || textWindow.skipInEffect) {
        sound.voiceDeferred = 1;
        return;
    }
    sound.voiceDeferred = 0;
    if (!archive.LoadVoice(voice, sound.fileImage)) {
        sound.voicePlaying = 1;
        return;
    }
    sound.voiceVolume = sound.seVolume;
    if (sound.LoadChannel(Sound::kChannelVoice, SoundName::Voice(voice))) {
        // This voice does not lower the music.
        const int32_t duck = sound.duckSwitch;
        sound.duckSwitch = 0;
        sound.PlayVoice();
        sound.duckSwitch = duck;
        sound.voiceBlocksScript = 1;
    }
}

void MainExecutive::OpReplayVoice()
{
    PlayVoiceWithCharacter(textWindow.state.pageVoice, textWindow.state.pageVoiceCharacter);
    sound.voiceStarted = 0;
}

void MainExecutive::OpStopVoice()
{
    sound.StopVoice();
    sound.SetBgmVolume(sound.bgmVolume);
}

void MainExecutive::OpPlaySe()
{
    // While skipping to a choice or to unread text the operand stays unread.
    if (modes.ScriptedSkip()) return;
    const int32_t effect = ReadIntArg("");
    if (effect == -1) return;
    sound.lastSeNumber = effect;
    if (sound.seSwitch == 0) return;
    if (archive.LoadSoundEffect(effect, sound.fileImage) &&
        sound.LoadChannel(Sound::kChannelSe, SoundName::Effect(effect)))
        sound.PlaySe();
}

void MainExecutive::PlaySe(int32_t effect)
{
    if (effect == -1) return;
    sound.lastSeNumber = effect;
    if (sound.seSwitch == 0) return;
    if (archive.LoadSoundEffect(effect, sound.fileImage) &&
        sound.LoadChannel(Sound::kChannelSe2, SoundName::Effect(effect)))
        sound.PlaySe2();
}

void MainExecutive::OpStopSe() { sound.StopSe(); }

void MainExecutive::OpLoopSe()
{
    const int32_t n = ReadIntArg("");
    SetLooping(sound, archive, kLoopSe, n, modes.Filtering());
}

void MainExecutive::OpPlayBgVoice()
{
    const int32_t n = ReadIntArg("");
    SetLooping(sound, archive, kBgVoice, n, modes.Filtering());
}

void MainExecutive::OpPlayBgm()
{
    const int32_t n = ReadIntArg("");
    if (n == -1 || n == sound.bgmNumber) return;
    sound.bgmNumber = n;
    // While skipping the number is only remembered.
    if (sound.musicSwitch && !modes.ScriptedSkip()) sound.StartBgm(n);
}

void MainExecutive::OpStopBgm()
{
    sound.StopBgm();
    sound.bgmPlaying = 0;
    sound.bgmNumber = -1;
    sound.ReleaseDirectShow();
}

void MainExecutive::OpFadeOutBgm()
{
    // While skipping the music stops at once.
    if (modes.Skipping() || modes.SkipToUnread() == 1) {
        OpStopBgm();
        return;
    }
    if (!sound.bgmPlaying || sound.musicSwitch != 1) return;
    sound.bgmFadeMs = 0;
    sound.bgmFadeVolume = sound.bgmVolume;
    sound.bgmNumber = -1;
    // The tick carries the fade on and runs no script until it ends.
    sound.FadeOutBgmStep(0);
}

void MainExecutive::OpPlayLineVoice()
{
    const TextBacklog& history = textWindow.history;
    const int32_t voice = history.GetPageVoice(history.browseIndex);
    if (voice == -1) return;
    if (sound.voiceSwitch != 0 && !textWindow.skipInEffect) sound.voiceDeferred = 0;
    PlayBacklogVoice(voice, history.GetPageSpeaker(history.browseIndex), false);
}

void MainExecutive::OpPlayStream()
{
    const int32_t n = ReadIntArg("");
    sound.PlayStreamOnce(n, MusicFromArchive());
}

void MainExecutive::OpPlayStreamFadeIn()
{
    const int32_t n = ReadIntArg("");
    const int32_t ms = ReadIntArg("");
    sound.PlayStreamLooped(n, ms, modes.Filtering(), textWindow.skipInEffect != 0, MusicFromArchive());
}

void MainExecutive::OpStopStream()
{
    const int32_t ms = ReadIntArg("");
    sound.StopStreamFaded(ms, modes.Filtering(), textWindow.skipInEffect != 0);
}

void MainExecutive::SetVoiceEnabled(int32_t v)
{
    if (v == 0 || v == 1) sound.voiceSwitch = v;
}

void MainExecutive::SetSeEnabled(int32_t v)
{
    if (v != 0 && v != 1) return;
    sound.seSwitch = v;
    if (v == 0) sound.StopSe();
}

void MainExecutive::SetBgmEnabled(int32_t v)
{
    if (v == 0) sound.StopStream();
    else if (v == 1) sound.ResumeBgm(MusicFromArchive());
}

void MainExecutive::ApplyMenuSettings()
{
    if (playerSettings.textSpeedMenuId != 0) SetTextSpeedFromMenu(playerSettings.textSpeedMenuId);
    SetVoiceEnabled(playerSettings.voiceEnabled);
    SetSeEnabled(playerSettings.seEnabled);
    SetBgmEnabled(playerSettings.bgmEnabled);
}

void MainExecutive::SetLoopSeEnabled(int32_t v) { SwitchLooping(sound, archive, kLoopSe, v); }

void MainExecutive::SetBgVoiceEnabled(int32_t v) { SwitchLooping(sound, archive, kBgVoice, v); }
