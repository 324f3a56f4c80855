#pragma once
// The file player for media files on disk. Stand-in: it keeps its file list
// and volume and plays nothing yet.

#include <cstdint>
#include <string>
#include <vector>

class MediaPlayer {
public:
    void SetFileList(const std::vector<std::string>& names, const std::string& folder);
    void ReleaseIfPlaying() {}
    int32_t volume = -1000;
    std::vector<std::string> files;
};
