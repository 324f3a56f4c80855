// An output that writes what would be heard into a WAV file in real time, on
// a thread of its own; for listening to a run on a machine without sound
// hardware. The file's header is completed when the device closes.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/sound/Mixer.h"
#include "platform/sound/SoundDevice.h"

namespace plat::sound {
namespace {

constexpr uint32_t kRate = 44100;

// Writes v as four little-endian bytes.
void PutU32(std::FILE* f, uint32_t v)
{
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    std::fwrite(b, 1, 4, f);
}

void PutU16(std::FILE* f, uint16_t v)
{
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    std::fwrite(b, 1, 2, f);
}

// Writes the 44-byte RIFF header for 16-bit stereo PCM at kRate, starting at the beginning of the
// file. The RIFF size counts the 36 header bytes after it plus the data, and each frame is 4
// bytes.
void WriteHeader(std::FILE* f, uint32_t dataBytes)
{
    std::fseek(f, 0, SEEK_SET);
    std::fwrite("RIFF", 1, 4, f);
    PutU32(f, 36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    PutU32(f, 16);
    PutU16(f, 1);
    PutU16(f, 2);
    PutU32(f, kRate);
    PutU32(f, kRate * 4);
    PutU16(f, 4);
    PutU16(f, 16);
    std::fwrite("data", 1, 4, f);
    PutU32(f, dataBytes);
}

class WavFileDevice final : public Device {
public:
    WavFileDevice(std::shared_ptr<Mixer> mixer, std::FILE* file) : Device(std::move(mixer)), file_(file)
    {
        // A header with no data is written first so that the worker's samples follow it; the
        // destructor fills in the sizes.
        WriteHeader(file_, 0);
        worker_ = std::thread([this] { Run(); });
    }

    ~WavFileDevice() override
    {
        stop_ = true;
        // The worker is joined before the header is rewritten, so no write from the worker races
        // the seek.
        worker_.join();
        WriteHeader(file_, dataBytes_);
        std::fclose(file_);
    }

private:
    void Run()
    {
        using clock = std::chrono::steady_clock;
        const auto start = clock::now();
        uint64_t written = 0;
        std::vector<int16_t> chunk;
        while (!stop_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(clock::now() - start);
            // The frames due are computed from the elapsed real time since the start, so rounding
            // never builds up: 250 ms gives 11025 frames.
            const uint64_t target = static_cast<uint64_t>(elapsed.count()) * kRate / 1000000;
            while (written < target) {
                // Each pass mixes at most 4096 frames, so 11025 due frames are mixed as 4096, 4096
                // and 2833.
                const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(target - written, 4096));
                chunk.resize(static_cast<size_t>(n) * 2);
                // Mix takes the mixer's mutex itself, because this thread holds no lock.
                mixer_->Mix(chunk.data(), n);
                std::fwrite(chunk.data(), sizeof(int16_t), chunk.size(), file_);
                dataBytes_ += n * 4;
                written += n;
            }
        }
    }

    std::FILE* file_;
    std::thread worker_;
    std::atomic<bool> stop_{false};
    uint32_t dataBytes_ = 0;
};

} // namespace

void UseWavFileOutput(const std::string& path)
{
    InstallDeviceFactory([path]() -> std::unique_ptr<Device> {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        // When the file cannot be opened, CreateDevice answers null and the program plays silent.
        if (!f) return nullptr;
        return std::make_unique<WavFileDevice>(std::make_shared<Mixer>(kRate), f);
    });
}

} // namespace plat::sound
