// The global save "gsave00.dat" (the settings, the read flags, the global
// variables and the rest that outlives a run) read at start-up and written
// at script commands 2 and 34 and at shutdown; and the read flag of the line
// after the current one.

#include <cerrno>
#include <cstring>

#include "common/ScriptFile.h"
#include "executive/MainExecutive.h"
#include "platform/sys/Files.h"
#include "platform/sys/Log.h"
#include "platform/window/Window.h"

namespace {

constexpr char kUnrecognisedText[] = "グローバルセーブデータを正しく認識できませんでした。";
constexpr char kDeleteAdvice[] = "\n\"gsave00.dat\"を削除後、再び起動してください";
// Only the first characters' voice settings are kept.
constexpr size_t kStoredCharacters = 5;

} // namespace

GlobalSave MainExecutive::CaptureGlobalSave()
{
    GlobalSave g;
    CTextWin& t = textWindow;
    g.version = static_cast<uint32_t>(saving.saveVersion);
    g.launchCount = static_cast<uint32_t>(saving.launchCount);
    GlobalSettings& s = g.settings;
    s.fullscreen = screenModes.fullscreen;
    s.fullscreenMethod = screenModes.fullscreenMethod;
    s.textSpeedMenuId = playerSettings.textSpeedMenuId;
    s.voiceEnabled = playerSettings.voiceEnabled;
    s.seEnabled = playerSettings.seEnabled;
    s.bgmEnabled = playerSettings.bgmEnabled;
    s.fonts = {playerSettings.pageSettingA, playerSettings.pageSettingB, playerSettings.pageSettingC};
    s.skipScope = modes.SkipUnreadAllowed() ? 1 : 0;
    s.ctrlKeyAction = playerSettings.ctrlKeyAction;
    s.shiftKeyAction = playerSettings.shiftKeyAction;
    s.spaceKeyAction = playerSettings.spaceKeyAction;
    s.showAllLayers = compositor.ExclusionSwitch();

    s.bgmVolume = sound.bgmVolume;
    s.voiceVolume = sound.voiceVolume;
    s.seVolume = sound.seVolume;
    // A looping channel lowered under a voice keeps its own volume aside.
    s.loopSeVolume = sound.loopSeLowered ? sound.savedLoopSeVolume : sound.loopSeVolume;
    s.bgVoiceVolume = sound.bgVoiceLowered ? sound.savedBgVoiceVolume : sound.bgVoiceVolume;
    s.voiceSkipAtPageTurn = sound.voiceSkipAtPageTurn;
    s.duckSwitch = sound.duckSwitch;
    s.loopSeOn = sound.loopSeSwitch;
    s.characterDelay = t.characterDelay;
    s.configuredCharacterDelay = t.configuredCharacterDelay;
    s.autoModeDelay = t.autoModeDelay;
    s.autoMode = modes.AutoMode() ? 1 : 0;
    s.faceRedraw = playerSettings.systemScreenSetting2;
    s.secondTextSwitch = playerSettings.systemScreenSetting;
    s.outline = t.outlineFlag;
    s.protectBackground = t.backgroundFlag;
    s.transparency = t.windowAlpha;
    s.textColour = t.textColor;
    s.outlineColour = t.outlineColor;
    s.colourTableA = t.colourTableA;
    s.colourTableB = t.colourTableB;
    s.skipEffectsOnAdvance = playerSettings.skipEffectsOnAdvance;
    s.noEffects = playerSettings.noEffects;
    s.confirmQuit = playerSettings.confirmQuit;
    for (size_t i = 0; i < kStoredCharacters; ++i) {
        s.characterMuted[i] = screens.systemScreen.CharacterVoiceOff(static_cast<int32_t>(i));
        s.characterVolume[i] = screens.systemScreen.CharacterVoiceVolume(static_cast<int32_t>(i));
    }
    s.layerSetting = compositor.AlternativeSwitch();
    s.refreshRate = screenModes.refreshRateChoice;
    s.textureFilter = screenModes.screenFilter;

    g.globals.assign(static_cast<size_t>(std::max(scriptVariables.globalVariableCount, 0)) + 1, 0);
    for (size_t k = 0; k < g.globals.size(); ++k)
        if (auto it = scriptVariables.globalVariables.find(static_cast<int32_t>(k)); it != scriptVariables.globalVariables.end()) g.globals[k] = it->second;
    g.flagCount = std::max(archive.trackedPictureCount, 0);
    g.flags.assign(static_cast<size_t>(g.flagCount), 0);
    for (const auto& [id, seen] : archive.seenPictures)
        if (id >= 0 && id < g.flagCount && seen != 0) g.flags[static_cast<size_t>(id)] = 1;
    g.stamp = saving.globalSaveStamp;
    g.additionalData = archive.dialogSettings[0] == 1;
    g.namedEntries = saving.namedEntries;
    g.callList = calls.callList;
    return g;
}

