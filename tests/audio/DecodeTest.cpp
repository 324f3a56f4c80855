#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "AudioHarness.h"
#include "audio/MemoryFile.h"
#include "common/GameSettings.h"
#include "platform/media/DecoderModule.h"
#include "platform/media/SoundConversion.h"
#include "platform/sys/Log.h"
#include "support/AudioFixtures.h"
#include "support/CodedWaves.h"
#include "support/OggPages.h"
#include "support/StderrCapture.h"
#include "support/TempDir.h"

using audiotest::Decoded;
using audiotest::DecodeImage;
using audiotest::LoadImage;

namespace {

constexpr int kRate = 22050;

// How closely decoded samples follow the tone they were coded from: the
// ratio in decibels of the tone's power to that of the difference, at the
// delay (in frames, up to maxDelay) where the two agree best.
struct Match {
    double snrDb = -1e9;
    int delay = 0;
};

Match BestMatch(const std::vector<int16_t>& tone, const std::vector<int16_t>& decoded, int channels, int maxDelay)
{
    Match best;
    const size_t frames = tone.size() / channels;
    for (int d = 0; d <= maxDelay; ++d) {
        if ((d + frames) * channels > decoded.size()) break;
        double signal = 0, noise = 0;
        for (size_t i = 0; i < tone.size(); ++i) {
            const double a = tone[i], b = decoded[i + static_cast<size_t>(d) * channels];
            signal += a * a;
            noise += (a - b) * (a - b);
        }
        const double snr = 10.0 * std::log10(signal / std::max(noise, 1.0));
        if (snr > best.snrDb) best = {snr, d};
    }
    return best;
}

// The coded sound a WAVE file holds, by the fields at their offsets.
plat::media::CodedSound CodedOf(const std::vector<uint8_t>& wave)
{
    const auto u16 = [&](size_t at) { return static_cast<uint16_t>(wave[at] | wave[at + 1] << 8); };
    plat::media::CodedSound c;
    c.formatTag = u16(20);
    c.channels = u16(22);
    c.samplesPerSec = static_cast<uint32_t>(u16(24) | u16(26) << 16);
    c.blockAlign = u16(32);
    c.bitsPerSample = u16(34);
    const support::WaveData data = support::FindWaveData(wave);
    c.data = wave.data() + data.offset;
    c.dataBytes = data.bytes;
    return c;
}

// The same WAVE file with other data.
std::vector<uint8_t> WithData(const std::vector<uint8_t>& wave, const std::vector<uint8_t>& data)
{
    const support::WaveData old = support::FindWaveData(wave);
    std::vector<uint8_t> out(wave.begin(), wave.begin() + static_cast<std::ptrdiff_t>(old.offset));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() % 2) out.push_back(0);
    const auto put32 = [&](size_t at, size_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(4, out.size() - 8);
    put32(old.offset - 4, data.size());
    return out;
}

// An ID3v2 tag as taggers write it: a title and the encoder's settings in
// text frames, then zeros for later edits; version 4 may end in a footer.
// Its size field says what it holds unless another is given.
std::vector<uint8_t> Id3v2Tag(uint8_t version, size_t padding, bool footer, uint32_t claimed = 0)
{
    std::vector<uint8_t> frames;
    for (const std::string& text : {std::string("TIT2Tone"), std::string("TSSE-b 128 -q 2")}) {
        const size_t n = text.size() - 4 + 1;  // an encoding byte, then the text
        frames.insert(frames.end(), text.begin(), text.begin() + 4);
        for (int shift : {24, 16, 8, 0}) frames.push_back(static_cast<uint8_t>(n >> shift));  // under 128
        frames.insert(frames.end(), {0, 0, 0});
        frames.insert(frames.end(), text.begin() + 4, text.end());
    }
    frames.resize(frames.size() + padding, 0);
    const uint32_t size = claimed ? claimed : static_cast<uint32_t>(frames.size());
    const uint8_t flags = footer ? 0x10 : 0;
    std::vector<uint8_t> header{'I', 'D', '3', version, 0, flags};
    for (int shift : {21, 14, 7, 0}) header.push_back(static_cast<uint8_t>(size >> shift & 0x7F));
    std::vector<uint8_t> tag = header;
    tag.insert(tag.end(), frames.begin(), frames.end());
    if (footer) {
        header[0] = '3', header[1] = 'D', header[2] = 'I';
        tag.insert(tag.end(), header.begin(), header.end());
    }
    return tag;
}

// An ID3v1 tag: title, artist, album, year, comment, no genre.
std::vector<uint8_t> Id3v1Tag()
{
    std::vector<uint8_t> tag(128, 0);
    std::memcpy(tag.data(), "TAGTone", 7);
    std::memcpy(tag.data() + 93, "2024", 4);
    tag[127] = 0xFF;
    return tag;
}

// The silent frame an encoder puts first to say how many frames follow:
// the stream's own header, no sound, "Info" where the sound would be.
std::vector<uint8_t> InfoFrame(const std::vector<uint8_t>& frames, size_t frameBytes)
{
    std::vector<uint8_t> info(frameBytes, 0);
    std::copy_n(frames.begin(), 4, info.begin());
    std::memcpy(info.data() + 4 + 17, "Info\0\0\0\3", 8);  // after MPEG-2 stereo side information
    const uint32_t count = static_cast<uint32_t>(frames.size() / frameBytes);
    const uint32_t bytes = static_cast<uint32_t>(frames.size());
    for (int i = 0; i < 4; ++i) {
        info[29 + i] = static_cast<uint8_t>(count >> (24 - 8 * i));
        info[33 + i] = static_cast<uint8_t>(bytes >> (24 - 8 * i));
    }
    return info;
}

void PutRate(std::vector<uint8_t>& wave, uint32_t rate)
{
    for (int i = 0; i < 4; ++i) wave[24 + i] = static_cast<uint8_t>(rate >> (8 * i));
}

// Catches what the program tells the terminal.
struct Terminal {
    Terminal()
    {
        plat::sys::SetLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    ~Terminal() { plat::sys::SetLogSink({}); }
    size_t Count(const std::string& part) const
    {
        const auto has = [&](const std::string& l) { return l.find(part) != std::string::npos; };
        return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), has));
    }
    std::vector<std::string> lines;
};

} // namespace

