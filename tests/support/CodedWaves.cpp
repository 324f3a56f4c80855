/*
 * Encodes 16-bit samples with an FFmpeg encoder chosen by WAVE format tag, wraps the packets in a
 * RIFF WAVE file, and finds the data chunk in such a file. EncodeWave opens the encoder and feeds
 * it fixed-size frames padded with silence. It then drains the encoder with a null frame and
 * builds the fmt, fact and data chunks from the opened context's values. Encoder owns the context,
 * frame and packet and gathers every packet's bytes. FindWaveData walks the chunk headers that
 * follow the RIFF header.
 */
#include "support/CodedWaves.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstring>

namespace support {
namespace {

// Little-endian, low byte first, so 0x1234 is written as 34 12.
void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

void PutChunk(std::vector<uint8_t>& out, const char* tag, const std::vector<uint8_t>& body)
{
    out.insert(out.end(), tag, tag + 4);
    Put32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    // Chunks are padded to an even length, but the size field keeps the unpadded length, so a
    // 5-byte body takes 8 + 5 + 1 bytes.
    if (body.size() % 2) out.push_back(0);
}

// Maps a WAVE format tag to an encoder name; any other tag gives null, and EncodeWave then returns
// an empty vector.
const char* EncoderOf(uint16_t tag)
{
    switch (tag) {
    case 0x0002: return "adpcm_ms";
    case 0x0006: return "pcm_alaw";
    case 0x0007: return "pcm_mulaw";
    case 0x0011: return "adpcm_ima_wav";
    case 0x0031: return "libgsm_ms";
    case 0x0055: return "libmp3lame";
    default: return nullptr;
    }
}

// Owns the three libavcodec objects so the destructor frees them on every early return from
// EncodeWave; data collects the coded bytes of every packet received.
struct Encoder {
    ~Encoder()
    {
        avcodec_free_context(&context);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
    // Sends a frame (null: the end) and keeps every packet.
    bool Send(const AVFrame* f)
    {
        if (avcodec_send_frame(context, f) < 0) return false;
        while (true) {
            const int r = avcodec_receive_packet(context, packet);
            // EAGAIN means the encoder wants more input, and EOF means it is drained after the
            // null frame; both end this round without an error.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) return false;
            data.insert(data.end(), packet->data, packet->data + packet->size);
            // Unreferencing the packet lets the same packet object be reused for the next receive.
            av_packet_unref(packet);
        }
    }

    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    std::vector<uint8_t> data;
};

} // namespace

std::vector<uint8_t> EncodeWave(uint16_t formatTag, const std::vector<int16_t>& samples, int channels, int rate,
                                int64_t bitRate)
{
    const char* name = EncoderOf(formatTag);
    const AVCodec* codec = name ? avcodec_find_encoder_by_name(name) : nullptr;
    // An unknown tag, an encoder missing from the build, or fewer than one channel all give an
    // empty result.
    if (!codec || channels < 1) return {};
    Encoder e;
    e.context = avcodec_alloc_context3(codec);
    e.frame = av_frame_alloc();
    e.packet = av_packet_alloc();
    if (!e.context || !e.frame || !e.packet) return {};
    // Interleaved or planar 16-bit samples, whichever the encoder takes.
    AVSampleFormat format = AV_SAMPLE_FMT_NONE;
    // The list ends at AV_SAMPLE_FMT_NONE; a null list, or one without S16 or S16P, leaves format
    // at NONE and the function returns empty.
    for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == AV_SAMPLE_FMT_S16 || *f == AV_SAMPLE_FMT_S16P) {
            format = *f;
            break;
        }
    if (format == AV_SAMPLE_FMT_NONE) return {};
    e.context->sample_fmt = format;
    e.context->sample_rate = rate;
    av_channel_layout_default(&e.context->ch_layout, channels);
    // GSM has a bit rate of its own.
    e.context->bit_rate = formatTag == 0x0031 ? 0 : bitRate > 0 ? bitRate : 64000 * channels;
    // Blocks of 256 bytes: a short tone still has several.
    if (formatTag == 0x0002 || formatTag == 0x0011) av_opt_set_int(e.context->priv_data, "block_size", 256, 0);
    // The code below reads frame_size, block_align, extradata and bits_per_coded_sample from the
    // context once it is open.
    if (avcodec_open2(e.context, codec, nullptr) < 0) return {};

