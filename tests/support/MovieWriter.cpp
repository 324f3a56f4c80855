/*
 * Encodes a short movie wholly in memory with FFmpeg's libraries. EncodeMovie allocates a muxer
 * whose IO callbacks write into a growable byte vector and opens the optional video and audio
 * encoders, which must come after the output context because they read its flags. It then writes
 * each painted frame followed by the sound up to that frame's end, flushes both encoders and
 * writes the trailer. Every libav object lives in Encoding, so any early return frees them.
 * TestPattern paints a grey band whose level carries the frame index, PatternFrame reads it back,
 * and DeclareAviSize overwrites an AVI's stated size.
 */
#include "support/MovieWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

namespace support {
namespace {

constexpr int kIoBytes = 32 * 1024;

struct MemoryOut {
    std::vector<uint8_t> bytes;
    // Seeks may move the position past the end; the next write fills the gap.
    int64_t position = 0;
};

int WriteOut(void* opaque, uint8_t* data, int n)
{
    auto* out = static_cast<MemoryOut*>(opaque);
    const size_t end = static_cast<size_t>(out->position) + static_cast<size_t>(n);
    // Writing past the end grows the vector; writing before it overwrites in place, as when the
    // muxer seeks back to fill in its header.
    if (end > out->bytes.size()) out->bytes.resize(end);
    std::memcpy(out->bytes.data() + out->position, data, static_cast<size_t>(n));
    out->position += n;
    return n;
}

int64_t SeekOut(void* opaque, int64_t offset, int whence)
{
    auto* out = static_cast<MemoryOut*>(opaque);
    // AVSEEK_SIZE asks only for the total size; the AVSEEK_FORCE bit is ignored below and any
    // other whence fails with -1.
    if (whence & AVSEEK_SIZE) return static_cast<int64_t>(out->bytes.size());
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: out->position = offset; break;
    case SEEK_CUR: out->position += offset; break;
    case SEEK_END: out->position = static_cast<int64_t>(out->bytes.size()) + offset; break;
    default: return -1;
    }
    return out->position;
}

// Everything the encoder run holds, freed in one place.
struct Encoding {
    MemoryOut out;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;

    ~Encoding()
    {
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        av_frame_free(&frame);
        av_packet_free(&packet);
        sws_freeContext(scaler);
        avformat_free_context(format);
        if (io) {
            // The buffer is freed through io->buffer, the one the IO context currently holds, and
            // after the format context, which does not free a custom IO context.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    bool Drain(AVCodecContext* ctx, AVStream* stream)
    {
        while (true) {
            const int r = avcodec_receive_packet(ctx, packet);
            // EAGAIN (the encoder needs more input) and EOF (fully flushed) both end the drain as
            // a success.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) return false;
            // Timestamps move from the codec's time base to the stream's, which the muxer may have
            // changed when writing the header.
            av_packet_rescale_ts(packet, ctx->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(format, packet) < 0) return false;
        }
    }

    bool Send(AVCodecContext* ctx, AVStream* stream, const AVFrame* f)
    {
        // A null frame starts the encoder's flush, after which Drain collects its remaining
        // packets.
        return avcodec_send_frame(ctx, f) >= 0 && Drain(ctx, stream);
    }
};

bool OpenVideo(Encoding& e, const MovieSpec& spec)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(spec.videoCodec.c_str());
    if (!codec) return false;
    e.video = avcodec_alloc_context3(codec);
    e.video->width = spec.width;
    e.video->height = spec.height;
    e.video->time_base = AVRational{1, spec.fps};
    e.video->framerate = AVRational{spec.fps, 1};
    e.video->pix_fmt = AV_PIX_FMT_YUV420P;
    // If the encoder lists formats without yuv420p, its first listed format is used instead; a
    // named format in the spec overrides both.
    if (codec->pix_fmts) {
        bool has420 = false;
        for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p) has420 |= *p == AV_PIX_FMT_YUV420P;
        if (!has420) e.video->pix_fmt = codec->pix_fmts[0];
    }
    if (!spec.pixelFormat.empty()) e.video->pix_fmt = av_get_pix_fmt(spec.pixelFormat.c_str());
    e.video->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    // A keyframe every 12 frames and no B-frames, so packets come out in presentation order.
    e.video->gop_size = 12;
    e.video->max_b_frames = 0;
    // A fine fixed quantiser keeps the colours close to the pattern's.
    e.video->flags |= AV_CODEC_FLAG_QSCALE;
    // Quantiser 2, with fixed-quality mode set above.
    e.video->global_quality = FF_QP2LAMBDA * 2;
    if (e.format->oformat->flags & AVFMT_GLOBALHEADER) e.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(e.video, codec, nullptr) < 0) return false;
    // The stream is added after the codec opens, and its parameters are copied from the opened
    // context.
    e.videoStream = avformat_new_stream(e.format, nullptr);
    e.videoStream->time_base = e.video->time_base;
    return avcodec_parameters_from_context(e.videoStream->codecpar, e.video) >= 0;
}