TEST(MemoryFile, ReadsAndSeeksStayInsideTheImage)
{
    GrowBuffer file;
    LoadImage(file, {1, 2, 3, 4, 5, 6});
    uint8_t out[8] = {};
    EXPECT_EQ(MemoryFileRead(&file, out, 4), 4);
    EXPECT_EQ(MemoryFileRead(&file, out, 4), 2);
    EXPECT_EQ(out[1], 6);
    EXPECT_EQ(MemoryFileRead(&file, out, 4), 0);

    struct Case {
        int64_t offset;
        int origin;
        int result;
        long tell;
        size_t read;
    } cases[] = {
        {2, SEEK_SET, 0, 2, 4},       {-1, SEEK_CUR, 0, 1, 5},     {-999, SEEK_END, 0, 6, 0},
        {7, SEEK_END, 0, 6, 0},       {100, SEEK_CUR, 0, 102, 0},  {-1, SEEK_SET, -1, 0, 6},
        {1LL << 40, SEEK_SET, 0, 0x7FFFFFFF, 0}, {3, 99, 0, 0, 6},
    };
    for (const Case& c : cases) {
        file.size = 0;
        if (c.origin == SEEK_CUR) file.size = 2;
        EXPECT_EQ(OggMemorySeek(&file, c.offset, c.origin), c.result) << c.offset;
        EXPECT_EQ(OggMemoryTell(&file), c.tell) << c.offset;
        EXPECT_EQ(OggMemoryRead(out, 1, 8, &file), c.read) << c.offset;
    }
    EXPECT_EQ(OggMemorySeek(nullptr, 0, SEEK_SET), -1);
    EXPECT_EQ(OggMemoryTell(nullptr), -1);
    EXPECT_EQ(OggMemoryClose(&file), 0);
    EXPECT_EQ(file.data, nullptr);
    EXPECT_EQ(file.capacity, 0);
}

TEST(Scramble, KeyIndexesRunZeroToLengthThenOneToLengthUpToOffset3614)
{
    std::vector<uint8_t> data(4000, 0);
    Sound::ApplyScrambleKey(data.data(), static_cast<int32_t>(data.size()), "ab");
    // Key bytes a, b and the terminating zero: 0, 1, 2, 1, 2, 1, ...
    const std::vector<uint8_t> head(data.begin(), data.begin() + 10);
    EXPECT_EQ(head, (std::vector<uint8_t>{0, 0, 0, 0, 'a', 'b', 0, 'b', 0, 'b'}));
    EXPECT_EQ(data[3614], (3614 - 4) % 2 ? 'b' : 0);
    EXPECT_EQ(data[3613], (3613 - 4) % 2 ? 'b' : 0);
    EXPECT_EQ(data[3615], 0);
    // A short image is keyed only up to its end.
    std::vector<uint8_t> shortImage(6, 0);
    Sound::ApplyScrambleKey(shortImage.data(), 6, "ab");
    EXPECT_EQ(shortImage, (std::vector<uint8_t>{0, 0, 0, 0, 'a', 'b'}));
}

TEST(DecodeWav, PcmOfEightAndSixteenBitsIsTakenAsItIs)
{
    const std::vector<uint8_t> pcm16 = support::PcmBytes(support::MakeTone(2, kRate, 100, 440.0));
    const std::vector<uint8_t> pcm8 = support::MakeTone8(1, 8000, 99, 440.0);
    std::vector<uint8_t> odd = pcm16;
    odd.push_back(0x7F);
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        std::vector<uint8_t> expected;
        uint16_t channels, bits;
        uint32_t rate;
    } cases[] = {
        {"stereo 16", support::MakeWav(2, kRate, 16, pcm16), pcm16, 2, 16, kRate},
        {"mono 8", support::MakeWav(1, 8000, 8, pcm8), pcm8, 1, 8, 8000},
        {"chunks before data", support::MakeWav(2, kRate, 16, pcm16, {{{'L', 'I', 'S', 'T'}, {1, 2, 3, 4, 5, 6, 7, 8}}}),
         pcm16, 2, 16, kRate},
        {"six channels", support::MakeWav(6, 48000, 16, pcm16), std::vector<uint8_t>(pcm16.begin(), pcm16.begin() + 396),
         6, 16, 48000},
        // A stray byte after the last whole frame is not played.
        {"partial frame", support::MakeWav(2, kRate, 16, odd), pcm16, 2, 16, kRate},
    };
    for (const Case& c : cases) {
        const Decoded d = DecodeImage(c.image);
        ASSERT_EQ(d.result, 1) << c.name;
        EXPECT_EQ(d.pcm, c.expected) << c.name;
        EXPECT_EQ(d.format.formatTag, 1) << c.name;
        EXPECT_EQ(d.format.channels, c.channels) << c.name;
        EXPECT_EQ(d.format.bitsPerSample, c.bits) << c.name;
        EXPECT_EQ(d.format.samplesPerSec, c.rate) << c.name;
        EXPECT_EQ(d.format.avgBytesPerSec, c.rate * c.channels * c.bits / 8) << c.name;
    }
}

