#pragma once
// The file player: media files from the game's folder, named by the
// archive's media list, played through the media layer. Their sound goes to
// the output at the player's volume; their picture, when they have one, is
// offered as frames for the executive to show in the placement it gave.
// Everything runs on the executive's thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/Media.h"

namespace plat::sound {
class Device;
}

class MediaPlayer {
public:
    // Where a file's picture is shown, in game pixels.
    struct Placement {
        int32_t left = 0, top = 0, width = 0, height = 0;
    };

    MediaPlayer() = default;
    ~MediaPlayer();
    MediaPlayer(const MediaPlayer&) = delete;
    MediaPlayer& operator=(const MediaPlayer&) = delete;

    void SetFileList(const std::vector<std::string>& names, const std::string& folder);
    // The sound output; null (the default) plays the files silently, ending
    // them in their time all the same.
    void SetOutput(plat::sound::Device* device) { output_ = device; }

    // Opens media file n and starts it; 1 when it plays, 0 when n lies
    // outside the list, the file cannot be played or the player is
    // disabled. When the media library cannot start a player, the player is
    // disabled for the rest of the run and onLibraryFailure is called.
    int OpenAndPlay(int32_t n, int32_t left, int32_t top, int32_t width, int32_t height);
    // Set by the executive right after a successful open: 2 repeats the
    // file, any other mode lets it end.
    void SetLoopMode(int32_t mode) { loopMode = mode; }
    // 1 when the file has ended and was closed; a file of loop mode 2 starts
    // again instead (0).
    int PollEnd();
    void Release();
    void ReleaseIfPlaying();
    void Close();
    void SetVolume(int32_t newVolume);

    // The open file (null when none is open); when it has a picture
    // (Width() above 0), the placement to show it in.
    plat::media::Movie* OpenFile() const { return movie_.get(); }
    const Placement& VideoPlacement() const { return placement_; }

    std::vector<std::string> files;
    int32_t playing = 0;
    int32_t loopMode = 0;
    int32_t disabled = 0;
    int32_t volume = -1000;
    std::function<void()> onLibraryFailure;

private:
    std::unique_ptr<plat::media::Movie> movie_;
    plat::sound::Device* output_ = nullptr;
    Placement placement_;
};
