#include "archive/LZW.h"

#include "common/ScriptException.h"
#include "platform/sys/Files.h"

// Stand-in until the archive reader lands: it checks that the game folder
// holds the configuration file and gives the default title settings.

LZW::LZW() = default;
LZW::~LZW() = default;

void LZW::OpenArchivesAndStartScript(const std::string& folder)
{
    if (plat::sys::FindFileNoCase(folder, "Arc00.dat").empty())
        throw ScriptException("ファイルを開けませんでした。 err 00");
    settings[kSetW] = 1024;
    settings[kSetH] = 768;
    windowTitleText = "Ostrevane";
    if (!LoadScriptById(0)) throw ScriptException("開始スクリプトを開けません");
}

int LZW::LoadScriptById(int32_t)
{
    script.SplitLines(nullptr, 0);
    script.ResetAfterLoad();
    return 1;
}

void LZW::ReadBgmFileNames() {}
void LZW::ReadMediaFileNames() {}

int32_t LZW::TableSize(char letter) const
{
    auto it = tables.find(letter);
    return it == tables.end() ? 0 : static_cast<int32_t>(it->second.size());
}

int LZW::LoadIdList(std::vector<int32_t>&) { return 0; }
int LZW::LoadButtonGroup(int32_t, ButtonGroup&, int32_t) { return 0; }
int LZW::LoadClickMap(int32_t, GGClickableMap&) { return 0; }
int LZW::LoadNestedTable(std::vector<NestedRecord*>&) { return 0; }
int LZW::LoadPairLists(std::vector<std::pair<int32_t, int32_t>>&) { return 0; }