TEST(DecodeWav, OtherEncodingsAndBrokenImagesAreRefused)
{
    const std::vector<uint8_t> pcm = support::PcmBytes(support::MakeTone(1, kRate, 50, 440.0));
    std::vector<uint8_t> notWave = support::MakeWav(1, kRate, 16, pcm);
    std::memcpy(notWave.data() + 8, "WAVX", 4);
    std::vector<uint8_t> badAlign = support::MakeWav(1, kRate, 16, pcm);
    badAlign[32] = 3;
    // A chunk of odd length puts the data tag off the 4-byte steps.
    const std::vector<uint8_t> offStep = support::MakeWav(1, kRate, 16, pcm, {{{'n', 'o', 't', 'e'}, {1, 2, 3}}});
    std::vector<uint8_t> hugeLength = support::MakeWav(1, kRate, 16, pcm);
    const std::vector<uint8_t> truncated(hugeLength.begin(), hugeLength.begin() + 30);
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
    } cases[] = {
        {"24-bit", support::MakeWav(1, kRate, 24, pcm)},
        {"no signature", notWave},
        {"block align", badAlign},
        {"data off the steps", offStep},
        {"truncated header", truncated},
        {"empty", {}},
        {"plain ogg", support::EncodeOggVorbis(support::MakeTone(1, kRate, 1000, 440.0), 1, kRate)},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeImage(c.image).result, 0) << c.name;

    // A data length beyond the image is cut to what the image holds.
    hugeLength[40] = 0xFF;
    hugeLength[41] = 0xFF;
    hugeLength[42] = 0xFF;
    const Decoded d = DecodeImage(hugeLength);
    ASSERT_EQ(d.result, 1);
    EXPECT_EQ(d.pcm, pcm);
}

TEST(DecodeOgg, ScrambledStreamsDecodeToWholeFrames)
{
    for (int channels : {1, 2}) {
        const int frames = kRate / 2 + 37;
        const auto ogg = support::EncodeOggVorbis(support::MakeTone(channels, kRate, frames, 330.0), channels, kRate);
        ASSERT_FALSE(ogg.empty());
        const Decoded d = DecodeImage(support::ScrambleOgg(ogg));
        ASSERT_EQ(d.result, 1) << channels;
        EXPECT_EQ(d.format.channels, channels);
        EXPECT_EQ(d.format.samplesPerSec, static_cast<uint32_t>(kRate));
        EXPECT_EQ(d.format.blockAlign, 2 * channels);
        EXPECT_EQ(d.format.extraSize, 18);
        // 2 bytes per frame for mono, 4 for stereo, and nothing beyond.
        EXPECT_EQ(d.pcm.size(), static_cast<size_t>(frames) * 2 * channels) << channels;
        int peak = 0;
        for (size_t i = 0; i + 1 < d.pcm.size(); i += 2)
            peak = std::max(peak, std::abs(static_cast<int16_t>(d.pcm[i] | (d.pcm[i + 1] << 8))));
        EXPECT_GT(peak, 10000);
    }
}

TEST(DecodeOgg, TheKeyMustBeTheOneTheFileWasScrambledWith)
{
    const auto ogg = support::EncodeOggVorbis(support::MakeTone(1, kRate, 4000, 330.0), 1, kRate);
    const auto scrambled = support::ScrambleOgg(ogg, "test key for round trips");
    EXPECT_EQ(DecodeImage(scrambled, "test key for round trips").result, 1);
    EXPECT_EQ(DecodeImage(scrambled).result, 0);
    EXPECT_EQ(DecodeImage(support::ScrambleOgg(ogg)).result, 1);
    // The settings file names the game's key.
    Sound sound;
    sound.ApplySettings(GameSettings::Parse("music_key = test key for round trips\n"));
    EXPECT_EQ(sound.scrambleKey, "test key for round trips");
    EXPECT_EQ(sound.keyLength, 24);
}

TEST(DecodeOgg, DamagedStreamsAreRefusedOrGiveTheSamplesTheyHold)
{
    // A second of stereo in many short pages.
    const auto ogg = support::EncodeOggVorbis(support::MakeTone(2, kRate, kRate, 330.0), 2, kRate, 0.3f, true);
    const std::vector<size_t> pages = support::OggPageOffsets(ogg);
    ASSERT_GT(pages.size(), 8u);
    const Decoded full = DecodeImage(support::ScrambleOgg(ogg));
    ASSERT_EQ(full.result, 1);
    ASSERT_EQ(full.pcm.size(), 4u * kRate);
    // The headers end where the first page that begins with an audio packet
    // (type bit 0 clear; header packets have odd types) begins.
    size_t audio = 0;
    for (size_t at : pages) {
        const bool continued = ogg[at + 5] & 1;
        if (audio == 0 && !continued && (ogg[at + 27 + ogg[at + 26]] & 1) == 0) audio = at;
    }
    ASSERT_GT(audio, 0u);
    auto cut = [&](size_t n) { return support::ScrambleOgg(std::vector<uint8_t>(ogg.begin(), ogg.begin() + n)); };
    std::vector<uint8_t> flipped = support::ScrambleOgg(ogg);
    for (size_t i = 200; i < flipped.size(); i += 97) flipped[i] ^= 0x5A;
    std::vector<uint8_t> tenMinutes = ogg;
    ASSERT_TRUE(support::SetOggLastGranule(tenMinutes, 600ull * kRate));

    enum Outcome { kRefused, kNoSamples, kFirstPart, kAllItHolds };
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        Outcome outcome;
    } cases[] = {
        {"magic only", {'Q', 'u', 'e', 'n'}, kRefused},
        {"cut in the first page", cut(100), kRefused},
        {"garbage", {'Q', 'u', 'e', 'n', 1, 2, 3, 4, 5, 6, 7, 8, 9}, kRefused},
        // Every page fails its checksum.
        {"flipped bytes", flipped, kRefused},
        {"headers only", cut(audio), kNoSamples},
        {"cut in the middle of a page", cut(pages[pages.size() / 2] + 30), kFirstPart},
        {"declares ten minutes", support::ScrambleOgg(tenMinutes), kAllItHolds},
    };
    for (const Case& c : cases) {
        const Decoded d = DecodeImage(c.image);
        const std::vector<uint8_t> head(full.pcm.begin(), full.pcm.begin() + std::min(d.pcm.size(), full.pcm.size()));
        switch (c.outcome) {
        case kRefused: EXPECT_EQ(d.result, 0) << c.name; break;
        case kNoSamples:
            EXPECT_EQ(d.result, 1) << c.name;
            EXPECT_TRUE(d.pcm.empty()) << c.name;
            break;
        case kFirstPart:
            // The whole pages before the cut, decoded as the full stream is.
            EXPECT_EQ(d.result, 1) << c.name;
            EXPECT_GT(d.pcm.size(), full.pcm.size() / 4) << c.name;
            EXPECT_LT(d.pcm.size(), full.pcm.size() * 3 / 4) << c.name;
            EXPECT_TRUE(std::equal(head.begin(), head.end(), d.pcm.begin())) << c.name;
            break;
        case kAllItHolds:
            // The track and at most the rest of its last block, which a
            // stream that declares more is not cut to.
            EXPECT_EQ(d.result, 1) << c.name;
            EXPECT_GE(d.pcm.size(), full.pcm.size()) << c.name;
            EXPECT_LT(d.pcm.size(), full.pcm.size() + 4u * 2048) << c.name;
            EXPECT_TRUE(std::equal(full.pcm.begin(), full.pcm.end(), d.pcm.begin())) << c.name;
            break;
        }
    }
}

