#pragma once
// The settings screen, the effect object and the dialogs of the message
// subsystem. Stand-ins until they land.

#include <cstdint>
#include <utility>
#include <vector>

class SystemScreen {
public:
    void Build() {}
    void ReleaseWidgets() {}
    void Draw() {}
    void OnMouseMove(int32_t, int32_t) {}
    void OnLButtonDown(int32_t, int32_t) {}
    int OnLButtonUp(int32_t, int32_t) { return 0; }
    void RestoreButtonImages() {}
    // Per character: 1 when that character's voices are off.
    int32_t CharacterVoiceOff(int32_t character) const
    {
        return character >= 0 && static_cast<size_t>(character) < voiceSwitches.size()
                   ? voiceSwitches[static_cast<size_t>(character)]
                   : 0;
    }
    // Per character: the voice attenuation, a positive number.
    int32_t CharacterVoiceVolume(int32_t character) const
    {
        return character >= 0 && static_cast<size_t>(character) < voiceVolumes.size()
                   ? voiceVolumes[static_cast<size_t>(character)]
                   : 0;
    }
    int32_t savedMode = 0;
    std::vector<int32_t> voiceSwitches;
    std::vector<int32_t> voiceVolumes;
};

class EventTimeline {
public:
    std::vector<std::pair<int32_t, int32_t>> pairs;
    uint32_t lastTick = 0, currentTick = 0;
    int32_t frameTime = 0;
    void ReleaseImages() {}
};

class TabDialog {
public:
    int32_t dialogSettings[2] = {0, 1};
};
class CValueDialog {};
class helpkey {};
