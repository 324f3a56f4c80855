#pragma once
// Sound files made in memory: tones, RIFF WAVE images, Ogg Vorbis streams,
// scrambled sound files and music files with their loop numbers; and the
// sample game's sounds.

#include <cstdint>
#include <string_view>
#include <vector>

#include "audio/Sound.h"

namespace support {

// Interleaved 16-bit samples: a tone whose pitch rises slowly, so that no
// two stretches of it are alike.
std::vector<int16_t> MakeTone(int channels, int rate, int frames, double hz, double amplitude = 0.5);
std::vector<uint8_t> PcmBytes(const std::vector<int16_t>& samples);
// 8-bit unsigned samples of the same tone.
std::vector<uint8_t> MakeTone8(int channels, int rate, int frames, double hz);

struct WavChunk {
    char tag[4];
    std::vector<uint8_t> body;
};
// A RIFF WAVE image with a 16-byte fmt chunk, the extra chunks, then the data.
std::vector<uint8_t> MakeWav(int channels, int rate, int bits, const std::vector<uint8_t>& data,
                             const std::vector<WavChunk>& extraChunks = {}, uint16_t formatTag = 1);

// An Ogg Vorbis stream of the samples; with `pagePerPacket` every audio
// packet gets a page of its own (a stream of many short pages).
std::vector<uint8_t> EncodeOggVorbis(const std::vector<int16_t>& samples, int channels, int rate,
                                     float quality = 0.3f, bool pagePerPacket = false);
// The stream as a scrambled sound file: "Quen" and the keyed bytes.
std::vector<uint8_t> ScrambleOgg(std::vector<uint8_t> ogg, std::string_view key = Sound::kDefaultScrambleKey);
// A music file: loop start, loop end and loop buffer length (in frames),
// then the (scrambled or plain) Ogg stream.
std::vector<uint8_t> MakeMusicFile(const std::vector<uint8_t>& ogg, uint32_t loopStart = 0, uint32_t loopEnd = 0,
                                   uint32_t loopBuffer = 0);

// The sample game's sounds, scrambled with our default key: a music track
// with loop points, a chime and a click (WAV effects), and a voice.
std::vector<uint8_t> DemoMusicLoop();
std::vector<uint8_t> DemoChime();
std::vector<uint8_t> DemoClick();
std::vector<uint8_t> DemoVoice();

} // namespace support