TEST(DecodeOgg, GivesTheDecodersOwn16BitSamplesBitForBit)
{
    // The layer converts the decoder's float samples itself; every sample
    // must be what the decoder's 16-bit output gives, rounding and clipping
    // included. An overdriven tone, cut flat at full scale, comes back from
    // the encoder overshooting it, so that many samples clip. Frame counts
    // that are no multiple of 8 leave a tail after the blocks of eight.
    for (int channels : {1, 2, 3}) {
        std::vector<int16_t> loud = support::MakeTone(channels, kRate, kRate / 2 + 13, 440.0, 1.0);
        for (int16_t& s : loud) s = static_cast<int16_t>(std::clamp(s * 2, -32768, 32767));
        const auto ogg = support::EncodeOggVorbis(loud, channels, kRate, 0.1f);
        ASSERT_FALSE(ogg.empty()) << channels;

        GrowBuffer image;
        LoadImage(image, ogg);
        plat::sound::OggVorbisFile vf;
        ASSERT_GE(vf.Open(&image, OggMemoryCallbacks()), 0) << channels;
        std::vector<uint8_t> expected;
        uint8_t block[4096];
        long got;
        while ((got = vf.Read(block, sizeof block, nullptr)) > 0) expected.insert(expected.end(), block, block + got);
        ASSERT_EQ(got, 0) << channels;
        vf.Clear();

        size_t clipped = 0;
        for (int16_t s : audiotest::Samples(expected)) clipped += s == 32767 || s == -32768;
        ASSERT_GT(clipped, 100u) << channels;
        const Decoded d = DecodeImage(support::ScrambleOgg(ogg));
        ASSERT_EQ(d.result, 1) << channels;
        EXPECT_EQ(d.pcm, expected) << channels;
    }
}

TEST(DecodeOgg, ALengthTheStreamCannotHoldGetsNoRoomForIt)
{
    // A second of sound that declares ten hours (3 GB of PCM): the buffer is
    // sized for what a stream of its size can hold, not for what it claims.
    std::vector<uint8_t> ogg =
        support::EncodeOggVorbis(support::MakeTone(2, kRate, kRate, 330.0), 2, kRate, 0.3f, true);
    ASSERT_TRUE(support::SetOggLastGranule(ogg, 36000ull * kRate));
    plat::sound::InstallDeviceFactory([] { return std::unique_ptr<plat::sound::Device>(); });
    Sound sound;
    sound.CreateDirectSound(nullptr);
    plat::sound::InstallDeviceFactory(nullptr);
    LoadImage(sound.fileImage, support::ScrambleOgg(ogg));
    ASSERT_EQ(sound.LoadChannel(Sound::kChannelSe), 1);
    EXPECT_GE(sound.pcmLength, 4u * kRate);
    EXPECT_LE(sound.pcm.capacity, 8 << 20);
}

