#pragma once
// The settings dialog's sound page: the music, effect, background-voice
// (and hidden voice) volumes with their switches. Letting go of a trackbar
// puts its volume in force at once, with a sample to hear it by.

#include <cstdint>

class LZW;
class Sound;
namespace plat {
class DialogModel;
enum class ScrollCode;
} // namespace plat

// Positions are attenuations shown as 0..5000, 0 loudest.
class CVolumeSet {
public:
    static constexpr int32_t kDefaultPosition = 1000;

    // Binds the fields to the page's controls and events.
    void Attach(plat::DialogModel& model);
    void SetControls(plat::DialogModel& model) const;
    void OnCommand(plat::DialogModel& model, int32_t id);
    void OnHScroll(plat::DialogModel& model, int32_t id, plat::ScrollCode code);
    // A trackbar let go: the volume heard at once.
    void PreviewSlider(plat::DialogModel& model, int32_t id);

    int32_t bgmPosition = kDefaultPosition;
    int32_t voicePosition = kDefaultPosition;
    int32_t sePosition = kDefaultPosition;
    int32_t bgVoicePosition = kDefaultPosition;
    int32_t voiceOn = 1, seOn = 1, bgmOn = 1, bgVoiceOn = 1;
    int32_t voiceSkipAtPageTurn = 0;
    int32_t duckDuringVoice = 0;
    Sound* sound = nullptr;
    LZW* archive = nullptr;
};
