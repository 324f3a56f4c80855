/*
 * Checks the WAV file output end to end: a device created after UseWavFileOutput plays a looping
 * square wave for about 300 ms. The file is then read back, and its header size field and sample
 * level are checked.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/sound/SoundDevice.h"
#include "platform/sys/Files.h"
#include "support/TempDir.h"

// The file output records what plays, in real time, with a complete header.
TEST(WavFileOutput, RecordsAPlayingBufferWithACompleteHeader)
{
    support::TempDir dir;
    const std::string path = dir.File("out.wav");
    plat::sound::UseWavFileOutput(path);
    {
        std::unique_ptr<plat::sound::Device> device = plat::sound::CreateDevice();
        plat::sound::InstallDeviceFactory(nullptr);
        ASSERT_NE(device, nullptr);
        plat::sound::PcmFormat format;
        auto buffer = device->CreateBuffer(44100 * 4, format);
        ASSERT_NE(buffer, nullptr);
        plat::sound::LockedRegion region;
        ASSERT_EQ(buffer->Lock(0, 0, region, true), 0);
        // Stopping at i + 1 keeps each two-byte write inside the region. The sign flips every 200
        // bytes, so bytes 0 to 199 hold -8000 and bytes 200 to 399 hold 8000.
        for (uint32_t i = 0; i + 1 < region.firstBytes; i += 2) {
            const int16_t v = (i / 200) % 2 ? 8000 : -8000;
            std::memcpy(region.first + i, &v, 2);
        }
        buffer->Unlock(region);
        buffer->Play(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        buffer.reset();
    }
    auto bytes = plat::sys::ReadWholeFile(path);
    ASSERT_TRUE(bytes.has_value());
    // 4 * 4410 bytes is a tenth of the 44100 * 4 buffer, so at least that much must follow the
    // 44-byte header.
    ASSERT_GT(bytes->size(), 44u + 4 * 4410);
    EXPECT_EQ(std::memcmp(bytes->data(), "RIFF", 4), 0);
    uint32_t dataBytes = 0;
    std::memcpy(&dataBytes, bytes->data() + 40, 4);
    EXPECT_EQ(dataBytes + 44, bytes->size());
    int peak = 0;
    for (size_t i = 44; i + 1 < bytes->size(); i += 2) {
        int16_t v;
        std::memcpy(&v, bytes->data() + i, 2);
        peak = std::max(peak, std::abs(static_cast<int>(v)));
    }
    // The square wave's 8000 level must reach the file, with room left for some loss.
    EXPECT_GT(peak, 4000);
}
