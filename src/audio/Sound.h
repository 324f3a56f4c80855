#pragma once
// The audio object. Stand-in until the audio subsystem lands: no device.

#include <cstdint>
#include <string>
#include <vector>

#include "common/CData.h"
#include "common/GrowBuffer.h"

namespace plat {
class Window;
}

class StreamChannel {
public:
    explicit StreamChannel(int32_t index) : index(index) {}
    int32_t index;
    GrowBuffer fileImage{1024};
};

class Sound : public CData {
public:
    Sound() = default;
    ~Sound() override;

    void Store() override { ClearRecord(); }
    void Restore() override {}

    // Creates the output device; leaves it absent on failure.
    void CreateDirectSound(plat::Window* window);
    bool HasDevice() const { return hasDevice; }
    void SetBgmFileList(const std::vector<std::string>& names, const std::string& folder);
    // Takes ownership of the streams.
    void SetStreams(std::vector<StreamChannel*> streams);
    // Stops every channel and ends every stream's worker.
    void StopAll();

    bool hasDevice = false;
    int32_t fadeTimerStep = 0;
    std::vector<StreamChannel*> streams;
    std::vector<std::string> bgmFiles;
};

class MediaPlayer {
public:
    void SetFileList(const std::vector<std::string>& names, const std::string& folder);
    void ReleaseIfPlaying() {}
    int32_t volume = -1000;
    std::vector<std::string> files;
};
