#pragma once
// The archive object: the open archive files of the game folder, the title's
// configuration, the entry tables by letter, and the caches.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "archive/ArchiveMap.h"
#include "common/GrowBuffer.h"
#include "common/ScriptFile.h"

class ButtonGroup;
class GGClickableMap;

// Index of each title setting, in the order of their tags.
enum ArchiveSetting : int32_t {
    kSetW, kSetH, kSetT, kSetC, kSetF, kSetN, kSetX, kSetY, kSetAT, kSetAL, kSetAB, kSetAR, kSetM,
    kSetFR, kSetFG, kSetFB, kSetBR, kSetBG, kSetBB, kSetL, kSetP, kSetGV, kSetNV, kSetBV, kSetRC,
    kSetRK, kSetNT, kSetNL, kSetNB, kSetNR, kSetNM, kSetGM, kSetTC, kSetTX, kSetTY, kSetNC, kSetNX,
    kSetNY, kSetVR, kSetWH, kSetQS, kSetBS, kSetRE, kSetAV, kSetS, kSetUS,
    kSettingCount
};

class LZW {
public:
    LZW();
    virtual ~LZW();
    LZW(const LZW&) = delete;
    LZW& operator=(const LZW&) = delete;

    // Opens everything in the folder and loads script 0; throws
    // ScriptException on failure.
    void OpenArchivesAndStartScript(const std::string& folder);
    // Loads and splits the script with that id into `script`; 1 or 0.
    int LoadScriptById(int32_t id);
    void ReadBgmFileNames();
    void ReadMediaFileNames();

    // The compositor's id list ('l'); 1 or 0.
    int LoadIdList(std::vector<int32_t>& out);
    // Loads 'd' entry n into the group; 1 or 0.
    int LoadButtonGroup(int32_t n, ButtonGroup& group, int32_t value);
    // Loads 'e' entry n into the map; 1 or 0.
    int LoadClickMap(int32_t n, GGClickableMap& map);
    // The nested table ('q'), appended as owned records.
    int LoadNestedTable(std::vector<struct NestedRecord*>& out);
    // Every (kind, value) pair of the pair entries.
    int LoadPairLists(std::vector<std::pair<int32_t, int32_t>>& out);
    // The number of ids the picture cache holds an entry for.
    int32_t PictureCacheCount() const { return pictureCacheCount; }

    int32_t Setting(ArchiveSetting s) const { return settings[s]; }
    // Number of entries of a table letter.
    int32_t TableSize(char letter) const;

    // The script store: the lines of the current script.
    ScriptFile script;
    int32_t settings[kSettingCount] = {};
    std::string windowTitleText;
    // Records 1, 2, 3, 4, 6 and 7 of the configuration.
    std::string settingsText, breakListA, breakListB, waitList, slotPageLayout, panelGeometry;
    std::string record5Text;
    GrowBuffer mapImages[2]{GrowBuffer(256), GrowBuffer(256)};
    std::vector<std::string> musicFileNames;
    std::vector<std::string> mediaFileNames;
    std::map<int32_t, int32_t> seenPictures;
    int32_t trackedPictureCount = 0;
    int32_t startupScriptNumber = 0;
    int32_t dialogSettings[2] = {0, 1};
    std::map<char, std::vector<ArchiveMap>> tables;
    int32_t pictureCacheCount = 0;
};