void MainExecutive::ApplyGlobalSave(const GlobalSave& g, const GlobalSaveRead& read, std::vector<ReadFlagTable>& tables)
{
    CTextWin& t = textWindow;
    saving.launchCount = static_cast<int32_t>(g.launchCount);
    const GlobalSettings& s = g.settings;
    screenModes.fullscreen = s.fullscreen;
    screenModes.fullscreenMethod = s.fullscreenMethod;
    playerSettings.textSpeedMenuId = s.textSpeedMenuId;
    playerSettings.voiceEnabled = s.voiceEnabled;
    playerSettings.seEnabled = s.seEnabled;
    playerSettings.bgmEnabled = s.bgmEnabled;
    playerSettings.pageSettingA = s.fonts[0];
    playerSettings.pageSettingB = s.fonts[1];
    playerSettings.pageSettingC = s.fonts[2];
    t.faceIndex = s.fonts;
    modes.SetSkipUnreadAllowed(s.skipScope != 0);
    playerSettings.ctrlKeyAction = s.ctrlKeyAction;
    playerSettings.shiftKeyAction = s.shiftKeyAction;
    playerSettings.spaceKeyAction = s.spaceKeyAction;
    compositor.SetExclusionSwitch(s.showAllLayers);
    // The menu's settings take effect as the menu would give them.
    ApplyMenuSettings();

    while (readMarks.readFlagTables.size() < tables.size()) readMarks.readFlagTables.push_back(std::make_unique<ReadFlagTable>());
    for (size_t i = 0; i < tables.size(); ++i) {
        ReadFlagTable& own = *readMarks.readFlagTables[i];
        tables[i].ForEachLine([&](int32_t line, uint8_t flag) { own[line] = flag; });
    }
    for (size_t k = 0; k < g.globals.size(); ++k) scriptVariables.globalVariables[static_cast<int32_t>(k)] = g.globals[k];
    archive.trackedPictureCount = g.flagCount;
    // A flag without an entry reads as clear: only the set ones are entered,
    // so that a long bitmap of clear flags costs nothing.
    for (size_t i = 0; i < g.flags.size(); ++i) {
        const auto id = static_cast<int32_t>(i);
        if (g.flags[i] != 0) archive.seenPictures[id] = g.flags[i];
        else if (auto it = archive.seenPictures.find(id); it != archive.seenPictures.end()) it->second = 0;
    }

    sound.bgmVolume = s.bgmVolume;
    sound.voiceVolume = s.voiceVolume;
    sound.seVolume = s.seVolume;
    sound.loopSeVolume = s.loopSeVolume;
    sound.bgVoiceVolume = sound.savedBgVoiceVolume = s.bgVoiceVolume;
    sound.voiceSkipAtPageTurn = s.voiceSkipAtPageTurn;
    sound.duckSwitch = s.duckSwitch;
    sound.loopSeSwitch = s.loopSeOn;
    sound.UpdateDuckedBgmVolume();
    t.characterDelay = s.characterDelay;
    t.configuredCharacterDelay = s.configuredCharacterDelay;
    t.autoModeDelay = s.autoModeDelay;
    modes.LoadAutoMode(s.autoMode != 0);
    playerSettings.systemScreenSetting2 = s.faceRedraw;
    playerSettings.systemScreenSetting = s.secondTextSwitch;
    t.outlineFlag = s.outline;
    t.backgroundFlag = s.protectBackground;
    t.windowAlpha = s.transparency;
    t.textColor = s.textColour;
    t.outlineColor = s.outlineColour;
    t.colourTableA = s.colourTableA;
    t.colourTableB = s.colourTableB;
    playerSettings.skipEffectsOnAdvance = s.skipEffectsOnAdvance;
    playerSettings.noEffects = s.noEffects;
    playerSettings.confirmQuit = s.confirmQuit;
    for (size_t i = 0; i < kStoredCharacters; ++i)
        screens.systemScreen.SetCharacterVoice(static_cast<int32_t>(i), s.characterMuted[i], s.characterVolume[i]);
    compositor.SetAlternativeSwitch(s.layerSetting);

    saving.globalSaveStamp = g.stamp;
    screenModes.refreshRateChoice = s.refreshRate;
    if (read.textureFilterRead) screenModes.screenFilter = s.textureFilter;
    if (read.namedEntriesRead) saving.namedEntries = g.namedEntries;
    if (read.callListRead) calls.callList = g.callList;
}

