#pragma once
// The settings screen, the effect object and the dialogs of the message
// subsystem. Stand-ins until they land.

#include <cstdint>
#include <utility>
#include <vector>

#include "graphics/compose/EventTimeline.h"

class CDraw;
class CTextWin;
class D3DScene;
class LZW;
class Sound;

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

    // What the executive hands over when it sets the screen up.
    LZW* archive = nullptr;
    CDraw* compositor = nullptr;
    Sound* sound = nullptr;
    CTextWin* textWindow = nullptr;
    D3DScene* scene = nullptr;
    uint32_t startTick = 0;
    int32_t counters[3] = {};
    // Copies of the executive's settings, in the order they are handed over:
    // no effects, ask before quitting, skip effects when advancing, the Ctrl,
    // Shift and Space roles, full screen, skip unread, voices, effects,
    // music, and the two values the screen shows.
    int32_t noEffects = 0, confirmQuit = 1, skipEffectsOnAdvance = 1;
    int32_t ctrlKeyAction = 0, shiftKeyAction = 1, spaceKeyAction = 2;
    int32_t fullscreen = 0, skipUnreadAllowed = 0;
    int32_t voiceEnabled = 1, seEnabled = 1, bgmEnabled = 1;
    int32_t setting2 = 1, setting = 0;
    // The timeline's pairs by kind: pictures (0), kind 1, variables (2) with
    // their current values beside them, and kind 3.
    std::vector<int32_t> kind0, kind1, kind2, kind2Values, kind3;
};


class TabDialog {
public:
    int32_t dialogSettings[2] = {0, 1};
};
class CValueDialog {};
class helpkey {};
