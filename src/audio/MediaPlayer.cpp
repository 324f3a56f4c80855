#include "audio/MediaPlayer.h"

void MediaPlayer::SetFileList(const std::vector<std::string>& names, const std::string& folder)
{
    files.clear();
    for (const auto& n : names) files.push_back(folder + "/" + n);
}
