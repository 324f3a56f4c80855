// The reader under the movie player: movies made by the libraries' encoders
// come out as texture-ready pictures of the right size, orientation, colours
// and order, with their sound; damaged bytes end early and never fail.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <random>

#include "platform/media/FrameReader.h"
#include "support/MovieWriter.h"
#include "support/TempDir.h"

using plat::media::FrameReader;
using plat::media::MediaSource;

namespace {

struct Decoded {
    std::vector<int> frames;  // pattern number of each picture
    std::vector<double> times;
    int64_t soundFrames = 0;
    bool colours = true;  // every picture showed the pattern's colours, opaque
};

bool Near(std::array<uint8_t, 3> bgr, std::array<int, 3> want, int tolerance)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(bgr[static_cast<size_t>(i)] - want[static_cast<size_t>(i)]) > tolerance) return false;
    return true;
}

// Pictures and sound taken turn about, as the player takes them.
Decoded ReadAll(FrameReader& reader)
{
    Decoded d;
    FrameReader::Picture picture;
    FrameReader::Sound sound;
    bool pictures = true, sounds = true;
    while (pictures || sounds) {
        if (sounds && (sounds = reader.NextSound(sound))) d.soundFrames += static_cast<int64_t>(sound.samples.size() / 2);
        if (!pictures || !(pictures = reader.NextPicture(picture))) continue;
        const int w = reader.Width(), h = reader.Height();
        EXPECT_EQ(picture.bgra.size(), static_cast<size_t>(w) * h * 4);
        const uint8_t* p = picture.bgra.data();
        d.frames.push_back(support::PatternFrame(p, w * 4, w, h));
        d.times.push_back(picture.time);
        // Blue, green, red: red top left, green top right, blue and white below.
        d.colours = d.colours && Near(support::PixelAt(p, w * 4, w / 4, h / 6), {0, 0, 255}, 12) &&
                    Near(support::PixelAt(p, w * 4, 3 * w / 4, h / 6), {0, 255, 0}, 12) &&
                    Near(support::PixelAt(p, w * 4, w / 4, h / 2), {255, 0, 0}, 12) &&
                    Near(support::PixelAt(p, w * 4, 3 * w / 4, h / 2), {255, 255, 255}, 12);
        for (size_t i = 3; i < picture.bgra.size(); i += 4) d.colours = d.colours && p[i] == 255;
    }
    return d;
}

std::shared_ptr<const std::vector<uint8_t>> Shared(std::vector<uint8_t> bytes)
{
    return std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
}

std::unique_ptr<FrameReader> OpenBytes(std::vector<uint8_t> bytes, FrameReader::Config config = {})
{
    return FrameReader::Open(MediaSource{Shared(std::move(bytes)), {}}, config);
}

} // namespace

// Each container the games' movies could come in: the pictures arrive in
// order, a frame period apart, with the pattern the right way up and in its
// colours, opaque even where the stream's own alpha says transparent, and a
// second of sound at the mixer's rate.
TEST(FrameReader, DecodesEachContainerIntoOrderedPicturesAndSound)
{
    const support::MovieSpec specs[] = {
        {},  // MPEG-1 system stream with MPEG audio
        {.container = "avi", .videoCodec = "mpeg4", .audioCodec = "pcm_s16le"},
        {.container = "matroska", .videoCodec = "mjpeg", .audioCodec = "flac", .audioRate = 48000},
        {.container = "avi", .videoCodec = "png", .audioCodec = "pcm_s16le", .pixelFormat = "rgba"},
    };
    for (const auto& spec : specs) {
        SCOPED_TRACE(spec.container);
        auto reader = OpenBytes(support::EncodeMovie(spec));
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->Width(), 0) << "the size is the first picture's";
        EXPECT_TRUE(reader->HasVideo());
        EXPECT_TRUE(reader->HasAudio());
        EXPECT_NEAR(reader->FrameDuration(), 0.04, 1e-6);
        const Decoded d = ReadAll(*reader);
        EXPECT_EQ(reader->Width(), 160);
        EXPECT_EQ(reader->Height(), 120);
        ASSERT_EQ(d.frames.size(), 25u);
        // The sound may lead the pictures by a little.
        EXPECT_LT(d.times[0], 0.05);
        for (int n = 0; n < 25; ++n) {
            EXPECT_EQ(d.frames[static_cast<size_t>(n)], n);
            EXPECT_NEAR(d.times[static_cast<size_t>(n)] - d.times[0], n * 0.04, 0.002);
        }
        EXPECT_TRUE(d.colours);
        EXPECT_NEAR(static_cast<double>(d.soundFrames), 44100.0, 44100 * 0.06);
    }
}

