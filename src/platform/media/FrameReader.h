#pragma once
// Reads a movie or a media file with the libraries, one decoded piece at a
// time, on the caller's thread: pictures converted to texture-ready frames
// of the first picture's size, sound resampled to interleaved 16-bit stereo
// at the rate asked for. The movie player runs one for the pictures and one
// for the sound, each on a thread of its own; the fuzz target and the
// benchmark drive one directly.
//
// Everything read is outside input: the bytes are read through bounded
// reads of our own (memory, or a file read with pread), the libraries may
// open nothing else, pictures larger than kMaxSide are refused, and a
// damaged stream ends early instead of failing the caller.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/Media.h"

namespace plat::media {

class FrameReader {
public:
    static constexpr int32_t kMaxSide = 4096;

    struct Config {
        bool video = true;
        bool audio = true;
        uint32_t audioRate = 44100;
    };

    // A converted picture: width * 4 bytes a row.
    struct Picture {
        std::vector<uint8_t> bgra;
        double time = 0.0;  // seconds from the start of the stream
    };
    // Interleaved stereo samples.
    struct Sound {
        std::vector<int16_t> samples;
        double time = 0.0;
    };

    // Null when the source cannot be opened or holds neither a picture nor
    // sound that can be decoded (as configured); why, into *failure when
    // given.
    static std::unique_ptr<FrameReader> Open(const MediaSource& source, const Config& config,
                                             OpenFailure* failure = nullptr);
    ~FrameReader();
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;

    // The pictures' size: that of the first picture decoded (0 x 0 before
    // it), whatever the header claims.
    int32_t Width() const;
    int32_t Height() const;
    bool HasVideo() const;
    bool HasAudio() const;
    // Seconds a picture is shown when the stream says nothing else.
    double FrameDuration() const;

    // The next picture, converted into `picture` (its buffer reused when it
    // has the right size); false once the pictures are over or too damaged
    // to go on. Pictures whose time lies before dropBefore (seconds) are
    // passed over unconverted, but for a last one. The container's packets
    // of the sound met on the way wait for NextSound, and the other way
    // round.
    bool NextPicture(Picture& picture, double dropBefore = -1.0);
    // The next stretch of sound, in place of the samples of `sound`; false
    // once the sound is over.
    bool NextSound(Sound& sound);
    // Back to the beginning; false when the source no longer opens.
    bool Rewind();

private:
    struct State;
    explicit FrameReader(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace plat::media
