/*
 * Implements devices and buffers over a shared Mixer. Each Buffer holds one MixVoice and a shared
 * pointer to the mixer, so the voice can still be removed after its device is gone. Every buffer
 * operation takes the mixer's mutex through LockCaughtUp, so a clocked mixer plays everything that
 * is due before the voice is read or changed. CreateDevice prefers an installed factory to the
 * system output.
 */
#include "platform/sound/SoundDevice.h"

#include <cstring>
#include <utility>

#include "platform/sound/Mixer.h"

namespace plat::sound {
namespace {

DeviceFactory& Factory()
{
    static DeviceFactory factory;
    return factory;
}

// Largest buffer accepted: far beyond any sound the program makes.
constexpr uint32_t kMaxBufferBytes = 1u << 30;

} // namespace

void InstallDeviceFactory(DeviceFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<Device> CreateDevice()
{
    if (Factory()) return Factory()();
    return OpenSystemDevice();
}

Device::Device(std::shared_ptr<Mixer> mixer) : mixer_(std::move(mixer)) {}

Device::~Device() = default;

const PcmFormat& Device::OutputFormat() const { return mixer_->Output(); }

std::unique_ptr<Buffer> Device::CreateBuffer(uint32_t bytes, const PcmFormat& format)
{
    // Sizes need not be whole frames, but a buffer must hold at least one frame, so 3 bytes of
    // 16-bit stereo are refused.
    if (!format.IsValid() || bytes < format.BlockAlign() || bytes > kMaxBufferBytes) return nullptr;
    const auto guard = mixer_->LockCaughtUp();
    MixVoice* voice = mixer_->AddVoiceLocked(bytes, format);
    return std::unique_ptr<Buffer>(new Buffer(mixer_, voice));
}

Buffer::~Buffer()
{
    const auto guard = mixer_->LockCaughtUp();
    mixer_->RemoveVoiceLocked(voice_);
}

uint32_t Buffer::Bytes() const { return static_cast<uint32_t>(voice_->data.size()); }

PcmFormat Buffer::Format() const { return voice_->format; }

int32_t Buffer::Lock(uint32_t offset, uint32_t bytes, LockedRegion& region, bool entire)
{
    region = LockedRegion{};
    const auto guard = mixer_->LockCaughtUp();
    MixVoice& v = *voice_;
    const uint32_t size = static_cast<uint32_t>(v.data.size());
    if (v.lost) return kErrBufferLost;
    if (v.locked) return kErrInvalidCall;
    // With entire set, offset and bytes are ignored and the whole buffer is locked.
    if (entire) {
        offset = 0;
        bytes = size;
    }
    if (offset >= size || bytes == 0 || bytes > size) return kErrInvalidParam;
    // A range runs past the end and continues at the start: size 1000, offset 800 and bytes 300
    // give first 200 and second 100.
    const uint32_t first = std::min(bytes, size - offset);
    const uint32_t second = bytes - first;
    // The staging copy starts with the current samples, so any bytes the caller leaves unwritten
    // are committed unchanged.
    v.staging.resize(bytes);
    std::memcpy(v.staging.data(), v.data.data() + offset, first);
    if (second) std::memcpy(v.staging.data() + first, v.data.data(), second);
    v.lockOffset = offset;
    v.lockFirst = first;
    v.lockSecond = second;
    v.locked = true;
    region.first = v.staging.data();
    region.firstBytes = first;
    if (second) {
        region.second = v.staging.data() + first;
        region.secondBytes = second;
    }
    return kOk;
}

int32_t Buffer::Unlock(const LockedRegion& region)
{
    const auto guard = mixer_->LockCaughtUp();
    MixVoice& v = *voice_;
    // Only the region handed out by the pending Lock is accepted, and it is recognised by its
    // first pointer.
    if (!v.locked || region.first != v.staging.data()) return kErrInvalidParam;
    std::memcpy(v.data.data() + v.lockOffset, v.staging.data(), v.lockFirst);
    if (v.lockSecond) std::memcpy(v.data.data(), v.staging.data() + v.lockFirst, v.lockSecond);
    // The samples live in the buffer alone: a whole sound locked once to be
    // filled must not stay in memory twice.
    std::vector<uint8_t>().swap(v.staging);
    v.locked = false;
    return kOk;
}

int32_t Buffer::Restore()
{
    const auto guard = mixer_->LockCaughtUp();
    // Only the flag changes; the samples and the cursor are kept.
    voice_->lost = false;
    return kOk;
}

int32_t Buffer::Play(bool looping)
{
    const auto guard = mixer_->LockCaughtUp();
    // Play leaves the cursor where it is.
    if (voice_->lost) return kErrBufferLost;
    voice_->looping = looping;
    voice_->playing = true;
    return kOk;
}

int32_t Buffer::Stop()
{
    const auto guard = mixer_->LockCaughtUp();
    voice_->playing = false;
    return kOk;
}

int32_t Buffer::SetCurrentPosition(uint32_t byteOffset)
{
    const auto guard = mixer_->LockCaughtUp();
    MixVoice& v = *voice_;
    if (byteOffset > v.data.size()) return kErrInvalidParam;
    // The offset is rounded down to a whole frame: 10 bytes with a block of 4 give frame 2, which
    // is 2 << 32 in fixed point. An offset equal to the size is allowed and puts the cursor at the
    // end.
    v.position = static_cast<uint64_t>(byteOffset / v.blockAlign) << 32;
    return kOk;
}

int32_t Buffer::GetCurrentPosition(uint32_t& playCursor)
{
    const auto guard = mixer_->LockCaughtUp();
    const MixVoice& v = *voice_;
    // The integer part of the cursor is clamped to the length and converted back to bytes.
    const uint64_t frame = std::min<uint64_t>(v.position >> 32, v.frames);
    playCursor = static_cast<uint32_t>(frame * v.blockAlign);
    return kOk;
}

int32_t Buffer::SetVolume(int32_t hundredthsDb)
{
    // The range is checked before anything is touched, so a refused volume leaves both volume and
    // gain as they were.
    if (hundredthsDb > kVolumeMax || hundredthsDb < kVolumeMin) return kErrInvalidParam;
    const auto guard = mixer_->LockCaughtUp();
    voice_->volume = hundredthsDb;
    voice_->gain = Mixer::GainOf(hundredthsDb);
    return kOk;
}

int32_t Buffer::GetVolume(int32_t& hundredthsDb)
{
    std::lock_guard<std::mutex> guard(mixer_->Mutex());
    hundredthsDb = voice_->volume;
    return kOk;
}

int32_t Buffer::GetStatus(uint32_t& status)
{
    const auto guard = mixer_->LockCaughtUp();
    const MixVoice& v = *voice_;
    status = 0;
    // The looping bit is reported only while the buffer plays.
    if (v.playing) status |= kStatusPlaying | (v.looping ? kStatusLooping : 0);
    if (v.lost) status |= kStatusBufferLost;
    return kOk;
}

} // namespace plat::sound
