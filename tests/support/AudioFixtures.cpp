/*
 * Builds test sound data in memory. ToneAt gives a sine whose pitch rises with time, and MakeTone
 * and MakeTone8 sample it into interleaved 16-bit or 8-bit frames. The container writers wrap
 * those samples as RIFF WAVE images, Ogg Vorbis streams, scrambled sound files or music files with
 * a loop header. The Demo functions chain these steps into the sample game's sounds. Put16 and
 * Put32 write every multi-byte number little-endian.
 */
#include "support/AudioFixtures.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace support {
namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

double ToneAt(int frame, int channel, int rate, double hz)
{
    const double t = static_cast<double>(frame) / rate;
    // The pitch rises slowly; the second channel is a fifth up.
    const double f = hz * (1.0 + 0.05 * t) * (channel % 2 ? 1.5 : 1.0);
    // Because f grows with t inside f * t, the heard pitch climbs faster than f itself. At hz 220
    // and t = 2 s, f is 242 Hz on channel 0 and 363 Hz on channel 1.
    return std::sin(2.0 * std::numbers::pi * f * t);
}

} // namespace

std::vector<int16_t> MakeTone(int channels, int rate, int frames, double hz, double amplitude)
{
    std::vector<int16_t> out;
    out.reserve(static_cast<size_t>(frames) * channels);
    // Frames are written one after another, channel 0 first, scaled by amplitude times 32767 and
    // rounded.
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out.push_back(static_cast<int16_t>(std::lrint(32767.0 * amplitude * ToneAt(i, c, rate, hz))));
    return out;
}

std::vector<uint8_t> MakeTone8(int channels, int rate, int frames, double hz)
{
    std::vector<uint8_t> out;
    // The samples are centred on 128 with a swing of 100, so they stay within 28 to 228.
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out.push_back(static_cast<uint8_t>(128 + std::lrint(100.0 * ToneAt(i, c, rate, hz))));
    return out;
}

std::vector<uint8_t> PcmBytes(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> out;
    out.reserve(samples.size() * 2);
    for (int16_t s : samples) Put16(out, static_cast<uint16_t>(s));
    return out;
}