bool OpenAudio(Encoding& e, const MovieSpec& spec)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(spec.audioCodec.c_str());
    if (!codec) return false;
    e.audio = avcodec_alloc_context3(codec);
    // The encoder's first listed sample format, or signed 16-bit if it lists none.
    e.audio->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    e.audio->sample_rate = spec.audioRate;
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&e.audio->ch_layout, &stereo);
    e.audio->bit_rate = 192000;
    // A time base of one sample, so audio timestamps count samples.
    e.audio->time_base = AVRational{1, spec.audioRate};
    e.audio->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    if (e.format->oformat->flags & AVFMT_GLOBALHEADER) e.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(e.audio, codec, nullptr) < 0) return false;
    e.audioStream = avformat_new_stream(e.format, nullptr);
    e.audioStream->time_base = e.audio->time_base;
    return avcodec_parameters_from_context(e.audioStream->codecpar, e.audio) >= 0;
}

bool WritePicture(Encoding& e, const MovieSpec& spec, const MoviePainter& paint, int n)
{
    std::vector<uint8_t> rgb(static_cast<size_t>(spec.width) * spec.height * 3);
    for (int y = 0; y < spec.height; ++y)
        for (int x = 0; x < spec.width; ++x) {
            const auto c = paint(n, x, y);
            std::memcpy(&rgb[(static_cast<size_t>(y) * spec.width + x) * 3], c.data(), 3);
        }
    // Drops the previous frame's buffer before a new one is allocated, since the encoder may still
    // hold a reference to the old one.
    av_frame_unref(e.frame);
    e.frame->format = e.video->pix_fmt;
    e.frame->width = spec.width;
    e.frame->height = spec.height;
    if (av_frame_get_buffer(e.frame, 0) < 0) return false;
    // The conversion context is created once and reused while sizes and formats stay the same.
    e.scaler = sws_getCachedContext(e.scaler, spec.width, spec.height, AV_PIX_FMT_RGB24, spec.width, spec.height,
                                    e.video->pix_fmt, SWS_BILINEAR, nullptr, nullptr, nullptr);
    const uint8_t* planes[1] = {rgb.data()};
    const int strides[1] = {spec.width * 3};
    sws_scale(e.scaler, planes, strides, 0, spec.height, e.frame->data, e.frame->linesize);
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(e.video->pix_fmt);
    // For packed formats with an 8-bit alpha component, every pixel's alpha byte, found through
    // its step and offset, is set to 0 after conversion.
    if (d && (d->flags & AV_PIX_FMT_FLAG_ALPHA) && !(d->flags & AV_PIX_FMT_FLAG_PLANAR) && d->comp[3].depth == 8)
        for (int y = 0; y < spec.height; ++y)
            for (int x = 0; x < spec.width; ++x)
                e.frame->data[0][static_cast<size_t>(y) * e.frame->linesize[0] + static_cast<size_t>(x) * d->comp[3].step +
                                 d->comp[3].offset] = 0;
    // The timestamp is the frame index, in the video time base of 1/fps.
    e.frame->pts = n;
    return e.Send(e.video, e.videoStream, e.frame);
}

