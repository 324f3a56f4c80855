#include "platform/media/FrameReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/media/decoder/Libraries.h"
#include "platform/sys/Files.h"

namespace plat::media {
namespace {

constexpr int kIoBufferBytes = 32 * 1024;
// Steps (packets read, sent or dropped) without a frame before a stream
// counts as too damaged to go on: far more than any container interleaves.
constexpr int kMaxFruitlessSteps = 1 << 16;
// Packets of one stream read ahead while the other is decoded.
constexpr int64_t kMaxQueuedBytes = 16 << 20;
// Sound frames one decoded frame may give after resampling.
constexpr int kMaxSoundFrames = 1 << 20;
constexpr int kMaxSampleRate = 768000;
constexpr int kMaxChannels = 64;
// A picture whose time lies further ahead than this after the previous one
// has a damaged time: it follows the previous one instead.
constexpr double kMaxTimeJump = 10.0;
// The widest block of pixel bytes the scaler writes at once.
constexpr int kScalerBlock = 64;

// No single block the libraries set aside may be larger: the largest
// picture, four bytes a pixel, fits with room to spare, while a size read
// from damaged bytes (a chunk that claims gigabytes) is refused rather than
// trusted.
constexpr size_t kMaxLibraryBlock = size_t{4} * FrameReader::kMaxSide * FrameReader::kMaxSide * 2;

// Where the container's bytes come from: bounded reads only.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Bytes read, 0 at the end, negative on an error.
    virtual int64_t ReadAt(int64_t offset, uint8_t* out, int n) = 0;
    virtual int64_t Size() const = 0;
    int64_t position = 0;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::shared_ptr<const std::vector<uint8_t>> bytes) : bytes_(std::move(bytes)) {}
    int64_t ReadAt(int64_t offset, uint8_t* out, int n) override
    {
        const int64_t size = Size();
        if (offset < 0 || offset >= size || n <= 0) return 0;
        const int64_t count = std::min<int64_t>(n, size - offset);
        std::memcpy(out, bytes_->data() + offset, static_cast<size_t>(count));
        return count;
    }
    int64_t Size() const override { return static_cast<int64_t>(bytes_->size()); }

private:
    std::shared_ptr<const std::vector<uint8_t>> bytes_;
};

class FileSource final : public ByteSource {
public:
    bool Open(const std::string& path) { return file_.Open(path); }
    int64_t ReadAt(int64_t offset, uint8_t* out, int n) override
    {
        if (offset < 0 || offset >= Size() || n <= 0) return 0;
        return file_.ReadAt(offset, out, static_cast<size_t>(std::min<int64_t>(n, Size() - offset)));
    }
    int64_t Size() const override { return file_.Size(); }

private:
    sys::ReadFile file_;
};

int ReadBytes(void* opaque, uint8_t* out, int n)
{
    auto* source = static_cast<ByteSource*>(opaque);
    const int64_t got = source->ReadAt(source->position, out, n);
    if (got < 0) return AVERROR(EIO);
    if (got == 0) return AVERROR_EOF;
    source->position += got;
    return static_cast<int>(got);
}

int64_t SeekBytes(void* opaque, int64_t offset, int whence)
{
    auto* source = static_cast<ByteSource*>(opaque);
    if (whence & AVSEEK_SIZE) return source->Size();
    int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = source->position; break;
    case SEEK_END: base = source->Size(); break;
    default: return AVERROR(EINVAL);
    }
    if (offset > source->Size() - base || offset < -base) return AVERROR(EINVAL);
    source->position = base + offset;
    return source->position;
}

// A container may name further files or addresses (playlists, references):
// nothing but the bytes we were given is ever opened.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

std::unique_ptr<ByteSource> MakeByteSource(const MediaSource& source)
{
    if (source.bytes) return std::make_unique<MemorySource>(source.bytes);
    auto file = std::make_unique<FileSource>();
    if (source.path.empty() || !file->Open(source.path)) return nullptr;
    return file;
}