    // Counts samples per channel, and the integer division drops a partial tail, so 7 samples on 2
    // channels give 3 frames.
    const int frames = static_cast<int>(samples.size()) / channels;
    // An encoder that reports no fixed frame size is fed 1024 samples per frame.
    const int step = e.context->frame_size > 0 ? e.context->frame_size : 1024;
    for (int at = 0; at < frames; at += step) {
        e.frame->format = format;
        // Every frame, the last one too, carries the full step: 2500 frames with a step of 1024 go
        // out as three frames, the last holding 452 real samples and 572 of silence.
        e.frame->nb_samples = step;
        // The layout and buffer are set up again for each frame because av_frame_unref below
        // releases both.
        if (av_channel_layout_copy(&e.frame->ch_layout, &e.context->ch_layout) < 0 ||
            av_frame_get_buffer(e.frame, 0) < 0)
            return {};
        for (int i = 0; i < step; ++i)
            for (int c = 0; c < channels; ++c) {
                const int16_t v = at + i < frames ? samples[static_cast<size_t>(at + i) * channels + c] : 0;
                // Interleaved data goes into plane 0 at i * channels + c; planar data goes into
                // plane c at index i.
                if (format == AV_SAMPLE_FMT_S16)
                    reinterpret_cast<int16_t*>(e.frame->data[0])[i * channels + c] = v;
                else
                    reinterpret_cast<int16_t*>(e.frame->extended_data[c])[i] = v;
            }
        const bool sent = e.Send(e.frame);
        av_frame_unref(e.frame);
        if (!sent) return {};
    }
    // The null frame flushes the encoder so that its delayed packets also reach data.
    if (!e.Send(nullptr)) return {};

    // The fmt chunk: the fields every format has, then the format's own.
    std::vector<uint8_t> own;
    // Extradata from the encoder comes first; without it, IMA ADPCM and GSM get their samples per
    // block, and Layer-3 gets its fixed fields.
    if (e.context->extradata_size > 0) {
        own.assign(e.context->extradata, e.context->extradata + e.context->extradata_size);
    } else if (formatTag == 0x0011 || formatTag == 0x0031) {
        Put16(own, static_cast<uint32_t>(e.context->frame_size));  // samples a block
    } else if (formatTag == 0x0055) {
        // The MPEG id, no padding, the bytes of a frame, one frame a block,
        // the codec's delay.
        Put16(own, 1);
        Put32(own, 2);
        // The bytes of a frame: with 64000 bit/s, a frame_size of 1152 and 44100 Hz, this is 64000
        // / 8 * 1152 / 44100 = 208.
        Put16(own, static_cast<uint32_t>(e.context->bit_rate / 8 * e.context->frame_size / rate));
        Put16(own, 1);
        Put16(own, 1393);
    }
    // Layer-3 data has no blocks: its block size is 1.
    uint16_t blockAlign = static_cast<uint16_t>(channels);
    // The encoder's block_align takes precedence; without one, formats other than Layer-3 keep one
    // byte per channel.
    if (e.context->block_align > 0) blockAlign = static_cast<uint16_t>(e.context->block_align);
    else if (formatTag == 0x0055) blockAlign = 1;
    // Defaults to one byte per sample and channel. Block formats scale the rate by block bytes
    // over samples per block: at 22050 Hz, 256-byte blocks and a frame_size of 505 give 22050 *
    // 256 / 505 = 11177.
    uint32_t bytesPerSecond = static_cast<uint32_t>(rate * channels);
    if (e.context->frame_size > 0 && e.context->block_align > 0)
        bytesPerSecond = static_cast<uint32_t>(static_cast<int64_t>(rate) * blockAlign / e.context->frame_size);
    else if (formatTag == 0x0055)
        bytesPerSecond = static_cast<uint32_t>(e.context->bit_rate / 8);
    std::vector<uint8_t> fmt;
    Put16(fmt, formatTag);
    Put16(fmt, static_cast<uint32_t>(channels));
    Put32(fmt, static_cast<uint32_t>(rate));
    Put32(fmt, bytesPerSecond);
    Put16(fmt, blockAlign);
    Put16(fmt, static_cast<uint32_t>(e.context->bits_per_coded_sample));
    Put16(fmt, static_cast<uint32_t>(own.size()));
    fmt.insert(fmt.end(), own.begin(), own.end());
    std::vector<uint8_t> fact;
    // Holds the per-channel sample count before the silence padding, not the padded total.
    Put32(fact, static_cast<uint32_t>(frames));

    std::vector<uint8_t> body{'W', 'A', 'V', 'E'};
    PutChunk(body, "fmt ", fmt);
    PutChunk(body, "fact", fact);
    PutChunk(body, "data", e.data);
    std::vector<uint8_t> out{'R', 'I', 'F', 'F'};
    // The RIFF size counts everything after it: the WAVE tag and every chunk including its pad
    // byte.
    Put32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Starts at 12, past the RIFF tag, size and WAVE tag; each step skips a header, the body and its
// pad byte. A missing data chunk gives an offset and length of 0.
WaveData FindWaveData(const std::vector<uint8_t>& wave)
{
    for (size_t at = 12; at + 8 <= wave.size();) {
        uint32_t n = 0;
        std::memcpy(&n, wave.data() + at + 4, 4);
        if (std::memcmp(wave.data() + at, "data", 4) == 0)
            return {at + 8, std::min<size_t>(n, wave.size() - at - 8)};
        at += 8 + n + (n % 2);
    }
    return {};
}

} // namespace support
