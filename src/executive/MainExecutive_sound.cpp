// The sound commands: voices, effects, the looping sound and background
// voice, the music streams, and the switches that turn each of them on and
// off. The audio object owns the channels and the stream workers; these
// decide what is loaded, on which channel, at which volume and when.

#include "executive/MainExecutive.h"

Sound::MusicLoader MainExecutive::MusicFromArchive()
{
    return [this](int32_t number, GrowBuffer& image) { return archive.LoadMusic(number, image); };
}

void MainExecutive::ServiceSound() { sound.FadeStreams(); }

void MainExecutive::PlayVoiceWithCharacter(int32_t voice, int32_t character)
{
    if (skipModes.skipToChoice != 0 || skipModes.skipToUnread != 0 || voice == -1 || character == -1) return;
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
    if (sound.LoadChannel(Sound::kChannelVoice)) {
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
    if (sound.LoadChannel(Sound::kChannelVoice)) {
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
    if (skipModes.skipToChoice != 0 || skipModes.skipToUnread != 0) return;
    const int32_t effect = ReadIntArg("");
    if (effect == -1) return;
    sound.lastSeNumber = effect;
    if (sound.seSwitch == 0) return;
    if (archive.LoadSoundEffect(effect, sound.fileImage) && sound.LoadChannel(Sound::kChannelSe)) sound.PlaySe();
}

void MainExecutive::PlaySe(int32_t effect)
{
    if (effect == -1) return;
    sound.lastSeNumber = effect;
    if (sound.seSwitch == 0) return;
    if (archive.LoadSoundEffect(effect, sound.fileImage) && sound.LoadChannel(Sound::kChannelSe2)) sound.PlaySe2();
}

void MainExecutive::OpStopSe() { sound.StopSe(); }

void MainExecutive::OpLoopSe()
{
    const int32_t n = ReadIntArg("");
    if (n == -1) {
        sound.StopLoopSe();
        sound.loopSeNumber = -1;
        sound.loopSeOn = 0;
        return;
    }
    sound.loopSeNumber = n;
    sound.loopSeOn = 1;
    if (skipModes.skipToChoiceFilter || sound.loopSeSwitch == 0) return;
    if (!archive.LoadSoundEffect(n, sound.fileImage)) return;
    sound.StopLoopSe();
    if (sound.LoadChannel(Sound::kChannelLoopSe)) sound.PlayLoopSe();
}

void MainExecutive::OpPlayBgVoice()
{
    const int32_t n = ReadIntArg("");
    if (n == -1) {
        sound.StopBgVoice();
        sound.bgVoiceNumber = -1;
        sound.bgVoiceOn = 0;
        return;
    }
    sound.bgVoiceNumber = n;
    sound.bgVoiceOn = 1;
    if (skipModes.skipToChoiceFilter || sound.bgVoiceSwitch == 0) return;
    if (!archive.LoadSoundEffect(n, sound.fileImage)) return;
    sound.StopBgVoice();
    if (sound.LoadChannel(Sound::kChannelBgVoice)) sound.PlayBgVoice();
}

void MainExecutive::OpPlayBgm()
{
    const int32_t n = ReadIntArg("");
    if (n == -1 || n == sound.bgmNumber) return;
    sound.bgmNumber = n;
    // While skipping the number is only remembered.
    if (sound.musicSwitch && skipModes.skipToChoice == 0 && skipModes.skipToUnread == 0) sound.StartBgm(n);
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
    if (skipModes.skipping || skipModes.skipToUnread == 1) {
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
    sound.PlayStreamLooped(n, ms, skipModes.skipToChoiceFilter != 0, textWindow.skipInEffect != 0, MusicFromArchive());
}

void MainExecutive::OpStopStream()
{
    const int32_t ms = ReadIntArg("");
    sound.StopStreamFaded(ms, skipModes.skipToChoiceFilter != 0, textWindow.skipInEffect != 0);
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

void MainExecutive::SetLoopSeEnabled(int32_t v)
{
    if (v == 0) {
        sound.loopSeSwitch = 0;
        sound.StopLoopSe();
    } else if (v == 1) {
        sound.loopSeSwitch = 1;
        if (sound.loopSeOn == 1 && archive.LoadSoundEffect(sound.loopSeNumber, sound.fileImage)) {
            sound.StopLoopSe();
            if (sound.LoadChannel(Sound::kChannelLoopSe)) sound.PlayLoopSe();
        }
    }
}

void MainExecutive::SetBgVoiceEnabled(int32_t v)
{
    if (v == 0) {
        sound.bgVoiceSwitch = 0;
        sound.StopBgVoice();
    } else if (v == 1) {
        sound.bgVoiceSwitch = 1;
        if (sound.bgVoiceOn == 1 && archive.LoadSoundEffect(sound.bgVoiceNumber, sound.fileImage)) {
            sound.StopBgVoice();
            if (sound.LoadChannel(Sound::kChannelBgVoice)) sound.PlayBgVoice();
        }
    }
}