double Seconds(int64_t ts, AVRational base)
{
    return ts == AV_NOPTS_VALUE ? NAN : static_cast<double>(ts) * av_q2d(base);
}

} // namespace

void SetUpLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // A damaged stream would otherwise fill the terminal with the
        // decoders' complaints; we answer with the stream's end, not a log.
        av_log_set_level(AV_LOG_QUIET);
        av_max_alloc(kMaxLibraryBlock);
    });
}

// One chosen stream of the container: its decoder and the packets read for
// it that it has not taken yet.
struct Track {
    AVCodecContext* decoder = nullptr;
    int index = -1;
    AVRational base{1, 1};
    std::deque<AVPacket*> packets;
    int64_t queuedBytes = 0;
    bool flushed = false;  // the decoder was told that the stream is over
    bool done = false;

    void Clear()
    {
        for (AVPacket* p : packets) av_packet_free(&p);
        packets.clear();
        queuedBytes = 0;
        avcodec_free_context(&decoder);
        index = -1;
        flushed = done = false;
    }
};

struct FrameReader::State {
    MediaSource source;
    Config config;

    std::unique_ptr<ByteSource> bytes;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    Track video;
    Track audio;
    bool demuxEnded = false;
    double origin = 0.0;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    int resamplerFormat = -1;
    int resamplerRate = 0;
    AVChannelLayout resamplerLayout{};
    AVFrame* frame = nullptr;
    // What the scaler writes into when the rows are not whole blocks (see
    // ConvertPicture).
    std::vector<uint8_t> scaled;
    // The last picture passed over as late, unconverted: shown after all
    // when no picture follows it.
    AVFrame* late = nullptr;
    double lastPictureTime = NAN;
    // The libraries could not make their objects.
    bool libraryFailed = false;

    // Fixed at the first open, so that every picture has one size.
    int32_t width = 0;
    int32_t height = 0;
    double frameDuration = 0.04;

    ~State()
    {
        Close();
        av_frame_free(&frame);
        av_frame_free(&late);
    }

    bool OpenStreams(bool first);
    bool OpenDecoder(AVMediaType type, Track& track);
    void Close();
    bool Decode(Track& track);
    // Decodes frames of the track until `take` accepts one.
    template <typename Take> bool NextFrame(Track& track, Take take)
    {
        while (track.decoder && Decode(track)) {
            const bool taken = take();
            av_frame_unref(frame);
            if (taken) return true;
        }
        return false;
    }
    void ReadPacket();
    bool NextPicture(Picture& picture, double dropBefore);
    // The time of the decoded picture on the stream's clock.
    double PictureTime();
    bool ConvertPicture(Picture& picture, double time);
    bool ResampleSound(Sound& sound);
    bool PrepareResampler();
};

