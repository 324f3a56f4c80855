/*
 * Puts a new volume or voice into force on the Sound object right away. Where an archive is given,
 * a sample is loaded into sound.fileImage and played on its channel. Each function returns false
 * only when the archive load fails.
 */
#include "ui/SoundPreview.h"

#include "archive/LZW.h"
#include "audio/Sound.h"

bool PreviewEffectVolume(Sound& sound, LZW& archive, int32_t volume)
{
    sound.seVolume = volume;
    if (sound.loopSeOn) sound.RestartLoopSeIfEnded();
    // While the looped effect is lowered, the new volume is only stored in savedLoopSeVolume and
    // not applied to the loop now.
    if (sound.loopSeLowered) sound.savedLoopSeVolume = volume;
    else sound.SetLoopSeVolume(volume);
    if (!archive.LoadSoundEffect(0, sound.fileImage)) return false;
    if (sound.LoadChannel(Sound::kChannelSe, SoundName::Effect(0))) sound.PlaySe();
    return true;
}

void ApplyMusicVolume(Sound& sound, int32_t volume)
{
    sound.bgmVolume = volume;
    sound.SetBgmVolume(volume);
    sound.UpdateDuckedBgmVolume();
}

bool PlayVoiceSample(Sound& sound, LZW& archive, int32_t voice)
{
    if (!archive.LoadVoice(voice, sound.fileImage)) return false;
    if (sound.LoadChannel(Sound::kChannelVoice, SoundName::Voice(voice))) sound.PlayVoice();
    return true;
}
