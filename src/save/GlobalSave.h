#pragma once
// The global save "gsave00.dat": what is kept from one run of the game to
// the next outside the save slots — the settings, the read flags of every
// script line, the global variables, the seen-picture flags, the identity
// stamp, the named entries and the call list.
//
// Layout (32-bit little-endian numbers, no gaps):
//   A  head: version, launch counter, full screen, scaling mode, text-speed
//      menu command, voice, effect and music switches, the three fonts, the
//      skip scope, the Ctrl, Shift and Space roles, the show-all-layers flag
//      (offsets 0 to 60); N, then per read-flag table u32 M and M flag bytes
//      for lines 1 to M; G + 1 global values (keys 0 to G, G not stored);
//      u32 K and ceil(K / 8) bytes of flags, least significant bit first
//   B  check word over the set flags and the launch counter
//   C  settings (see GlobalSettings, one byte for the transparency)
//   D  the stamp: four (length, mirror), then four (length, string)
//   E  refresh-rate index, texture filter
//   F  named entries: count, then (name length, name, value) each; the
//      single u32 -1 when the game keeps no additional data
//   G  the ten ids of the call list
// A file that ends after the first field of part E is accepted; what it
// lacks keeps its value.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "save/ReadFlagTable.h"

class GameSettings;

// Values that differ per title and that the program could not know: the
// stamp's masks, the check word's constant and the identity strings. Read
// from the game's settings file; our defaults otherwise.
struct GlobalSaveKeys {
    std::array<uint8_t, 4> masks{0x5A, 0xC3, 0x96, 0x3C};
    uint32_t checkConstant = 0x6E617645;
    // The four identity strings: a version, an owner, a product and a
    // service-pack text. Empty unless the settings give them: the program
    // records nothing of the user or the machine.
    std::array<std::string, 4> identity;

    static GlobalSaveKeys FromSettings(const GameSettings& settings);
};

// The identity record: four strings of at most 128 bytes (a terminating
// zero included in the length), each stored plain and mirrored, masked.
class GlobalSaveStamp {
public:
    static constexpr uint32_t kFieldBytes = 128;

    GlobalSaveStamp();
    // The strings from the keys' identity texts (cut to 127 bytes and a
    // zero; an empty text is an absent value of length 0), then Encode.
    void Capture(const GlobalSaveKeys& keys);
    // The mirrors rebuilt from the strings and their lengths.
    void Encode(const std::array<uint8_t, 4>& masks);
    // Every string byte equals its mirrored, masked byte; a field of length
    // 0 always passes.
    bool Verify(const std::array<uint8_t, 4>& masks) const;

    std::array<std::array<uint8_t, kFieldBytes>, 4> strings{};
    std::array<uint32_t, 4> lengths{};
    std::array<std::array<uint8_t, kFieldBytes>, 4> mirrors{};
};

// The settings the file carries, in the executive's and its parts' terms.
struct GlobalSettings {
    // Part A's head.
    int32_t fullscreen = 0;
    int32_t fullscreenMethod = 1;
    int32_t textSpeedMenuId = 0;
    int32_t voiceEnabled = 1, seEnabled = 1, bgmEnabled = 1;
    std::array<int32_t, 3> fonts{-1, -1, -1};
    int32_t skipScope = 0;
    int32_t ctrlKeyAction = 0, shiftKeyAction = 1, spaceKeyAction = 2;
    int32_t showAllLayers = 0;
    // Part C.
    int32_t bgmVolume = -1000, voiceVolume = -1000, seVolume = -1000;
    int32_t loopSeVolume = -1000, bgVoiceVolume = -1000;
    int32_t voiceSkipAtPageTurn = 0, duckSwitch = 0, loopSeOn = 1;
    int32_t characterDelay = 0, configuredCharacterDelay = 0;
    int32_t autoModeDelay = 125, autoMode = 0;
    int32_t faceRedraw = 1, secondTextSwitch = 0;
    int32_t outline = 1, protectBackground = 0;
    uint8_t transparency = 0;
    uint32_t textColour = 0xFFFFFF, outlineColour = 0;
    std::array<uint32_t, 16> colourTableA{}, colourTableB{};
    int32_t skipEffectsOnAdvance = 1, noEffects = 0, confirmQuit = 1;
    // Characters 0 to 4: 1 when muted, and the voice attenuation as a
    // positive number.
    std::array<int32_t, 5> characterMuted{}, characterVolume{};
    int32_t layerSetting = 0;
    // Part E.
    int32_t refreshRate = 0;
    int32_t textureFilter = 0;
};

struct NamedEntry {
    std::string name;
    int32_t value = 0;
};

// Everything the file holds.
struct GlobalSave {
    uint32_t version = 0;
    uint32_t launchCount = 0;
    GlobalSettings settings;
    // The global-variable bank, keys 0 to G.
    std::vector<int32_t> globals;
    // The seen-picture flags: their count K and the flags 0 or 1. Reading
    // gives every bit of the last byte, 8 x ceil(K / 8) flags.
    int32_t flagCount = 0;
    std::vector<uint8_t> flags;
    GlobalSaveStamp stamp;
    // Whether the game keeps additional data (then the named entries are
    // written), and the entries.
    bool additionalData = false;
    std::vector<NamedEntry> namedEntries;
    std::array<int32_t, 10> callList{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

// The bytes of the file. The read-flag tables are passed beside the rest:
// the executive owns them.
std::vector<uint8_t> WriteGlobalSaveBytes(const GlobalSave& save, const std::vector<const ReadFlagTable*>& tables,
                                          const GlobalSaveKeys& keys);

enum class GlobalSaveVerdict {
    Accepted,
    // The file ends before the check word, or the word does not agree:
    // "グローバルセーブデータを正しく認識できませんでした。"
    Unrecognised,
    // The stamp does not verify, or the file ends between the check word
    // and part E, or a length would overrun its field: the same text and
    // the advice to delete the file.
    DeleteAndRestart,
};

// What a read found. On Accepted `save` and `tables` hold the file; fields
// the file lacked (after part E's first value) hold what `save` held
// before, and tailRead tells which of the texture filter, the named
// entries and the call list were read.
struct GlobalSaveRead {
    GlobalSaveVerdict verdict = GlobalSaveVerdict::Unrecognised;
    bool textureFilterRead = false, namedEntriesRead = false, callListRead = false;
};

// Parses the file into `save` (whose fields serve as the values of what a
// short file lacks) and `tables`. `globalCount` is G, the game's number of
// global variables; save.additionalData says whether part F holds entries.
// The launch counter comes back raised by one. Every count and length is
// checked against the bytes that remain.
GlobalSaveRead ReadGlobalSaveBytes(const uint8_t* bytes, size_t size, int32_t globalCount, const GlobalSaveKeys& keys,
                                   GlobalSave& save, std::vector<ReadFlagTable>& tables);

// The check word of a number of set flags and a launch counter.
uint32_t GlobalSaveCheckWord(uint32_t constant, uint32_t setFlags, uint32_t launchCount);