int MainExecutive::ReadGlobalSave()
{
    // No file is the first run: every setting keeps its default.
    if (saveFolder.empty()) return 1;
    const std::string path = plat::sys::JoinPath(saveFolder, kGlobalSaveFileName);
    int error = 0;
    const auto bytes = plat::sys::ReadWholeFile(path, &error);
    if (!bytes && (error == ENOENT || error == ENOTDIR)) return 1;
    if (!bytes) {
        // A file that is there but cannot be read is no first run: the game
        // goes on with the defaults, and the file is not written over.
        saving.globalSaveKept = true;
        plat::sys::LogWarning("cannot read the global save " + path + ": " + std::strerror(error) +
                              "; it is left as it is and not written in this run");
        if (windowHandle) windowHandle->MessageBox(kUnrecognisedText, TitleCaption(), plat::MB_ICONEXCLAMATION);
        return 1;
    }
    GlobalSave save = CaptureGlobalSave();
    std::vector<ReadFlagTable> tables;
    const GlobalSaveRead read =
        ReadGlobalSaveBytes(bytes->data(), bytes->size(), scriptVariables.globalVariableCount, saving.globalSaveKeys, save, tables);
    if (read.verdict != GlobalSaveVerdict::Accepted) {
        // Nothing of a refused file is taken; the start-up ends.
        std::string text = kUnrecognisedText;
        if (read.verdict == GlobalSaveVerdict::DeleteAndRestart) text += kDeleteAdvice;
        plat::sys::LogWarning("the global save " + path + " was refused");
        if (windowHandle) {
            windowHandle->MessageBox(text, TitleCaption(), plat::MB_ICONEXCLAMATION);
            windowHandle->PostMessage(plat::WM_CLOSE);
        }
        return 0;
    }
    ApplyGlobalSave(save, read, tables);
    return 1;
}

void MainExecutive::WriteGlobalSave()
{
    // The folder is chosen at start-up; without one there is nowhere to
    // write. A file that could not be read at start-up is kept as it is.
    if (saveFolder.empty() || saving.globalSaveKept) return;
    CTextWin& t = textWindow;
    playerSettings.pageSettingA = t.faceIndex[0];
    playerSettings.pageSettingB = t.faceIndex[1];
    playerSettings.pageSettingC = t.faceIndex[2];
    // The identity is taken in the run that found no global save.
    if (saving.launchCount == 0) saving.globalSaveStamp.Capture(saving.globalSaveKeys);
    const GlobalSave save = CaptureGlobalSave();
    std::vector<const ReadFlagTable*> tables;
    for (const auto& table : readMarks.readFlagTables) tables.push_back(table.get());
    std::vector<uint8_t> bytes = WriteGlobalSaveBytes(save, tables, saving.globalSaveKeys);
    // Written off the frame's thread: scripts call it often.
    saveWriter.Write(plat::sys::JoinPath(saveFolder, kGlobalSaveFileName), std::move(bytes), SaveWriter::Kind::Global);
}

int32_t MainExecutive::CheckNextLineRead()
{
    ScriptLine line;
    archive.script.CurrentLine(line);
    int32_t script = position.scriptNumber, next = position.currentLineNumber + 1;
    if (line.Equals(kFileEndText)) {
        // At the end of a called script the line after the call is next.
        if (position.callStack.empty()) return readMarks.displayReadFlag;
        script = position.callStack.back().scriptNumber;
        next = static_cast<int32_t>(static_cast<uint32_t>(position.callStack.back().lineIndex) + 1u);
    }
    if (script < 0 || static_cast<size_t>(script) >= readMarks.readFlagTables.size()) return readMarks.displayReadFlag;
    readMarks.displayReadFlag = (*readMarks.readFlagTables[static_cast<size_t>(script)])[next];
    return readMarks.displayReadFlag;
}
