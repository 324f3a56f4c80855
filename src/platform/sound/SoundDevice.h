#pragma once
// Sound output: a device that mixes buffers of PCM samples. A buffer has a
// play cursor, plays once or looping, stops, has a volume in hundredths of a
// decibel (0 loudest, -10000 silent) and is written through Lock/Unlock.
// Operations answer the result codes below; 0 is success.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace plat::sound {

constexpr int32_t kOk = 0;
constexpr int32_t kErrBufferLost = static_cast<int32_t>(0x88780096u);
constexpr int32_t kErrInvalidParam = static_cast<int32_t>(0x80070057u);
constexpr int32_t kErrInvalidCall = static_cast<int32_t>(0x88780032u);

// Bits of Buffer::GetStatus.
constexpr uint32_t kStatusPlaying = 1;
constexpr uint32_t kStatusBufferLost = 2;
constexpr uint32_t kStatusLooping = 4;

constexpr int32_t kVolumeMax = 0;
constexpr int32_t kVolumeMin = -10000;

// Interleaved integer PCM: 8-bit unsigned or 16-bit signed little-endian.
struct PcmFormat {
    uint16_t channels = 2;
    uint32_t rate = 44100;
    uint16_t bits = 16;
    uint32_t BlockAlign() const { return static_cast<uint32_t>(channels) * (bits / 8); }
    bool IsValid() const { return channels >= 1 && rate >= 1 && (bits == 8 || bits == 16); }
};

// The parts of a locked range: the second is non-empty when the range wraps
// past the end of the buffer.
struct LockedRegion {
    uint8_t* first = nullptr;
    uint32_t firstBytes = 0;
    uint8_t* second = nullptr;
    uint32_t secondBytes = 0;
};

class Mixer;
struct MixVoice;

class Buffer {
public:
    ~Buffer();
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    uint32_t Bytes() const;
    PcmFormat Format() const;
    // Locks bytes from offset, wrapping at the end; `entire` locks the whole
    // buffer. The memory handed out is the caller's until Unlock commits it.
    int32_t Lock(uint32_t offset, uint32_t bytes, LockedRegion& region, bool entire = false);
    int32_t Unlock(const LockedRegion& region);
    // Gives a lost buffer back (its contents are kept).
    int32_t Restore();
    // Plays from the current position; once to the end, or looping.
    int32_t Play(bool looping);
    int32_t Stop();
    int32_t SetCurrentPosition(uint32_t byteOffset);
    int32_t GetCurrentPosition(uint32_t& playCursor);
    // Refused (kErrInvalidParam) outside -10000..0; the volume is kept then.
    int32_t SetVolume(int32_t hundredthsDb);
    int32_t GetVolume(int32_t& hundredthsDb);
    int32_t GetStatus(uint32_t& status);

private:
    friend class Device;
    Buffer(std::shared_ptr<Mixer> mixer, MixVoice* voice) : mixer_(std::move(mixer)), voice_(voice) {}
    std::shared_ptr<Mixer> mixer_;
    MixVoice* voice_;
};

class Device {
public:
    virtual ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // A zeroed, stopped buffer at volume 0; null when the size or the format
    // is refused.
    std::unique_ptr<Buffer> CreateBuffer(uint32_t bytes, const PcmFormat& format);
    const PcmFormat& OutputFormat() const;

protected:
    explicit Device(std::shared_ptr<Mixer> mixer);
    std::shared_ptr<Mixer> mixer_;
};

// The device the program uses: an installed factory's (tests), else the
// system's audio output. Null when no output device opens: the program then
// goes on silent.
using DeviceFactory = std::function<std::unique_ptr<Device>()>;
void InstallDeviceFactory(DeviceFactory factory);
std::unique_ptr<Device> CreateDevice();
// The system's audio output (SDL2); null when it cannot be opened.
std::unique_ptr<Device> OpenSystemDevice();
// The name of that output, for the message that it could not be opened.
const char* SystemOutputName();
// Makes the program's output a WAV file written as it plays, in place of the
// system's output.
void UseWavFileOutput(const std::string& path);

} // namespace plat::sound