bool FrameReader::State::OpenStreams(bool first)
{
    bytes = MakeByteSource(source);
    if (!bytes) return false;
    // The libraries' own objects that cannot be made: no player can start.
    const auto libraryFails = [this] {
        libraryFailed = true;
        return false;
    };
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
    if (!buffer) return libraryFails();
    io = avio_alloc_context(buffer, kIoBufferBytes, 0, bytes.get(), ReadBytes, nullptr, SeekBytes);
    if (!io) {
        av_free(buffer);
        return libraryFails();
    }
    format = avformat_alloc_context();
    if (!format) return libraryFails();
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->io_open = RefuseNestedOpen;
    if (avformat_open_input(&format, nullptr, nullptr, nullptr) < 0) return false;  // frees format
    if (avformat_find_stream_info(format, nullptr) < 0) return false;

    if (config.video && OpenDecoder(AVMEDIA_TYPE_VIDEO, video)) {
        AVStream* stream = format->streams[video.index];
        if (first) {
            const AVRational rate = av_guess_frame_rate(format, stream, nullptr);
            if (rate.num > 0 && rate.den > 0) frameDuration = std::clamp(av_q2d(av_inv_q(rate)), 1.0 / 240, 1.0);
        }
        // A header may claim any size; it is only refused here. Buffers take
        // the size of the first picture decoded.
        if (stream->codecpar->width > kMaxSide || stream->codecpar->height > kMaxSide) video.Clear();
    }
    if (config.audio) OpenDecoder(AVMEDIA_TYPE_AUDIO, audio);
    if (!video.decoder && !audio.decoder) return false;
    // The streams not decoded here are passed over by the container, not
    // read and thrown away packet by packet.
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (static_cast<int>(i) != video.index && static_cast<int>(i) != audio.index)
            format->streams[i]->discard = AVDISCARD_ALL;

    // The stream's clock starts where its earliest picture or sound stream
    // starts, decoded here or not: a reader of the pictures alone and one of
    // the sound alone share one timeline.
    double start = NAN;
    for (AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}) {
        const int index = av_find_best_stream(format, type, -1, -1, nullptr, 0);
        if (index < 0 || !avcodec_find_decoder(format->streams[index]->codecpar->codec_id)) continue;
        const AVStream* stream = format->streams[index];
        const double s = Seconds(stream->start_time, stream->time_base);
        if (std::isfinite(s) && !(s >= start)) start = s;
    }
    origin = std::isfinite(start) ? start : 0.0;
    return true;
}

bool FrameReader::State::OpenDecoder(AVMediaType type, Track& track)
{
    const int index = av_find_best_stream(format, type, -1, -1, nullptr, 0);
    if (index < 0) return false;
    const AVStream* stream = format->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return false;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context) return false;
    // The decoder thread is the movie's one thread.
    context->thread_count = 1;
    context->pkt_timebase = stream->time_base;
    if (avcodec_parameters_to_context(context, stream->codecpar) < 0 || avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        return false;
    }
    track.decoder = context;
    track.index = index;
    track.base = stream->time_base;
    return true;
}

