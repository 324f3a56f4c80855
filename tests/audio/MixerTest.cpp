/*
 * Checks the software mixer of the null sound device on a fake clock. Each test builds a fresh
 * Rig, makes buffers, fills them through Lock and Unlock, and plays them. Advancing the clock lets
 * the device mix up to the new time, and what it mixed is read back from the WavSink as
 * interleaved stereo 16-bit frames. The last two tests open the system device through SDL instead,
 * with the driver named in SDL_AUDIODRIVER, which SoundDriverChoice sets and restores around each
 * test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/sound/fake/NullSoundDevice.h"
#include "platform/sound/fake/WavSink.h"
#include "platform/sys/fake/FakeClock.h"
#include "support/AudioFixtures.h"
#include "support/HeapWatch.h"

using namespace plat::sound;

namespace {

constexpr uint32_t kRate = 22050;

struct Rig {
    // The device is built from the clock and the sink, so both are declared, and so constructed,
    // before it.
    plat::sys::FakeClock clock{5000};
    WavSink sink{kRate};
    NullSoundDevice device{clock, &sink, kRate};

    // Makes a buffer of exactly bytes.size() in the given format and fills it through one
    // whole-buffer lock; a format the device refuses comes back as the null pointer for the caller
    // to assert on.
    std::unique_ptr<Buffer> Make(const std::vector<uint8_t>& bytes, uint16_t channels = 1, uint32_t rate = kRate,
                                 uint16_t bits = 16)
    {
        PcmFormat f;
        f.channels = channels;
        f.rate = rate;
        f.bits = bits;
        auto b = device.CreateBuffer(static_cast<uint32_t>(bytes.size()), f);
        if (!b) return b;
        LockedRegion r;
        EXPECT_EQ(b->Lock(0, 0, r, true), kOk);
        // A whole-buffer lock puts every byte in the first region, so one copy fills it.
        std::copy(bytes.begin(), bytes.end(), r.first);
        EXPECT_EQ(b->Unlock(r), kOk);
        return b;
    }
    // The left channel of what was heard, from output frame `from`.
    int16_t Left(uint64_t frame) const { return sink.samples[2 * frame]; }
};

std::vector<uint8_t> Constant(int16_t value, int frames)
{
    return support::PcmBytes(std::vector<int16_t>(static_cast<size_t>(frames), value));
}

} // namespace

TEST(Mixer, OneShotStopsWithTheCursorAtTheEndAndLoopingWraps)
{
    Rig rig;
    // 0.1 s of samples each.
    auto once = rig.Make(Constant(1000, 2205));
    auto loop = rig.Make(Constant(100, 2205));
    ASSERT_TRUE(once && loop);
    ASSERT_EQ(once->Play(false), kOk);
    ASSERT_EQ(loop->Play(true), kOk);
    uint32_t status = 0, cursor = 0;
    rig.clock.Advance(50);
    once->GetStatus(status);
    EXPECT_EQ(status, kStatusPlaying);
    loop->GetStatus(status);
    EXPECT_EQ(status, kStatusPlaying | kStatusLooping);

    rig.clock.Advance(100);
    once->GetStatus(status);
    EXPECT_EQ(status, 0u);
    once->GetCurrentPosition(cursor);
    EXPECT_EQ(cursor, once->Bytes());
    loop->GetCurrentPosition(cursor);
    // At 22050 Hz, 150 ms is 3307 whole frames; the loop has wrapped once past its 2205, leaving
    // its cursor 1102 frames in, at two bytes a frame.
    EXPECT_EQ(cursor, (3307u - 2205u) * 2);
    // Both were heard together, then the loop alone.
    EXPECT_EQ(rig.Left(10), 1100);
    // Frame 2204 is the one-shot's last, and 2205 the first after it ends.
    EXPECT_EQ(rig.Left(2204), 1100);
    EXPECT_EQ(rig.Left(2205), 100);
    EXPECT_EQ(rig.Left(3000), 100);
}

TEST(Mixer, VolumeIsHundredthsOfADecibelAndOutOfRangeIsRefused)
{
    Rig rig;
    auto b = rig.Make(Constant(10000, 22050));
    ASSERT_TRUE(b);
    // The gain is 10^(volume/2000): -600 gives 0.501, so 10000 becomes 5012; -2000 gives a tenth;
    // -10000 is heard as 0.
    struct Case {
        int32_t volume;
        int32_t result;
        int expected;
    } cases[] = {{0, kOk, 10000}, {-600, kOk, 5012}, {-2000, kOk, 1000}, {-10000, kOk, 0},
                 {1, kErrInvalidParam, 0}, {-10001, kErrInvalidParam, 0}};
    b->Play(true);
    uint64_t frame = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(b->SetVolume(c.volume), c.result) << c.volume;
        rig.clock.Advance(10);
        rig.device.CatchUp();
        // A refused volume leaves the last one (-10000) in force.
        EXPECT_NEAR(rig.Left(frame + 100), c.expected, 1) << c.volume;
        // Each case reads 100 frames into its own 10 ms (about 220 frames), so only frames mixed
        // after its SetVolume count.
        frame = rig.device.FramesMixed();
    }
    int32_t v = 0;
    b->GetVolume(v);
    EXPECT_EQ(v, -10000);
}

TEST(Mixer, LockWrapsAndLostBuffersRefuseUntilRestored)
{
    Rig rig;
    auto b = rig.Make(Constant(0, 100));
    ASSERT_TRUE(b);
    LockedRegion r;
    // The buffer is 200 bytes, so 100 bytes from offset 150 wrap: 50 at the end, then 50 from the
    // start.
    ASSERT_EQ(b->Lock(150, 100, r), kOk);
    EXPECT_EQ(r.firstBytes, 50u);
    EXPECT_EQ(r.secondBytes, 50u);
    std::fill(r.first, r.first + 50, 0x11);
    std::fill(r.second, r.second + 50, 0x22);
    LockedRegion again;
    EXPECT_EQ(b->Lock(0, 10, again), kErrInvalidCall);
    ASSERT_EQ(b->Unlock(r), kOk);
    ASSERT_EQ(b->Lock(0, 0, r, true), kOk);
    EXPECT_EQ(r.first[0], 0x22);
    EXPECT_EQ(r.first[49], 0x22);
    // Byte 50 lies between the two written runs and keeps its zero.
    EXPECT_EQ(r.first[50], 0);
    EXPECT_EQ(r.first[150], 0x11);
    b->Unlock(r);
    // An offset equal to the size is out of range.
    EXPECT_EQ(b->Lock(200, 1, r), kErrInvalidParam);

    b->Play(true);
    rig.device.LoseBuffers();
    uint32_t status = 0;
    b->GetStatus(status);
    // A lost buffer reports only the lost bit, no longer playing or looping.
    EXPECT_EQ(status, kStatusBufferLost);
    EXPECT_EQ(b->Lock(0, 10, r), kErrBufferLost);
    EXPECT_EQ(b->Play(false), kErrBufferLost);
    EXPECT_EQ(b->Restore(), kOk);
    EXPECT_EQ(b->Lock(0, 10, r), kOk);
    b->Unlock(r);
}

TEST(Mixer, ABufferHoldsOneCopyOfItsSamplesOnceUnlocked)
{
    Rig rig;
    constexpr uint32_t kBytes = 4u << 20;
    PcmFormat f;
    const int64_t before = support::heap::LiveBytes();
    auto b = rig.device.CreateBuffer(kBytes, f);
    ASSERT_TRUE(b);
    LockedRegion r;
    ASSERT_EQ(b->Lock(0, 0, r, true), kOk);
    std::fill(r.first, r.first + r.firstBytes, 0x5A);
    ASSERT_EQ(b->Unlock(r), kOk);
    ASSERT_EQ(b->Lock(kBytes / 2, kBytes / 4, r), kOk);
    ASSERT_EQ(b->Unlock(r), kOk);
    // The samples themselves and a little bookkeeping, not a second copy.
    EXPECT_LT(support::heap::LiveBytes() - before, static_cast<int64_t>(kBytes + kBytes / 8));
    // Two bytes at the end and two at the start: the wrapped lock reads back what the first fill
    // wrote.
    ASSERT_EQ(b->Lock(kBytes - 2, 4, r), kOk);
    EXPECT_EQ(r.first[0], 0x5A);
    EXPECT_EQ(r.second[1], 0x5A);
    b->Unlock(r);
}

TEST(Mixer, OtherRatesChannelsAndEightBitSamplesAreConverted)
{
    Rig rig;
    // Half the output rate plays twice as long; stereo keeps its sides; 8-bit
    // samples are centred on 128.
    auto slow = rig.Make(Constant(400, 2205), 1, kRate / 2);
    std::vector<uint8_t> stereo = support::PcmBytes({300, -300});
    auto sides = rig.Make(stereo, 2);
    // 192 is 64 above the 8-bit centre, and 64 × 256 = 16384 in 16 bits.
    auto eight = rig.Make({192}, 1, kRate, 8);
    ASSERT_TRUE(slow && sides && eight);
    slow->Play(false);
    sides->Play(true);
    eight->Play(true);
    rig.clock.Advance(150);
    uint32_t status = 0;
    slow->GetStatus(status);
    EXPECT_EQ(status, kStatusPlaying);
    rig.clock.Advance(100);
    slow->GetStatus(status);
    EXPECT_EQ(status, 0u);
    // Frame 1000 (about 45 ms) mixes all three. By frame 5000 (about 227 ms) the slow buffer's
    // 2205 frames, stretched to 4410, have ended.
    EXPECT_EQ(rig.sink.samples[2 * 1000], 400 + 300 + 64 * 256);
    EXPECT_EQ(rig.sink.samples[2 * 1000 + 1], 400 - 300 + 64 * 256);
    EXPECT_EQ(rig.sink.samples[2 * 5000 + 1], -300 + 64 * 256);
}

TEST(Mixer, RefusesEmptyAndInvalidBuffers)
{
    Rig rig;
    PcmFormat f;
    // Zero bytes, three bytes, 24-bit samples and zero channels are each refused with a null
    // buffer, one fault at a time.
    EXPECT_EQ(rig.device.CreateBuffer(0, f), nullptr);
    EXPECT_EQ(rig.device.CreateBuffer(3, f), nullptr);
    f.bits = 24;
    EXPECT_EQ(rig.device.CreateBuffer(600, f), nullptr);
    f.bits = 16;
    f.channels = 0;
    EXPECT_EQ(rig.device.CreateBuffer(600, f), nullptr);
}

namespace {

// SDL's driver chosen through its variable for as long as it lives.
class SoundDriverChoice {
public:
    // Records whether the variable was set and its value, then sets it for the life of the object.
    explicit SoundDriverChoice(const char* driver)
    {
        const char* old = std::getenv("SDL_AUDIODRIVER");
        had_ = old != nullptr;
        if (old) saved_ = old;
        ::setenv("SDL_AUDIODRIVER", driver, 1);
    }
    ~SoundDriverChoice()
    {
        // Puts back the value found, or removes a variable that was not there, so later tests see
        // the environment they began with.
        if (had_) ::setenv("SDL_AUDIODRIVER", saved_.c_str(), 1);
        else ::unsetenv("SDL_AUDIODRIVER");
    }
    SoundDriverChoice(const SoundDriverChoice&) = delete;
    SoundDriverChoice& operator=(const SoundDriverChoice&) = delete;

private:
    bool had_ = false;
    std::string saved_;
};

} // namespace

TEST(SystemSoundDevice, OpensOnTheDummyDriverAndPlays)
{
    // SDL's dummy driver is part of SDL, on every machine: a device that
    // does not open on it is a fault of the device, not of the machine.
    const SoundDriverChoice dummy("dummy");
    auto device = OpenSystemDevice();
    ASSERT_TRUE(device) << "no device on SDL's dummy driver";
    PcmFormat f;
    auto b = device->CreateBuffer(44100 * 4, f);
    ASSERT_TRUE(b);
    ASSERT_EQ(b->Play(true), kOk);
    uint32_t cursor = 0;
    // Waits up to 200 sleeps of 5 ms, about a second, for the play cursor to leave 0.
    for (int i = 0; i < 200 && cursor == 0; ++i) {
        plat::sys::SystemClock().SleepMs(5);
        b->GetCurrentPosition(cursor);
    }
    EXPECT_GT(cursor, 0u);
}

TEST(SystemSoundDevice, AnUnknownDriverMeansNoDevice)
{
    const SoundDriverChoice unknown("no-such-driver");
    // An unknown driver gives a null device.
    EXPECT_EQ(OpenSystemDevice(), nullptr);
}