TEST(DecodeWav, CompressedFormatsAreConvertedToSixteenBitPcmOfTheirOwnRateAndChannels)
{
    // A quarter of a second of the tone in each format, as the libraries'
    // encoders write it. The decoded samples follow the tone as closely as
    // the format allows; the layer-3 decoder puts its encoder's delay before
    // them, every other format none. The encoders fill the last block or
    // frame up with silence.
    struct Case {
        const char* name;
        uint16_t tag;
        int channels, rate;
        double leastSnrDb;
        int maxDelay;
    } cases[] = {
        {"Microsoft ADPCM", 0x0002, 2, 22050, 28.0, 0},
        {"IMA ADPCM", 0x0011, 2, 22050, 24.0, 0},
        {"A-law", 0x0006, 1, 8000, 34.0, 0},
        {"mu-law", 0x0007, 2, 11025, 32.0, 0},
        {"GSM 6.10", 0x0031, 1, 8000, 16.0, 0},
        {"MPEG layer-3", 0x0055, 2, 22050, 20.0, 2000},
    };
    for (const Case& c : cases) {
        const std::vector<int16_t> tone = support::MakeTone(c.channels, c.rate, c.rate / 4, 440.0);
        const std::vector<uint8_t> wave = support::EncodeWave(c.tag, tone, c.channels, c.rate);
        ASSERT_FALSE(wave.empty()) << c.name;
        const Decoded d = DecodeImage(wave);
        ASSERT_EQ(d.result, 1) << c.name;
        EXPECT_EQ(d.format.formatTag, 1) << c.name;
        EXPECT_EQ(d.format.channels, c.channels) << c.name;
        EXPECT_EQ(d.format.samplesPerSec, static_cast<uint32_t>(c.rate)) << c.name;
        EXPECT_EQ(d.format.bitsPerSample, 16) << c.name;
        EXPECT_EQ(d.format.blockAlign, 2 * c.channels) << c.name;
        EXPECT_EQ(d.format.avgBytesPerSec, static_cast<uint32_t>(c.rate * 2 * c.channels)) << c.name;
        const std::vector<int16_t> decoded = audiotest::Samples(d.pcm);
        ASSERT_EQ(d.pcm.size() % (2 * c.channels), 0u) << c.name;
        const size_t frames = decoded.size() / c.channels, toneFrames = tone.size() / c.channels;
        EXPECT_GE(frames, toneFrames) << c.name;
        EXPECT_LE(frames, toneFrames + c.maxDelay + 1152) << c.name;
        const Match m = BestMatch(tone, decoded, c.channels, c.maxDelay);
        EXPECT_GE(m.snrDb, c.leastSnrDb) << c.name << " at a delay of " << m.delay;
    }
}

TEST(DecodeWav, FieldsAndLengthsFromTheFileAreHeldToTheBytesItHas)
{
    // Stereo Microsoft ADPCM in blocks of 256 bytes (244 frames each).
    const std::vector<int16_t> tone = support::MakeTone(2, kRate, kRate / 4, 440.0);
    const std::vector<uint8_t> wave = support::EncodeWave(0x0002, tone, 2, kRate);
    ASSERT_FALSE(wave.empty());
    const support::WaveData data = support::FindWaveData(wave);
    ASSERT_EQ(data.bytes % 256, 0u);
    const size_t blocks = data.bytes / 256;
    ASSERT_GE(blocks, 4u);
    const Decoded whole = DecodeImage(wave);
    ASSERT_EQ(whole.result, 1);
    ASSERT_EQ(whole.pcm.size(), blocks * 244 * 4);
    // The fields of the fmt chunk, at their offsets.
    const auto with = [&](size_t at, std::initializer_list<uint8_t> bytes) {
        std::vector<uint8_t> w = wave;
        std::copy(bytes.begin(), bytes.end(), w.begin() + static_cast<std::ptrdiff_t>(at));
        return w;
    };
    const auto cut = [&](size_t n) {
        return std::vector<uint8_t>(wave.begin(), wave.begin() + static_cast<std::ptrdiff_t>(n));
    };
    std::vector<uint8_t> longData = wave;
    for (size_t i = 0; i < 4; ++i) longData[data.offset - 4 + i] = 0xFF;

    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        size_t blocks;  // converted; 0: refused
    } cases[] = {
        // A block that is not whole is not converted, as a data length
        // beyond the image is cut to it.
        {"cut inside the last block", cut(data.offset + data.bytes - 100), blocks - 1},
        {"data length beyond the image", longData, blocks},
        {"cut inside the first block", cut(data.offset + 100), 0},
        // The size of the format's own fields may claim more than the chunk
        // and the image hold: they are read within the chunk.
        {"own fields claim 65535 bytes", with(36, {0xFF, 0xFF}), blocks},
        {"a block longer than the data", with(32, {0xFF, 0xFF}), 0},
        {"no block size", with(32, {0, 0}), 0},
        {"no channels", with(22, {0, 0}), 0},
        {"nine channels", with(22, {9, 0}), 0},
        {"no rate", with(24, {0, 0, 0, 0}), 0},
        {"a fmt chunk longer than the image", with(16, {0xFF, 0xFF, 0, 0}), 0},
    };
    for (const Case& c : cases) {
        const Decoded d = DecodeImage(c.image);
        EXPECT_EQ(d.result, c.blocks ? 1 : 0) << c.name;
        if (c.blocks) {
            EXPECT_EQ(d.pcm.size(), c.blocks * 244 * 4) << c.name;
            EXPECT_TRUE(std::equal(d.pcm.begin(), d.pcm.end(), whole.pcm.begin())) << c.name;
        }
    }

    // Layer-3 frames of 22050 Hz in a file that says 44100 Hz and mono come
    // out at the rate and channel count the file says.
    const std::vector<int16_t> stereo = support::MakeTone(2, kRate, kRate / 4, 440.0);
    std::vector<uint8_t> mp3 = support::EncodeWave(0x0055, stereo, 2, kRate);
    ASSERT_FALSE(mp3.empty());
    const Decoded own = DecodeImage(mp3);
    ASSERT_EQ(own.result, 1);
    mp3[22] = 1;
    mp3[24] = 0x44;  // 44100
    mp3[25] = 0xAC;
    const Decoded declared = DecodeImage(mp3);
    ASSERT_EQ(declared.result, 1);
    EXPECT_EQ(declared.format.samplesPerSec, 44100u);
    EXPECT_EQ(declared.format.channels, 1);
    const double ratio = static_cast<double>(declared.pcm.size()) / static_cast<double>(own.pcm.size());
    EXPECT_NEAR(ratio, 1.0, 0.01) << "twice the frames of half the size";
}