void FrameReader::State::Close()
{
    video.Clear();
    audio.Clear();
    avformat_close_input(&format);
    // A custom context and its buffer are ours to free (the libraries may
    // have replaced the buffer we gave them).
    if (io) {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
    sws_freeContext(scaler);
    scaler = nullptr;
    swr_free(&resampler);
    av_channel_layout_uninit(&resamplerLayout);
    resamplerFormat = -1;
    resamplerRate = 0;
    bytes.reset();
    demuxEnded = false;
    lastPictureTime = NAN;
    av_frame_unref(late);
}

void FrameReader::State::ReadPacket()
{
    AVPacket* packet = av_packet_alloc();
    // The end of the bytes and a read error both end the container.
    if (!packet || av_read_frame(format, packet) < 0) {
        av_packet_free(&packet);
        demuxEnded = true;
        return;
    }
    Track* track = nullptr;
    for (Track* t : {&video, &audio})
        if (t->decoder && !t->done && packet->stream_index == t->index) track = t;
    if (!track) {
        av_packet_free(&packet);
        return;
    }
    track->packets.push_back(packet);
    track->queuedBytes += packet->size;
    // A container that runs far ahead in one stream cannot make us hold all
    // of it: its oldest packets go.
    while (track->queuedBytes > kMaxQueuedBytes && track->packets.size() > 1) {
        AVPacket* old = track->packets.front();
        track->packets.pop_front();
        track->queuedBytes -= old->size;
        av_packet_free(&old);
    }
}

bool FrameReader::State::Decode(Track& track)
{
    for (int fruitless = 0; !track.done && fruitless < kMaxFruitlessSteps; ++fruitless) {
        const int r = avcodec_receive_frame(track.decoder, frame);
        if (r == 0) return true;
        // At its end, or wanting input it will never get again.
        if (r == AVERROR_EOF || track.flushed) {
            track.done = true;
            break;
        }
        if (!track.packets.empty()) {
            AVPacket* packet = track.packets.front();
            // A damaged packet is dropped; the decoder resynchronises.
            if (avcodec_send_packet(track.decoder, packet) == AVERROR(EAGAIN)) continue;
            track.packets.pop_front();
            track.queuedBytes -= packet->size;
            av_packet_free(&packet);
        } else if (demuxEnded) {
            avcodec_send_packet(track.decoder, nullptr);
            track.flushed = true;
        } else {
            ReadPacket();
        }
    }
    // Too many steps without a frame: the rest counts as damaged.
    track.done = true;
    return false;
}

bool FrameReader::State::NextPicture(Picture& picture, double dropBefore)
{
    while (video.decoder && Decode(video)) {
        const double t = PictureTime();
        if (t < dropBefore) {
            // Late: not converted, and the pictures nothing refers to are
            // not even decoded until the pictures are on time again.
            av_frame_unref(late);
            av_frame_move_ref(late, frame);
            video.decoder->skip_frame = AVDISCARD_NONREF;
            continue;
        }
        video.decoder->skip_frame = AVDISCARD_DEFAULT;
        av_frame_unref(late);
        const bool taken = ConvertPicture(picture, t);
        av_frame_unref(frame);
        if (taken) return true;
    }
    // The end: a late last picture is the one that stays.
    if (!late->buf[0]) return false;
    av_frame_move_ref(frame, late);
    const bool taken = ConvertPicture(picture, lastPictureTime);
    av_frame_unref(frame);
    return taken;
}

double FrameReader::State::PictureTime()
{
    double t = Seconds(frame->best_effort_timestamp, video.base) - origin;
    if (!std::isfinite(lastPictureTime)) {
        if (!std::isfinite(t)) t = 0.0;
    } else if (!std::isfinite(t) || t < lastPictureTime || t > lastPictureTime + kMaxTimeJump) {
        t = lastPictureTime + frameDuration;
    }
    lastPictureTime = std::max(t, 0.0);
    return lastPictureTime;
}

bool FrameReader::State::ConvertPicture(Picture& picture, double time)
{
    const auto pixelFormat = static_cast<AVPixelFormat>(frame->format);
    if (frame->width <= 0 || frame->height <= 0 || frame->width > kMaxSide || frame->height > kMaxSide ||
        pixelFormat == AV_PIX_FMT_NONE || !sws_isSupportedInput(pixelFormat))
        return false;
    // The first picture decoded sets the size, whatever the header said; a
    // stream that changes its size midway is scaled back to it: the
    // textures that show it were made for that one.
    if (width == 0) {
        width = frame->width;
        height = frame->height;
    }
    scaler = sws_getCachedContext(scaler, frame->width, frame->height, pixelFormat, width, height, AV_PIX_FMT_BGRA,
                                  SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler) return false;
    // The scaler's vector code writes whole blocks of pixels, up to 64
    // bytes past the end of a row that is not a multiple of them: it gets
    // rows of whole blocks and room after the last. Rows of whole blocks
    // are the picture's own, written in place; others are copied out.
    const int rowBytes = width * 4;
    const int stride = FFALIGN(rowBytes, kScalerBlock);
    const size_t pictureBytes = static_cast<size_t>(rowBytes) * static_cast<size_t>(height);
    std::vector<uint8_t>& out = stride == rowBytes ? picture.bgra : scaled;
    out.resize(static_cast<size_t>(stride) * static_cast<size_t>(height) + kScalerBlock);
    uint8_t* planes[4] = {out.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {stride, 0, 0, 0};
    if (sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides) <= 0) return false;
    picture.bgra.resize(pictureBytes);
    if (stride != rowBytes)
        av_image_copy_plane(picture.bgra.data(), rowBytes, scaled.data(), stride, rowBytes, height);
    // A picture with an alpha channel of its own is shown opaque all the
    // same, as the frames promise.
    const AVPixFmtDescriptor* described = av_pix_fmt_desc_get(pixelFormat);
    if (described && (described->flags & AV_PIX_FMT_FLAG_ALPHA))
        for (size_t i = 3; i < pictureBytes; i += 4) picture.bgra[i] = 0xFF;
    picture.time = time;
    return true;
}

bool FrameReader::State::PrepareResampler()
{
    const int channels = frame->ch_layout.nb_channels;
    if (frame->nb_samples <= 0 || frame->sample_rate <= 0 || frame->sample_rate > kMaxSampleRate || channels <= 0 ||
        channels > kMaxChannels)
        return false;
    if (resampler && resamplerFormat == frame->format && resamplerRate == frame->sample_rate &&
        av_channel_layout_compare(&resamplerLayout, &frame->ch_layout) == 0)
        return true;
    swr_free(&resampler);
    av_channel_layout_uninit(&resamplerLayout);
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&resamplerLayout, channels);
    else if (av_channel_layout_copy(&resamplerLayout, &frame->ch_layout) < 0) return false;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_S16, static_cast<int>(config.audioRate),
                            &resamplerLayout, static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                            nullptr) < 0 ||
        swr_init(resampler) < 0) {
        swr_free(&resampler);
        return false;
    }
    // The key is the frame's own layout, so that an unspecified one is not
    // taken for a change on every frame.
    av_channel_layout_uninit(&resamplerLayout);
    av_channel_layout_copy(&resamplerLayout, &frame->ch_layout);
    resamplerFormat = frame->format;
    resamplerRate = frame->sample_rate;
    return true;
}

