#pragma once
// Movies and media files made in memory by the libraries' own encoders: an
// MPEG-1 system stream with MPEG audio like the games' movies, or any other
// container and codecs the libraries write. Their pictures show a test
// pattern that tells its orientation, its colours and its frame number;
// their sound is a steady tone.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace support {

struct MovieSpec {
    std::string container = "mpeg";         // a muxer's name
    std::string videoCodec = "mpeg1video";  // empty: no picture
    std::string audioCodec = "mp2";         // empty: no sound
    // The pictures' pixel format by name; empty: YUV 4:2:0 where the codec
    // takes it, else its first. A packed format with alpha gets alpha 0
    // throughout: pictures that would show nothing where drawn as they are.
    std::string pixelFormat{};
    int width = 160;
    int height = 120;
    int fps = 25;
    int frames = 25;
    int audioRate = 44100;
    // Seconds of sound; 0: as long as the pictures.
    double audioSeconds = 0.0;
    double toneHz = 440.0;
    double amplitude = 0.5;
    // The sound at a time in seconds, from -1 to 1, the same on both
    // channels; empty: the steady tone above.
    std::function<double(double seconds)> sound{};
};

// Red, green and blue of pixel (x, y) of a frame, y from the top.
using MoviePainter = std::function<std::array<uint8_t, 3>(int frame, int x, int y)>;

// The pattern: the top third red on the left and green on the right, the
// middle third blue and white, the bottom third a grey whose level tells the
// frame number (PatternGrey).
MoviePainter TestPattern(int width, int height);
uint8_t PatternGrey(int frame);
// The frame number that a decoded picture of the pattern shows (rows top
// first, 4 bytes a pixel as blue, green, red, alpha).
int PatternFrame(const uint8_t* bgra, int pitch, int width, int height);
// Blue, green, red at (x, y) of such a picture.
std::array<uint8_t, 3> PixelAt(const uint8_t* bgra, int pitch, int x, int y);

// The encoded file; empty when the libraries cannot write it.
std::vector<uint8_t> EncodeMovie(const MovieSpec& spec, const MoviePainter& paint = {});

// An AVI file whose main and stream headers claim another picture size than
// its pictures have.
void DeclareAviSize(std::vector<uint8_t>& avi, uint32_t width, uint32_t height);

} // namespace support