TEST(DecodeWav, ASoundIsConvertedWholeUpToTheMostItsDataCanHold)
{
    // Fourteen seconds of Layer-3 at 8000 bits a second, 24000 Hz stereo:
    // about 96 bytes of PCM a coded byte, all of it converted.
    const int rate = 24000;
    const std::vector<int16_t> tone = support::MakeTone(2, rate, 14 * rate, 440.0);
    std::vector<uint8_t> mp3 = support::EncodeWave(0x0055, tone, 2, rate, 8000);
    ASSERT_FALSE(mp3.empty());
    const Decoded whole = DecodeImage(mp3);
    ASSERT_EQ(whole.result, 1);
    const size_t frames = whole.pcm.size() / 4;
    EXPECT_GE(frames, static_cast<size_t>(14 * rate));
    EXPECT_LE(frames, plat::media::MostConvertedFrames(CodedOf(mp3)));
    // At so low a rate the tone comes back only roughly: its first half
    // second is compared, and its last second is there at its level.
    const std::vector<int16_t> decoded = audiotest::Samples(whole.pcm);
    const std::vector<int16_t> start(tone.begin(), tone.begin() + rate);
    EXPECT_GE(BestMatch(start, decoded, 2, 2000).snrDb, 2.0);
    const auto power = [](auto from, auto to) {
        double sum = 0;
        for (auto it = from; it != to; ++it) sum += static_cast<double>(*it) * *it;
        return sum / static_cast<double>(to - from);
    };
    const auto lastSecond = decoded.begin() + static_cast<std::ptrdiff_t>(2 * (13 * rate));
    EXPECT_GT(power(lastSecond, lastSecond + 2 * rate), power(tone.begin(), tone.end()) / 4);

    // The block and frame formats give exactly what their blocks hold.
    const std::vector<int16_t> short1 = support::MakeTone(1, kRate, kRate / 4, 440.0);
    for (uint16_t tag : {0x0002, 0x0011, 0x0006, 0x0007, 0x0031}) {
        const int r = tag == 0x0031 ? 8000 : kRate;
        const std::vector<uint8_t> wave = support::EncodeWave(tag, short1, 1, r);
        ASSERT_FALSE(wave.empty()) << tag;
        const Decoded d = DecodeImage(wave);
        ASSERT_EQ(d.result, 1) << tag;
        EXPECT_EQ(d.pcm.size() / 2, plat::media::MostConvertedFrames(CodedOf(wave))) << tag;
    }

    // A rate the frames do not have stretches the sound within the ceiling;
    // one that MPEG audio never has is refused.
    PutRate(mp3, 48000);
    const Decoded doubled = DecodeImage(mp3);
    ASSERT_EQ(doubled.result, 1);
    EXPECT_NEAR(static_cast<double>(doubled.pcm.size()) / static_cast<double>(whole.pcm.size()), 2.0, 0.01);
    EXPECT_LE(doubled.pcm.size() / 4, plat::media::MostConvertedFrames(CodedOf(mp3)));
    PutRate(mp3, 96000);
    EXPECT_EQ(DecodeImage(mp3).result, 0);
}

TEST(DecodeWav, ADamagedBlockOrFrameCostsOnlyItself)
{
    // Stereo Microsoft ADPCM in blocks of 256 bytes (244 frames each); the
    // second block names a predictor the format does not have.
    const std::vector<int16_t> tone = support::MakeTone(2, kRate, kRate / 4, 440.0);
    const std::vector<uint8_t> adpcm = support::EncodeWave(0x0002, tone, 2, kRate);
    ASSERT_FALSE(adpcm.empty());
    const support::WaveData data = support::FindWaveData(adpcm);
    const Decoded whole = DecodeImage(adpcm);
    ASSERT_EQ(whole.result, 1);
    std::vector<uint8_t> oneBad = adpcm;
    oneBad[data.offset + 256] = 7;
    const Decoded rest = DecodeImage(oneBad);
    ASSERT_EQ(rest.result, 1);
    std::vector<uint8_t> expected(whole.pcm.begin(), whole.pcm.begin() + 244 * 4);
    expected.insert(expected.end(), whole.pcm.begin() + 2 * 244 * 4, whole.pcm.end());
    EXPECT_EQ(rest.pcm, expected);

    // Layer-3 with a hole of 400 bytes: the frames it takes with it, and
    // those whose reservoir lay in it, are lost; the rest is the same.
    const std::vector<int16_t> music = support::MakeTone(2, kRate, 2 * kRate, 440.0);
    const std::vector<uint8_t> mp3 = support::EncodeWave(0x0055, music, 2, kRate, 128000);
    ASSERT_FALSE(mp3.empty());
    const Decoded mp3Whole = DecodeImage(mp3);
    ASSERT_EQ(mp3Whole.result, 1);
    std::vector<uint8_t> holed = mp3;
    const support::WaveData mp3Data = support::FindWaveData(mp3);
    std::fill_n(holed.begin() + static_cast<std::ptrdiff_t>(mp3Data.offset + mp3Data.bytes / 2), 400, 0);
    const Decoded holedOut = DecodeImage(holed);
    ASSERT_EQ(holedOut.result, 1);
    const size_t wholeFrames = mp3Whole.pcm.size() / 4, holedFrames = holedOut.pcm.size() / 4;
    EXPECT_LT(holedFrames, wholeFrames);
    EXPECT_GE(holedFrames, wholeFrames - 5 * 576);
    const size_t before = wholeFrames / 3 * 4;
    EXPECT_TRUE(std::equal(mp3Whole.pcm.begin(), mp3Whole.pcm.begin() + static_cast<std::ptrdiff_t>(before),
                           holedOut.pcm.begin()));

    // Layer-3 whose frames change their rate half way: both halves come out
    // at the rate the file says.
    const std::vector<int16_t> second = support::MakeTone(2, 24000, 24000, 660.0);
    const std::vector<uint8_t> other = support::EncodeWave(0x0055, second, 2, 24000, 128000);
    ASSERT_FALSE(other.empty());
    const support::WaveData otherData = support::FindWaveData(other);
    std::vector<uint8_t> changing(mp3.begin(), mp3.begin() + static_cast<std::ptrdiff_t>(mp3Data.offset - 4));
    const uint32_t joined = static_cast<uint32_t>(mp3Data.bytes + otherData.bytes);
    for (int i = 0; i < 4; ++i) changing.push_back(static_cast<uint8_t>(joined >> (8 * i)));
    changing.insert(changing.end(), mp3.begin() + static_cast<std::ptrdiff_t>(mp3Data.offset),
                    mp3.begin() + static_cast<std::ptrdiff_t>(mp3Data.offset + mp3Data.bytes));
    changing.insert(changing.end(), other.begin() + static_cast<std::ptrdiff_t>(otherData.offset),
                    other.begin() + static_cast<std::ptrdiff_t>(otherData.offset + otherData.bytes));
    const Decoded both = DecodeImage(changing);
    ASSERT_EQ(both.result, 1);
    const Decoded secondAlone = DecodeImage(other);
    ASSERT_EQ(secondAlone.result, 1);
    const double expectedFrames =
        static_cast<double>(wholeFrames) + static_cast<double>(secondAlone.pcm.size() / 4) * kRate / 24000.0;
    EXPECT_NEAR(static_cast<double>(both.pcm.size() / 4), expectedFrames, 2 * 1152.0);

    // The player hears the rest; the terminal is told once what was left out.
    Terminal terminal;
    audiotest::Harness h;
    for (int i = 0; i < 2; ++i) {
        LoadImage(h.sound.fileImage, oneBad);
        EXPECT_EQ(h.sound.LoadChannel(Sound::kChannelVoice, SoundName{'v', 5}), 1);
    }
    ASSERT_EQ(terminal.lines.size(), 1u);
    const size_t blocks = data.bytes / 256;
    for (const std::string part : {std::string("sound 5 of table 'v'"), std::string("0x0002"),
                                   "1 of its " + std::to_string(blocks) + " blocks", std::string("plays the rest")})
        EXPECT_NE(terminal.lines[0].find(part), std::string::npos) << terminal.lines[0];
}

