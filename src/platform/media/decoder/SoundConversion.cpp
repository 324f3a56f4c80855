// Sound conversion by the libraries' decoders (see SoundConversion.h). The
// data is handed to the decoder in the pieces its format is cut into: whole
// blocks for the block codecs (a last, partial block is not converted), runs
// of whole frames for A-law and µ-law, and the frames the libraries' parser
// finds for MPEG Layer-3 (without the tags around them: the parser would
// hand a tag over with the first frame, which the decoder then refuses).
// Whatever the decoder gives is converted to 16-bit samples at the rate and
// channel count the fmt chunk names. A piece that does not decode is left
// out, as a damaged block would be skipped by any player, and the rest is
// converted.

#include "platform/media/SoundConversion.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>

#include "platform/media/decoder/Libraries.h"

namespace plat::media {
namespace {

constexpr uint16_t kMaxChannels = 8;
constexpr uint32_t kMaxRate = 768000;
// MPEG audio has at most two channels and 48000 samples a second.
constexpr uint16_t kMpegMaxChannels = 2;
constexpr uint32_t kMpegMaxRate = 48000;
// A-law and µ-law go to the decoder in pieces of about this many bytes.
constexpr size_t kStreamPieceBytes = 4096;
// Bytes fed to the parser at a time.
constexpr size_t kParserPieceBytes = 4096;
// Room beyond the ceiling for what the resampler holds back.
constexpr uint64_t kSlackFrames = 4096;
// The length field of a sound buffer is 32-bit.
constexpr size_t kMaxPcmBytes = 0x7FFF0000;

enum class Pieces { kBlocks, kFrames, kParsed };

struct Format {
    uint16_t tag;
    AVCodecID codec;
    Pieces pieces;
};

constexpr Format kFormats[] = {
    {kWaveMsAdpcm, AV_CODEC_ID_ADPCM_MS, Pieces::kBlocks},
    {kWaveALaw, AV_CODEC_ID_PCM_ALAW, Pieces::kFrames},
    {kWaveMuLaw, AV_CODEC_ID_PCM_MULAW, Pieces::kFrames},
    {kWaveImaAdpcm, AV_CODEC_ID_ADPCM_IMA_WAV, Pieces::kBlocks},
    {kWaveGsm610, AV_CODEC_ID_GSM_MS, Pieces::kBlocks},
    {kWaveMpegLayer3, AV_CODEC_ID_MP3, Pieces::kParsed},
};

const Format* FormatOf(uint16_t tag)
{
    for (const Format& f : kFormats)
        if (f.tag == tag) return &f;
    return nullptr;
}

class Converter {
public:
    Converter(const CodedSound& sound, std::vector<uint8_t>& pcm, ConversionReport& report)
        : sound_(sound), pcm_(pcm), report_(report)
    {
        frameBytes_ = 2u * sound.channels;
        const uint64_t frames = MostConvertedFrames(sound) + kSlackFrames;
        room_ = static_cast<size_t>(std::min<uint64_t>(frames * frameBytes_, kMaxPcmBytes));
        room_ -= room_ % frameBytes_;
    }
    ~Converter()
    {
        av_parser_close(parser_);
        avcodec_free_context(&decoder_);
        av_packet_free(&packet_);
        av_frame_free(&frame_);
        swr_free(&resampler_);
        av_channel_layout_uninit(&resamplerLayout_);
        av_channel_layout_uninit(&outLayout_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    ConversionFailure Open(const Format& format);
    ConversionFailure Run(const Format& format);

private:
    // Sends one piece (null: the end of the data) and takes every frame the
    // decoder has; a piece or a frame that does not decode is counted as
    // left out.
    void Send(const uint8_t* data, size_t n);
    bool Take(const AVFrame& frame);
    bool PrepareResampler(const AVFrame& frame);
    // What the resampler still holds, into the samples.
    void Drain();
    // The data up to usableBytes, in pieces of pieceBytes (the last may be
    // shorter).
    void SendPieces(size_t pieceBytes, size_t usableBytes);
    bool SendParsed();
    bool Full() const { return pcm_.size() + frameBytes_ > room_; }
    void Skip() { ++report_.skippedPieces; }

    const CodedSound& sound_;
    std::vector<uint8_t>& pcm_;
    ConversionReport& report_;
    size_t frameBytes_ = 0;
    size_t room_ = 0;
    AVCodecContext* decoder_ = nullptr;
    AVCodecParserContext* parser_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwrContext* resampler_ = nullptr;
    AVChannelLayout resamplerLayout_{};
    int resamplerFormat_ = -1;
    int resamplerRate_ = 0;
    AVChannelLayout outLayout_{};
};

ConversionFailure Converter::Open(const Format& format)
{
    const AVCodec* codec = avcodec_find_decoder(format.codec);
    if (!codec) return ConversionFailure::kNoDecoder;
    decoder_ = avcodec_alloc_context3(codec);
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (!decoder_ || !packet_ || !frame_) return ConversionFailure::kNoDecoder;
    decoder_->thread_count = 1;
    decoder_->sample_rate = static_cast<int>(sound_.samplesPerSec);
    av_channel_layout_default(&decoder_->ch_layout, sound_.channels);
    av_channel_layout_default(&outLayout_, sound_.channels);
    decoder_->block_align = sound_.blockAlign;
    decoder_->bits_per_coded_sample = sound_.bitsPerSample;
    decoder_->bit_rate = static_cast<int64_t>(sound_.avgBytesPerSec) * 8;
    if (sound_.extra && sound_.extraBytes > 0) {
        decoder_->extradata = static_cast<uint8_t*>(av_mallocz(sound_.extraBytes + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!decoder_->extradata) return ConversionFailure::kNoDecoder;
        std::memcpy(decoder_->extradata, sound_.extra, sound_.extraBytes);
        decoder_->extradata_size = static_cast<int>(sound_.extraBytes);
    }
    // The decoder refuses fields it cannot work with (a block size or a
    // channel count its format does not have).
    if (avcodec_open2(decoder_, codec, nullptr) < 0) return ConversionFailure::kUnsupported;
    if (format.pieces == Pieces::kParsed) {
        parser_ = av_parser_init(format.codec);
        if (!parser_) return ConversionFailure::kNoDecoder;
    }
    return ConversionFailure::kNone;
}

ConversionFailure Converter::Run(const Format& format)
{
    const size_t block = sound_.blockAlign;
    switch (format.pieces) {
    case Pieces::kBlocks: SendPieces(block, sound_.dataBytes - sound_.dataBytes % block); break;
    case Pieces::kFrames:
        SendPieces(std::max(block, kStreamPieceBytes - kStreamPieceBytes % block),
                   sound_.dataBytes - sound_.dataBytes % block);
        break;
    case Pieces::kParsed:
        if (!SendParsed()) return ConversionFailure::kDamaged;
        break;
    }
    if (!Full()) Send(nullptr, 0);
    if (!Full()) Drain();
    report_.cut = Full();
    // Data that gives no sample at all is no sound of this format.
    if (pcm_.empty() && sound_.dataBytes > 0) return ConversionFailure::kDamaged;
    return ConversionFailure::kNone;
}

void Converter::Drain()
{
    const int pending = resampler_ ? swr_get_out_samples(resampler_, 0) : 0;
    if (pending <= 0 || Full()) return;
    const size_t had = pcm_.size();
    const size_t most = std::min<size_t>(static_cast<size_t>(pending), (room_ - had) / frameBytes_);
    pcm_.resize(had + most * frameBytes_);
    uint8_t* out[1] = {pcm_.data() + had};
    const int got = swr_convert(resampler_, out, static_cast<int>(most), nullptr, 0);
    pcm_.resize(had + static_cast<size_t>(std::max(got, 0)) * frameBytes_);
}

void Converter::SendPieces(size_t pieceBytes, size_t usableBytes)
{
    for (size_t at = 0; at < usableBytes && !Full(); at += pieceBytes) {
        ++report_.pieces;
        Send(sound_.data + at, std::min(pieceBytes, usableBytes - at));
    }
}

bool Converter::SendParsed()
{
    // The parser may read a little past what it is given: it gets copies
    // with the libraries' padding.
    std::vector<uint8_t> piece(kParserPieceBytes + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    const MpegFrames frames = FindMpegFrames(sound_.data, sound_.dataBytes);
    const uint8_t* data = sound_.data + frames.offset;
    for (size_t at = 0; at < frames.bytes && !Full();) {
        const size_t n = std::min(kParserPieceBytes, frames.bytes - at);
        std::memcpy(piece.data(), data + at, n);
        std::fill(piece.begin() + static_cast<std::ptrdiff_t>(n), piece.end(), 0);
        at += n;
        const uint8_t* in = piece.data();
        int left = static_cast<int>(n);
        while (left > 0 && !Full()) {
            uint8_t* out = nullptr;
            int outBytes = 0;
            const int used =
                av_parser_parse2(parser_, decoder_, &out, &outBytes, in, left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            if (used < 0 || used > left) return false;
            in += used;
            left -= used;
            if (outBytes > 0) {
                ++report_.pieces;
                Send(out, static_cast<size_t>(outBytes));
            }
            if (used == 0 && outBytes <= 0) break;
        }
    }
    if (Full()) return true;
    // The last frame, which the parser holds until it knows the data ended.
    uint8_t* out = nullptr;
    int outBytes = 0;
    if (av_parser_parse2(parser_, decoder_, &out, &outBytes, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0) < 0)
        return false;
    if (outBytes > 0) {
        ++report_.pieces;
        Send(out, static_cast<size_t>(outBytes));
    }
    return true;
}

void Converter::Send(const uint8_t* data, size_t n)
{
    int r;
    if (data) {
        av_packet_unref(packet_);
        if (n > static_cast<size_t>(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE) ||
            av_new_packet(packet_, static_cast<int>(n)) < 0) {
            Skip();
            return;
        }
        std::memcpy(packet_->data, data, n);
        r = avcodec_send_packet(decoder_, packet_);
    } else {
        r = avcodec_send_packet(decoder_, nullptr);
    }
    // A piece the decoder refuses is left out; what it holds from earlier
    // pieces is still taken.
    bool skipped = r < 0 && r != AVERROR_EOF;
    while (true) {
        r = avcodec_receive_frame(decoder_, frame_);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
        if (r < 0) {
            skipped = true;
            break;
        }
        // A frame of a shape nothing can be made of is left out too.
        if (!Full() && !Take(*frame_)) skipped = true;
        av_frame_unref(frame_);
    }
    if (skipped && data) Skip();
}

bool Converter::PrepareResampler(const AVFrame& frame)
{
    const int channels = frame.ch_layout.nb_channels;
    if (frame.nb_samples <= 0 || frame.sample_rate <= 0 || static_cast<uint32_t>(frame.sample_rate) > kMaxRate ||
        channels <= 0 || channels > kMaxChannels)
        return false;
    if (resampler_ && resamplerFormat_ == frame.format && resamplerRate_ == frame.sample_rate &&
        av_channel_layout_compare(&resamplerLayout_, &frame.ch_layout) == 0)
        return true;
    // The frames changed their rate or channels: what the old resampler
    // holds goes out first.
    Drain();
    swr_free(&resampler_);
    av_channel_layout_uninit(&resamplerLayout_);
    AVChannelLayout in{};
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&in, channels);
    else if (av_channel_layout_copy(&in, &frame.ch_layout) < 0) return false;
    const int made = swr_alloc_set_opts2(&resampler_, &outLayout_, AV_SAMPLE_FMT_S16,
                                         static_cast<int>(sound_.samplesPerSec), &in,
                                         static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    if (made < 0 || swr_init(resampler_) < 0) {
        swr_free(&resampler_);
        return false;
    }
    // Keyed by the frame's own layout, so that an unspecified one is not
    // taken for a change at every frame.
    if (av_channel_layout_copy(&resamplerLayout_, &frame.ch_layout) < 0) return false;
    resamplerFormat_ = frame.format;
    resamplerRate_ = frame.sample_rate;
    return true;
}

bool Converter::Take(const AVFrame& frame)
{
    if (!PrepareResampler(frame)) return false;
    const int most = swr_get_out_samples(resampler_, frame.nb_samples);
    if (most < 0) return false;
    const size_t had = pcm_.size();
    const size_t fits = std::min<size_t>(static_cast<size_t>(most), (room_ - had) / frameBytes_);
    pcm_.resize(had + fits * frameBytes_);
    uint8_t* out[1] = {pcm_.data() + had};
    const int got = swr_convert(resampler_, out, static_cast<int>(fits),
                                const_cast<const uint8_t**>(frame.extended_data), frame.nb_samples);
    if (got < 0) return false;
    pcm_.resize(had + static_cast<size_t>(got) * frameBytes_);
    return true;
}

} // namespace

bool ConvertToPcm(const CodedSound& sound, std::vector<uint8_t>& pcm, ConversionReport* report)
{
    SetUpLibraries();
    pcm.clear();
    ConversionReport own;
    ConversionReport& r = report ? *report : own;
    r = ConversionReport{};
    const auto fail = [&](ConversionFailure why) {
        pcm.clear();
        r.failure = why;
        return false;
    };
    const Format* format = FormatOf(sound.formatTag);
    if (!format || sound.channels < 1 || sound.channels > kMaxChannels || sound.samplesPerSec < 1 ||
        sound.samplesPerSec > kMaxRate)
        return fail(ConversionFailure::kUnsupported);
    if (format->pieces == Pieces::kParsed && (sound.channels > kMpegMaxChannels || sound.samplesPerSec > kMpegMaxRate))
        return fail(ConversionFailure::kUnsupported);
    // A block codec's block and a frame of A-law or µ-law (one byte a
    // channel) are what the data is cut into.
    if (format->pieces == Pieces::kBlocks && sound.blockAlign == 0) return fail(ConversionFailure::kUnsupported);
    if (format->pieces == Pieces::kFrames && sound.blockAlign != sound.channels)
        return fail(ConversionFailure::kUnsupported);
    if (sound.dataBytes > 0 && !sound.data) return fail(ConversionFailure::kDamaged);
    Converter converter(sound, pcm, r);
    ConversionFailure why = converter.Open(*format);
    if (why == ConversionFailure::kNone) why = converter.Run(*format);
    if (why != ConversionFailure::kNone) return fail(why);
    return true;
}

} // namespace plat::media