std::vector<uint8_t> MakeWav(int channels, int rate, int bits, const std::vector<uint8_t>& data,
                             const std::vector<WavChunk>& extraChunks, uint16_t formatTag)
{
    std::vector<uint8_t> body;
    // blockAlign is the number of bytes per frame. For example, 2 channels of 16 bits give 4, and
    // at 22050 Hz the byte rate is 88200.
    const uint16_t blockAlign = static_cast<uint16_t>(channels * bits / 8);
    body.insert(body.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(body, 16);
    Put16(body, formatTag);
    Put16(body, static_cast<uint16_t>(channels));
    Put32(body, static_cast<uint32_t>(rate));
    Put32(body, static_cast<uint32_t>(rate) * blockAlign);
    Put16(body, blockAlign);
    Put16(body, static_cast<uint16_t>(bits));
    // Extra chunks go between fmt and data with their sizes as given; no pad byte follows an
    // odd-length body.
    for (const WavChunk& c : extraChunks) {
        body.insert(body.end(), c.tag, c.tag + 4);
        Put32(body, static_cast<uint32_t>(c.body.size()));
        body.insert(body.end(), c.body.begin(), c.body.end());
    }
    body.insert(body.end(), {'d', 'a', 't', 'a'});
    Put32(body, static_cast<uint32_t>(data.size()));
    body.insert(body.end(), data.begin(), data.end());
    std::vector<uint8_t> out{'R', 'I', 'F', 'F'};
    // The RIFF size counts everything after itself, from "WAVE" to the last data byte.
    Put32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<uint8_t> EncodeOggVorbis(const std::vector<int16_t>& samples, int channels, int rate, float quality,
                                     bool pagePerPacket)
{
    std::vector<uint8_t> out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    // If the encoder rejects the channel count, rate or quality, the result is an empty vector.
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
        vorbis_info_clear(&vi);
        return out;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 0x4F535452);
    ogg_page og;
    ogg_packet op;
    auto writePage = [&] {
        out.insert(out.end(), og.header, og.header + og.header_len);
        out.insert(out.end(), og.body, og.body + og.body_len);
    };
    ogg_packet header, comments, codebooks;
    // The three header packets are flushed onto their own pages before any audio, so no audio
    // shares a page with them.
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    while (ogg_stream_flush(&os, &og)) writePage();

    auto drain = [&] {
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                // Flushing after every packet forces one page per packet; pageout alone emits a
                // page only when libogg decides it is full.
                if (pagePerPacket)
                    while (ogg_stream_flush(&os, &og)) writePage();
                while (ogg_stream_pageout(&os, &og)) writePage();
            }
        }
    };
    // Integer division drops any trailing partial frame. The samples are fed 4096 frames at a
    // time, scaled from 16-bit values to floats in -1 to 1.
    const size_t frames = samples.size() / static_cast<size_t>(channels);
    constexpr size_t kChunk = 4096;
    for (size_t at = 0; at < frames; at += kChunk) {
        const size_t n = std::min(kChunk, frames - at);
        float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
        for (size_t i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                buffer[c][i] = static_cast<float>(samples[(at + i) * channels + c]) / 32768.0f;
        vorbis_analysis_wrote(&vd, static_cast<int>(n));
        drain();
    }
    // Writing zero frames marks the end of the stream, so drain emits the last packets, and the
    // final flush writes the remaining partial page.
    vorbis_analysis_wrote(&vd, 0);
    drain();
    while (ogg_stream_flush(&os, &og)) writePage();

    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

std::vector<uint8_t> ScrambleOgg(std::vector<uint8_t> ogg, std::string_view key)
{
    // When the stream is four bytes or longer, the key is applied to every byte and then the first
    // four bytes are replaced by the scrambled magic.
    if (ogg.size() < 4) return ogg;
    Sound::ApplyScrambleKey(ogg.data(), static_cast<int32_t>(ogg.size()), key);
    std::copy(Sound::kScrambledMagic, Sound::kScrambledMagic + 4, ogg.begin());
    return ogg;
}

std::vector<uint8_t> MakeMusicFile(const std::vector<uint8_t>& ogg, uint32_t loopStart, uint32_t loopEnd,
                                   uint32_t loopBuffer)
{
    std::vector<uint8_t> out;
    // Three 32-bit numbers form a 12-byte header in front of the stream.
    Put32(out, loopStart);
    Put32(out, loopEnd);
    Put32(out, loopBuffer);
    out.insert(out.end(), ogg.begin(), ogg.end());
    return out;
}

std::vector<uint8_t> DemoMusicLoop()
{
    // Eight seconds of stereo at 22050 Hz: a two-second intro, then the
    // stretch from 2 s to 8 s loops.
    constexpr int kRate = 22050;
    const auto tone = MakeTone(2, kRate, 8 * kRate, 220.0, 0.3);
    // The loop runs from frame 44100 to frame 176400, with a loop buffer of 22050 frames.
    return MakeMusicFile(ScrambleOgg(EncodeOggVorbis(tone, 2, kRate)), 2 * kRate, 8 * kRate, kRate);
}

std::vector<uint8_t> DemoChime()
{
    constexpr int kRate = 22050;
    // Half a second is 11025 mono frames. The fade scales sample i by 1 - i/11025, from full
    // volume down to almost nothing.
    auto tone = MakeTone(1, kRate, kRate / 2, 880.0, 0.4);
    // Fades out over its half second.
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(tone[i] * (1.0 - static_cast<double>(i) / tone.size()));
    return MakeWav(1, kRate, 16, PcmBytes(tone));
}

std::vector<uint8_t> DemoClick()
{
    constexpr int kRate = 11025;
    // One twentieth of a second at 11025 Hz is 551 frames of a 1500 Hz tone.
    return MakeWav(1, kRate, 8, MakeTone8(1, kRate, kRate / 20, 1500.0));
}

std::vector<uint8_t> DemoVoice()
{
    constexpr int kRate = 22050;
    auto tone = MakeTone(1, kRate, kRate * 3 / 2, 180.0, 0.4);
    // Three syllables.
    for (size_t i = 0; i < tone.size(); ++i) {
        // phase runs from 0 to 1 every 11025 frames, and sin(pi * phase) rises and falls back to
        // zero over each run. This gives three humps across the 33075 frames.
        const double phase = std::fmod(static_cast<double>(i) / (kRate / 2.0), 1.0);
        tone[i] = static_cast<int16_t>(tone[i] * std::sin(std::numbers::pi * phase));
    }
    // The voice is a scrambled Ogg stream without the music header.
    return ScrambleOgg(EncodeOggVorbis(tone, 1, kRate));
}

} // namespace support