TEST(DecodeWav, TagsAroundLayer3FramesAreNoDamage)
{
    // A whole file as encoders write it goes into the data: an ID3v2 tag,
    // maybe the encoder's silent info frame, the frames, an ID3v1 tag. At
    // 24000 Hz and 128000 bits a second every frame is 384 bytes.
    const std::vector<int16_t> tone = support::MakeTone(2, 24000, 24000, 440.0);
    const std::vector<uint8_t> mp3 = support::EncodeWave(0x0055, tone, 2, 24000, 128000);
    ASSERT_FALSE(mp3.empty());
    const support::WaveData data = support::FindWaveData(mp3);
    const std::vector<uint8_t> frames(mp3.begin() + static_cast<std::ptrdiff_t>(data.offset),
                                      mp3.begin() + static_cast<std::ptrdiff_t>(data.offset + data.bytes));
    ASSERT_EQ(frames.size() % 384, 0u);
    std::vector<uint8_t> withInfo = InfoFrame(frames, 384);
    withInfo.insert(withInfo.end(), frames.begin(), frames.end());
    const auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> out;
        for (const std::vector<uint8_t>& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const std::vector<uint8_t> tag = Id3v2Tag(3, 0, false);
    // The tag's bytes and the frames', and one more.
    const uint32_t pastTheEnd = static_cast<uint32_t>(tag.size() - 10 + frames.size() + 1);
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        // What it plays as; empty: the tag is taken for data and costs at
        // most the frame it is read with.
        std::vector<uint8_t> same;
    } cases[] = {
        {"ID3v2.3 with padding, frames, ID3v1", join({Id3v2Tag(3, 300, false), frames, Id3v1Tag()}), frames},
        {"ID3v2.3, info frame, frames, ID3v1", join({tag, withInfo, Id3v1Tag()}), withInfo},
        {"ID3v2.4 with a footer, frames", join({Id3v2Tag(4, 0, true), frames}), frames},
        {"frames, ID3v1", join({frames, Id3v1Tag()}), frames},
        // A size past the data's end is not a tag's.
        {"ID3v2 claiming more than the data", join({Id3v2Tag(3, 0, false, 0x0FFFFFFF), frames}), {}},
        {"ID3v2 claiming one byte past the data", join({Id3v2Tag(3, 0, false, pastTheEnd), frames}), {}},
    };
    const Decoded plain = DecodeImage(mp3);
    ASSERT_EQ(plain.result, 1);
    for (const Case& c : cases) {
        const std::vector<uint8_t> wave = WithData(mp3, c.data);
        // Converted from bytes of their own, so that a read past them is
        // caught.
        const std::vector<uint8_t> bytes = c.data;
        plat::media::CodedSound coded = CodedOf(wave);
        coded.data = bytes.data();
        std::vector<uint8_t> pcm;
        ASSERT_TRUE(plat::media::ConvertToPcm(coded, pcm)) << c.name;
        if (c.same.empty()) {
            EXPECT_LE(pcm.size(), plain.pcm.size()) << c.name;
            EXPECT_GE(pcm.size(), plain.pcm.size() - 576 * 4) << c.name;
            continue;
        }
        const std::vector<uint8_t> untagged = WithData(mp3, c.same);
        const Decoded expected = DecodeImage(untagged);
        ASSERT_EQ(expected.result, 1) << c.name;
        EXPECT_TRUE(pcm == expected.pcm) << c.name << ": " << pcm.size() << " bytes, untagged " << expected.pcm.size();
        EXPECT_EQ(plat::media::MostConvertedFrames(coded), plat::media::MostConvertedFrames(CodedOf(untagged)))
            << c.name << ": the tags hold no sound";
        // Played as a named sound, it says nothing on the terminal.
        support::StderrCapture capture;
        {
            audiotest::Harness h;
            LoadImage(h.sound.fileImage, wave);
            EXPECT_EQ(h.sound.LoadChannel(Sound::kChannelVoice, SoundName{'v', 7}), 1) << c.name;
        }
        EXPECT_EQ(capture.Text(), "") << c.name;
    }
    // The info frame is a frame of silence, played as every other frame.
    const Decoded info = DecodeImage(WithData(mp3, withInfo));
    ASSERT_EQ(info.result, 1);
    EXPECT_EQ(info.pcm.size(), plain.pcm.size() + 576 * 4);
    EXPECT_TRUE(std::all_of(info.pcm.begin(), info.pcm.begin() + 576 * 4, [](uint8_t b) { return b == 0; }));
}

