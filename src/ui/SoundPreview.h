#pragma once
// What the settings screen and the settings dialog's sound page do when the
// player lets go of a volume control: the new volume put in force at once,
// with a sample to hear it by.

#include <cstdint>

class LZW;
class Sound;

// The effect volume, which the looped effect of the scene follows; then
// sample effect 0 played at it. False when the sample could not be loaded.
bool PreviewEffectVolume(Sound& sound, LZW& archive, int32_t volume);
// The music volume in force, with the lowered volume used while a voice
// plays.
void ApplyMusicVolume(Sound& sound, int32_t volume);
// Voice n played at the sound's voice volume; false when it could not be
// loaded.
bool PlayVoiceSample(Sound& sound, LZW& archive, int32_t voice);