TEST(FrameReader, RewindStartsAgainFromTheFirstPicture)
{
    auto reader = OpenBytes(support::EncodeMovie({.frames = 10}));
    ASSERT_TRUE(reader);
    const Decoded first = ReadAll(*reader);
    ASSERT_TRUE(reader->Rewind());
    const Decoded second = ReadAll(*reader);
    EXPECT_EQ(first.frames, second.frames);
    EXPECT_EQ(first.soundFrames, second.soundFrames);
}

// Pictures whose rows are not whole blocks of the conversion's vector code:
// not a byte is written past the end of the picture (the bytes after it were
// another allocation's bookkeeping, which the libraries cannot see), and the
// last pixels of each row are converted too.
TEST(FrameReader, NarrowPicturesAreWrittenWithinTheirBytes)
{
    for (const auto& [w, h] : {std::pair{8, 4}, {24, 16}, {40, 2}, {56, 40}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        auto reader = OpenBytes(support::EncodeMovie({.audioCodec = "", .width = w, .height = h, .frames = 3}));
        ASSERT_TRUE(reader);
        const size_t bytes = static_cast<size_t>(w) * h * 4;
        // The caller's buffer has the picture's size and room after it that
        // only a write past the picture could change.
        constexpr size_t kRoom = 256;
        FrameReader::Picture picture;
        picture.bgra.assign(bytes + kRoom, 0xA5);
        picture.bgra.resize(bytes);
        const uint8_t* buffer = picture.bgra.data();
        ASSERT_TRUE(reader->NextPicture(picture));
        ASSERT_EQ(reader->Width(), w);
        ASSERT_EQ(picture.bgra.size(), bytes);
        ASSERT_EQ(picture.bgra.data(), buffer);
        size_t changed = 0;
        for (size_t i = bytes; i < bytes + kRoom; ++i) changed += buffer[i] != 0xA5;
        EXPECT_EQ(changed, 0u);
        // The right-hand column of the top third is the pattern's green.
        if (h >= 16) {
            EXPECT_TRUE(Near(support::PixelAt(picture.bgra.data(), w * 4, w - 1, h / 6), {0, 255, 0}, 40));
        }
    }
}

// A reader behind its time passes over the pictures before it: the first
// picture on time comes next; when none is, the last picture still comes,
// so that a movie ends on it.
TEST(FrameReader, LatePicturesArePassedOverButTheLast)
{
    auto reader = OpenBytes(support::EncodeMovie({.audioCodec = "", .frames = 25}));
    ASSERT_TRUE(reader);
    FrameReader::Picture picture;
    ASSERT_TRUE(reader->NextPicture(picture, 0.5));
    const int w = reader->Width(), h = reader->Height();
    ASSERT_EQ(w, 160);
    EXPECT_GE(picture.time, 0.5);
    EXPECT_LT(picture.time, 0.5 + 0.04 + 1e-6);
    EXPECT_EQ(support::PatternFrame(picture.bgra.data(), w * 4, w, h), static_cast<int>(std::lround(picture.time / 0.04)));
    ASSERT_TRUE(reader->NextPicture(picture, 100.0));
    EXPECT_EQ(support::PatternFrame(picture.bgra.data(), w * 4, w, h), 24);
    EXPECT_FALSE(reader->NextPicture(picture, 100.0));
    // Rewound, nothing late is left over.
    ASSERT_TRUE(reader->Rewind());
    ASSERT_TRUE(reader->NextPicture(picture));
    EXPECT_EQ(support::PatternFrame(picture.bgra.data(), w * 4, w, h), 0);
}

TEST(FrameReader, ReadsFilesAndSoundOnlyMedia)
{
    support::TempDir dir;
    const std::string path = dir.File("tone.wav");
    const auto wav = support::EncodeMovie(
        {.container = "wav", .videoCodec = "", .audioCodec = "pcm_s16le", .audioRate = 22050, .audioSeconds = 0.5});
    ASSERT_FALSE(wav.empty());
    dir.Write("tone.wav", wav);
    auto reader = FrameReader::Open(MediaSource{nullptr, path}, {});
    ASSERT_TRUE(reader);
    EXPECT_FALSE(reader->HasVideo());
    EXPECT_EQ(reader->Width(), 0);
    EXPECT_NEAR(static_cast<double>(ReadAll(*reader).soundFrames), 22050.0, 300.0);

    EXPECT_FALSE(FrameReader::Open(MediaSource{nullptr, dir.File("missing.wav")}, {}));
    // Asked for the picture only, a sound file has nothing to give.
    EXPECT_FALSE(FrameReader::Open(MediaSource{nullptr, path}, {.audio = false}));
}

// Damaged movies: what cannot be recognised does not open; what opens plays
// what it can and then ends.
TEST(FrameReader, DamagedBytesEndEarlyWithoutFailing)
{
    const auto movie = support::EncodeMovie({});
    ASSERT_GT(movie.size(), 4096u);

    EXPECT_FALSE(OpenBytes({}));
    std::mt19937 random(7);
    std::vector<uint8_t> noise(20000);
    for (auto& b : noise) b = static_cast<uint8_t>(random());
    EXPECT_FALSE(OpenBytes(noise));

    auto truncated = OpenBytes(std::vector<uint8_t>(movie.begin(), movie.begin() + movie.size() / 4));
    ASSERT_TRUE(truncated);
    const Decoded half = ReadAll(*truncated);
    EXPECT_GT(half.frames.size(), 2u);
    EXPECT_LT(half.frames.size(), 25u);

    std::vector<uint8_t> garbled = movie;
    for (size_t i = 2048; i < garbled.size(); i += 97) garbled[i] = static_cast<uint8_t>(random());
    auto damaged = OpenBytes(garbled);
    if (damaged) {
        EXPECT_LT(ReadAll(*damaged).frames.size(), 100u);
    }
}

// A sound file whose tag list and whose chunk after the samples claim two
// gigabytes each: the libraries would set that much aside for the chunk, and
// no size read from the bytes may do that. The file still opens (or is
// refused) with the process grown by no more than a picture's worth.
TEST(FrameReader, AChunkClaimingGigabytesIsNotSetAside)
{
    std::vector<uint8_t> wav;
    const auto put = [&](const char* text, std::initializer_list<uint32_t> words) {
        wav.insert(wav.end(), text, text + std::strlen(text));
        for (uint32_t w : words)
            for (int i = 0; i < 4; ++i) wav.push_back(static_cast<uint8_t>(w >> (8 * i)));
    };
    put("RIFF", {0x686});
    put("WAVEfmt ", {16, 0x00020001, 8000, 32000, 0x00100004});  // PCM, stereo, 16 bits
    put("LIST", {0x8000001A});
    put("INFOISFT", {14});
    put("Lavf59.27.100", {});
    wav.push_back(0);
    put("data", {0x640});
    wav.resize(wav.size() + 0x640, 0);
    put("junk", {0x7E3E743E});
    wav.resize(wav.size() + 64, 0);

    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    auto reader = OpenBytes(wav);
    if (reader) ReadAll(*reader);
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024);  // kB
}