TEST(DecodeWav, AWaveThatCannotBeConvertedPlaysNothingAndIsNamedOnceOnTheTerminal)
{
    const std::vector<int16_t> tone = support::MakeTone(2, kRate, kRate / 4, 440.0);
    std::vector<uint8_t> damaged = support::EncodeWave(0x0002, tone, 2, kRate);
    ASSERT_FALSE(damaged.empty());
    // Every block names a predictor the format does not have.
    const support::WaveData damagedData = support::FindWaveData(damaged);
    for (size_t at = 0; at < damagedData.bytes; at += 256) damaged[damagedData.offset + at] = 7;
    std::vector<uint8_t> unknown = support::MakeWav(1, kRate, 16, support::PcmBytes(tone), {}, 0x0160);
    // The header is read at fixed offsets: a file too short for it, or with
    // another chunk first, has no format tag to name.
    const std::vector<uint8_t> pcm = support::MakeWav(1, kRate, 16, support::PcmBytes(tone));
    const std::vector<uint8_t> tooShort(pcm.begin(), pcm.begin() + 30);
    std::vector<uint8_t> listFirst(pcm.begin(), pcm.begin() + 12);
    for (const char* b : {"LIST", "\x04\0\0\0", "INFO"}) listFirst.insert(listFirst.end(), b, b + 4);
    listFirst.insert(listFirst.end(), pcm.begin() + 12, pcm.end());
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        const char* tag;
        const char* why;
    } cases[] = {
        {"damaged ADPCM", damaged, "0x0002", "damaged"},
        {"unknown tag", unknown, "0x0160", "format"},
        {"PCM of 24 bits", support::MakeWav(1, kRate, 24, support::PcmBytes(tone)), "0x0001", "sample size"},
        {"too short for its fmt chunk", tooShort, nullptr, "too short to hold its fmt chunk"},
        {"another chunk before fmt", listFirst, nullptr, "no fmt chunk at offset 12"},
    };
    for (const Case& c : cases) {
        Terminal terminal;
        audiotest::Harness h;
        // What the channel played before stays.
        ASSERT_EQ(h.Load(Sound::kChannelSe, support::MakeWav(1, kRate, 16, support::PcmBytes(tone))), 1);
        h.sound.PlaySe();
        for (int i = 0; i < 2; ++i) {
            LoadImage(h.sound.fileImage, c.image);
            EXPECT_EQ(h.sound.LoadChannel(Sound::kChannelSe, SoundName{'k', 12}), 0) << c.name;
        }
        LoadImage(h.sound.fileImage, c.image);
        EXPECT_EQ(h.sound.LoadChannel(Sound::kChannelSe), 0) << c.name;
        ASSERT_EQ(terminal.lines.size(), 1u) << c.name;
        const std::string& line = terminal.lines[0];
        for (const char* part : {"sound 12 of table 'k'", c.tag ? c.tag : "a WAVE file that", c.why})
            EXPECT_NE(line.find(part), std::string::npos) << c.name << ": " << line;
        if (!c.tag) EXPECT_EQ(line.find("format tag"), std::string::npos) << line;
        h.Run(100);
        int peak = 0;
        for (int16_t v : h.sink.samples) peak = std::max(peak, std::abs(static_cast<int>(v)));
        EXPECT_GT(peak, 1000) << c.name << ": the effect before it plays on";
    }
}

TEST(DecodeWav, WithoutTheDecoderModuleCompressedSoundsPlayNothing)
{
    support::TempDir dir;
    const std::vector<int16_t> tone = support::MakeTone(1, kRate, kRate / 10, 440.0);
    const std::vector<uint8_t> adpcm = support::EncodeWave(0x0011, tone, 1, kRate);
    ASSERT_FALSE(adpcm.empty());
    Terminal terminal;
    plat::media::UseDecoderModulePaths({dir.File("ostrevane-decoder.so")});
    audiotest::Harness h;
    for (int32_t n : {3, 3, 4}) {
        LoadImage(h.sound.fileImage, adpcm);
        EXPECT_EQ(h.sound.LoadChannel(Sound::kChannelVoice, SoundName{'j', n}), 0);
    }
    // PCM needs no decoder.
    EXPECT_EQ(h.Load(Sound::kChannelVoice, support::MakeWav(1, kRate, 16, support::PcmBytes(tone))), 1);
    plat::media::UseDecoderModulePaths({});
    EXPECT_EQ(h.Load(Sound::kChannelVoice, adpcm), 1) << "the module is found again";
    EXPECT_EQ(terminal.Count("cannot be played"), 1u) << "the module, once";
    EXPECT_EQ(terminal.Count("sound 3 of table 'j'"), 1u);
    EXPECT_EQ(terminal.Count("sound 4 of table 'j'"), 1u);
    EXPECT_EQ(terminal.Count("no decoder"), 2u);
    EXPECT_EQ(terminal.lines.size(), 3u);
}