void PutSample(const AVFrame* f, AVSampleFormat format, int index, int channel, double v)
{
    const bool planar = av_sample_fmt_is_planar(format);
    // Planar audio has a plane per channel; packed audio interleaves two channels, so sample i of
    // channel c sits at 2i + c.
    const int slot = planar ? index : index * 2 + channel;
    uint8_t* base = f->extended_data[planar ? channel : 0];
    switch (av_get_packed_sample_fmt(format)) {
    // Values in -1..1 are scaled to the integer range; sample formats not listed are left
    // unwritten.
    case AV_SAMPLE_FMT_S16: reinterpret_cast<int16_t*>(base)[slot] = static_cast<int16_t>(v * 32767); break;
    case AV_SAMPLE_FMT_S32: reinterpret_cast<int32_t*>(base)[slot] = static_cast<int32_t>(v * 2147483647.0); break;
    case AV_SAMPLE_FMT_FLT: reinterpret_cast<float*>(base)[slot] = static_cast<float>(v); break;
    case AV_SAMPLE_FMT_DBL: reinterpret_cast<double*>(base)[slot] = v; break;
    default: break;
    }
}

bool WriteSound(Encoding& e, const MovieSpec& spec, int64_t& written, int64_t until)
{
    // The encoder's own frame size, or 1024 samples when it takes any.
    const int chunk = e.audio->frame_size > 0 ? e.audio->frame_size : 1024;
    while (written < until) {
        const int n = static_cast<int>(std::min<int64_t>(chunk, until - written));
        // Encoders with a fixed frame size take whole frames only.
        if (n < chunk && e.audio->frame_size > 0 && !(e.audio->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
            return true;
        av_frame_unref(e.frame);
        e.frame->format = e.audio->sample_fmt;
        e.frame->sample_rate = spec.audioRate;
        e.frame->nb_samples = n;
        av_channel_layout_copy(&e.frame->ch_layout, &e.audio->ch_layout);
        if (av_frame_get_buffer(e.frame, 0) < 0) return false;
        for (int i = 0; i < n; ++i) {
            const double t = static_cast<double>(written + i) / spec.audioRate;
            // A supplied sound function is clamped to -1..1; otherwise a sine of the spec's tone
            // and amplitude plays.
            const double v = spec.sound ? std::clamp(spec.sound(t), -1.0, 1.0)
                                        : spec.amplitude * std::sin(2.0 * std::numbers::pi * spec.toneHz * t);
            PutSample(e.frame, e.audio->sample_fmt, i, 0, v);
            PutSample(e.frame, e.audio->sample_fmt, i, 1, v);
        }
        // The timestamp is the number of samples already written.
        e.frame->pts = written;
        written += n;
        if (!e.Send(e.audio, e.audioStream, e.frame)) return false;
    }
    return true;
}

} // namespace

MoviePainter TestPattern(int width, int height)
{
    return [width, height](int frame, int x, int y) -> std::array<uint8_t, 3> {
        // Top third: red left, green right; middle third: blue left, white right; bottom third:
        // the frame's grey.
        if (y < height / 3) return x < width / 2 ? std::array<uint8_t, 3>{255, 0, 0} : std::array<uint8_t, 3>{0, 255, 0};
        if (y < 2 * height / 3)
            return x < width / 2 ? std::array<uint8_t, 3>{0, 0, 255} : std::array<uint8_t, 3>{255, 255, 255};
        const uint8_t g = PatternGrey(frame);
        return {g, g, g};
    };
}

// Steps 8 per frame from 16 and repeats every 28 frames: frame 0 gives 16, 27 gives 232, 28 gives
// 16 again.
uint8_t PatternGrey(int frame) { return static_cast<uint8_t>(16 + 8 * (frame % 28)); }

std::array<uint8_t, 3> PixelAt(const uint8_t* bgra, int pitch, int x, int y)
{
    // Pixels are 4 bytes each and the three returned are blue, green, red.
    const uint8_t* p = bgra + static_cast<ptrdiff_t>(y) * pitch + x * 4;
    return {p[0], p[1], p[2]};
}

int PatternFrame(const uint8_t* bgra, int pitch, int width, int height)
{
    // Samples the centre of the grey band and inverts PatternGrey by rounding, so codec error
    // under 4 levels still gives the frame modulo 28: green 41 gives 3.
    const int g = PixelAt(bgra, pitch, width / 2, height * 5 / 6)[1];
    return static_cast<int>(std::lround((g - 16) / 8.0));
}

std::vector<uint8_t> EncodeMovie(const MovieSpec& spec, const MoviePainter& painter)
{
    const MoviePainter paint = painter ? painter : TestPattern(spec.width, spec.height);
    // Silences libav's logging globally, not just for this encoding.
    av_log_set_level(AV_LOG_QUIET);
    Encoding e;
    if (avformat_alloc_output_context2(&e.format, nullptr, spec.container.c_str(), nullptr) < 0) return {};
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBytes));
    // Write flag 1 and no read callback: the context only writes, through WriteOut and SeekOut
    // into e.out.
    e.io = avio_alloc_context(buffer, kIoBytes, 1, &e.out, nullptr, WriteOut, SeekOut);
    e.format->pb = e.io;
    e.frame = av_frame_alloc();
    e.packet = av_packet_alloc();
    // An empty codec name leaves that stream out of the file.
    if (!spec.videoCodec.empty() && !OpenVideo(e, spec)) return {};
    if (!spec.audioCodec.empty() && !OpenAudio(e, spec)) return {};
    if (avformat_write_header(e.format, nullptr) < 0) return {};

    // Sound lasts audioSeconds if given, else as long as the frames: 50 frames at 25 fps give 2
    // seconds.
    const double seconds = spec.audioSeconds > 0 ? spec.audioSeconds : static_cast<double>(spec.frames) / spec.fps;
    const int64_t soundFrames = static_cast<int64_t>(seconds * spec.audioRate);
    int64_t written = 0;
    const int pictures = e.video ? spec.frames : 0;
    for (int n = 0; n < pictures; ++n) {
        if (!WritePicture(e, spec, paint, n)) return {};
        // After picture n comes the sound up to its end: at 48000 Hz and 25 fps, n = 0 brings 1920
        // samples.
        if (e.audio && !WriteSound(e, spec, written, std::min(soundFrames, (n + 1) * int64_t{spec.audioRate} / spec.fps)))
            return {};
    }
    // Any sound beyond the last picture is written before both encoders are flushed.
    if (e.audio && !WriteSound(e, spec, written, soundFrames)) return {};
    if (e.video && !e.Send(e.video, e.videoStream, nullptr)) return {};
    if (e.audio && !e.Send(e.audio, e.audioStream, nullptr)) return {};
    if (av_write_trailer(e.format) < 0) return {};
    // Pushes the IO buffer's last bytes into e.out before they are moved out.
    avio_flush(e.io);
    return std::move(e.out.bytes);
}

void DeclareAviSize(std::vector<uint8_t>& avi, uint32_t width, uint32_t height)
{
    const auto put = [&](size_t at, uint32_t v) {
        // Writes v little-endian, skipping bytes beyond the file's end.
        for (size_t i = 0; i < 4 && at + i < avi.size(); ++i) avi[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    const auto find = [&](const char* tag) {
        const auto it = std::search(avi.begin(), avi.end(), tag, tag + 4);
        // A missing tag yields the file's size, so the writes that follow fall past the end and
        // change nothing; only the first occurrence is found.
        return static_cast<size_t>(it - avi.begin());
    };
    // The main header's width and height follow eight other words; the
    // stream format's (a bitmap header) follow its own size.
    const size_t main = find("avih"), format = find("strf");
    put(main + 8 + 32, width);
    put(main + 8 + 36, height);
    put(format + 8 + 4, width);
    put(format + 8 + 8, height);
}

} // namespace support