bool FrameReader::State::ResampleSound(Sound& sound)
{
    if (!PrepareResampler()) return false;
    const int most = swr_get_out_samples(resampler, frame->nb_samples);
    if (most <= 0 || most > kMaxSoundFrames) return false;
    sound.samples.resize(static_cast<size_t>(most) * 2);
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(sound.samples.data())};
    const int got = swr_convert(resampler, out, most, const_cast<const uint8_t**>(frame->extended_data),
                                frame->nb_samples);
    if (got <= 0) return false;
    sound.samples.resize(static_cast<size_t>(got) * 2);
    const double t = Seconds(frame->best_effort_timestamp, audio.base) - origin;
    sound.time = std::isfinite(t) ? std::max(t, 0.0) : 0.0;
    return true;
}

FrameReader::FrameReader(std::unique_ptr<State> state) : state_(std::move(state)) {}

FrameReader::~FrameReader() = default;

std::unique_ptr<FrameReader> FrameReader::Open(const MediaSource& source, const Config& config, OpenFailure* failure)
{
    SetUpLibraries();
    if (failure) *failure = OpenFailure::kUnplayable;
    if (config.audioRate == 0 || config.audioRate > kMaxSampleRate) return nullptr;
    auto state = std::make_unique<State>();
    state->source = source;
    state->config = config;
    state->frame = av_frame_alloc();
    state->late = av_frame_alloc();
    if (!state->frame || !state->late || !state->OpenStreams(true)) {
        if (failure && (!state->frame || !state->late || state->libraryFailed)) *failure = OpenFailure::kLibrary;
        return nullptr;
    }
    if (failure) *failure = OpenFailure::kNone;
    return std::unique_ptr<FrameReader>(new FrameReader(std::move(state)));
}

int32_t FrameReader::Width() const { return state_->width; }
int32_t FrameReader::Height() const { return state_->height; }
bool FrameReader::HasVideo() const { return state_->video.decoder != nullptr; }
bool FrameReader::HasAudio() const { return state_->audio.decoder != nullptr; }
double FrameReader::FrameDuration() const { return state_->frameDuration; }

bool FrameReader::Rewind()
{
    State& s = *state_;
    s.Close();
    if (s.OpenStreams(false)) return true;
    s.Close();
    return false;
}

bool FrameReader::NextPicture(Picture& picture, double dropBefore)
{
    return state_->NextPicture(picture, dropBefore);
}

bool FrameReader::NextSound(Sound& sound)
{
    State& s = *state_;
    return s.NextFrame(s.audio, [&] { return s.ResampleSound(sound); });
}

} // namespace plat::media
