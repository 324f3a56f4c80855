// Decoding a 720p MPEG-1 movie into texture-ready BGRA frames through the
// media layer's reader, beside plain libavformat/libavcodec decoding with one
// sws_scale per frame over the same bytes in the same run (goal: ratio of
// times at most 1.15). Then the movie played in real time on its decoder
// thread, its frames taken into a renderer's textures as the UI thread would:
// the process's CPU time per second of movie, beside the CPU time the plain
// decoding needs for one second of the same movie (goal: ratio at most 1.3).
// Its line also gives the plain decoding paced at the movie's rate, the
// movie's start (counted apart) and each thread's share.

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "graphics/render/CTextureRenderer.h"
#include "platform/gfx/fake/FakeDevice.h"
#include "platform/media/FrameReader.h"
#include "platform/media/Media.h"
#include "platform/sound/fake/NullSoundDevice.h"
#include "platform/sys/Clock.h"
#include "support/MovieWriter.h"
#include "RatioReporter.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFps = 25;
constexpr int kFrames = 75;
constexpr double kSeconds = static_cast<double>(kFrames) / kFps;

const std::shared_ptr<const std::vector<uint8_t>>& Movie()
{
    // Busy pictures, so that the decoder has real work: diagonal bands that
    // move, over a fine pattern that changes with every frame.
    static const auto bytes = std::make_shared<const std::vector<uint8_t>>(support::EncodeMovie(
        {.width = kWidth, .height = kHeight, .fps = kFps, .frames = kFrames},
        [](int f, int x, int y) -> std::array<uint8_t, 3> {
            return {static_cast<uint8_t>(x + y + 6 * f), static_cast<uint8_t>((x ^ y) + 3 * f),
                    static_cast<uint8_t>(y * 2 - x / 3 - 5 * f)};
        }));
    return bytes;
}

// Each thread of the process by its name: CPU seconds, and the pages it
// touched for the first time (minor faults, each costly on a virtual
// machine): where the playback's CPU time goes.
struct ThreadUse {
    double seconds = 0;
    long faults = 0;
};
std::map<std::string, ThreadUse> ThreadUses()
{
    std::map<std::string, ThreadUse> out;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::ifstream schedstat(task.path() / "schedstat");
        std::ifstream stat(task.path() / "stat");
        std::string name, line;
        double ns = 0;
        if (!std::getline(comm, name) || !(schedstat >> ns) || !std::getline(stat, line)) continue;
        // The tenth field, counted after the name in parentheses.
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string field;
        long faults = 0;
        for (int i = 3; i <= 10 && fields >> field; ++i)
            if (i == 10) faults = std::stol(field);
        out[name].seconds += ns / 1e9;
        out[name].faults += faults;
    }
    return out;
}

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The reference: the libraries used directly, as a minimal player would.
struct MemoryIn {
    const std::vector<uint8_t>* bytes;
    int64_t at = 0;
};

int ReadIn(void* opaque, uint8_t* out, int n)
{
    auto* m = static_cast<MemoryIn*>(opaque);
    const int64_t left = static_cast<int64_t>(m->bytes->size()) - m->at;
    if (left <= 0) return AVERROR_EOF;
    const int count = static_cast<int>(std::min<int64_t>(n, left));
    std::memcpy(out, m->bytes->data() + m->at, static_cast<size_t>(count));
    m->at += count;
    return count;
}

int64_t SeekIn(void* opaque, int64_t offset, int whence)
{
    auto* m = static_cast<MemoryIn*>(opaque);
    const auto size = static_cast<int64_t>(m->bytes->size());
    if (whence & AVSEEK_SIZE) return size;
    const int64_t base = (whence & ~AVSEEK_FORCE) == SEEK_CUR ? m->at : (whence & ~AVSEEK_FORCE) == SEEK_END ? size : 0;
    if (base + offset < 0 || base + offset > size) return -1;
    m->at = base + offset;
    return m->at;
}

// paced: each picture waits for its time, as in playback.
int PlainDecode(std::vector<uint8_t>& bgra, bool paced = false)
{
    const auto start = std::chrono::steady_clock::now();
    MemoryIn in{Movie().get()};
    auto* buffer = static_cast<uint8_t*>(av_malloc(32768));
    AVIOContext* io = avio_alloc_context(buffer, 32768, 0, &in, ReadIn, nullptr, SeekIn);
    AVFormatContext* format = avformat_alloc_context();
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    int frames = 0;
    if (avformat_open_input(&format, nullptr, nullptr, nullptr) == 0 && avformat_find_stream_info(format, nullptr) >= 0) {
        const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVCodec* codec = avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
        AVCodecContext* ctx = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(ctx, format->streams[index]->codecpar);
        ctx->thread_count = 1;
        avcodec_open2(ctx, codec, nullptr);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        SwsContext* sws = nullptr;
        bool draining = false;
        while (true) {
            if (!draining) {
                if (av_read_frame(format, packet) < 0) {
                    draining = true;
                    avcodec_send_packet(ctx, nullptr);
                } else {
                    if (packet->stream_index == index) avcodec_send_packet(ctx, packet);
                    av_packet_unref(packet);
                }
            }
            int r;
            while ((r = avcodec_receive_frame(ctx, frame)) == 0) {
                sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                           kWidth, kHeight, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
                uint8_t* planes[4] = {bgra.data(), nullptr, nullptr, nullptr};
                const int strides[4] = {kWidth * 4, 0, 0, 0};
                sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
                ++frames;
                if (paced) std::this_thread::sleep_until(start + std::chrono::microseconds(1000000LL * frames / kFps));
            }
            if (draining && r == AVERROR_EOF) break;
        }
        sws_freeContext(sws);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&ctx);
    }
    avformat_close_input(&format);
    av_freep(&io->buffer);
    avio_context_free(&io);
    return frames;
}

void BM_PlainLibavcodec(benchmark::State& state)
{
    std::vector<uint8_t> bgra(static_cast<size_t>(kWidth) * kHeight * 4);
    const double before = CpuSeconds();
    for (auto _ : state) {
        if (PlainDecode(bgra) != kFrames) state.SkipWithError("short decode");
        benchmark::DoNotOptimize(bgra.data());
    }
    // The floor of the playback line: CPU time, as the playback's is, so
    // that other work on the machine does not count.
    state.counters["cpu_ms_per_movie_second"] =
        (CpuSeconds() - before) * 1000.0 / kSeconds / static_cast<double>(state.iterations());
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kFrames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainLibavcodec)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MediaLayerReader(benchmark::State& state)
{
    using plat::media::FrameReader;
    for (auto _ : state) {
        auto reader = FrameReader::Open(plat::media::MediaSource{Movie(), {}}, FrameReader::Config{.audio = false});
        FrameReader::Picture picture;
        int frames = 0;
        while (reader && reader->NextPicture(picture)) ++frames;
        if (frames != kFrames) state.SkipWithError("short decode");
        benchmark::DoNotOptimize(picture.bgra.data());
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kFrames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MediaLayerReader)->Unit(benchmark::kMillisecond)->UseRealTime();

// The plain decoding again, each picture waiting for its time as in
// playback: what decoding costs a frame at a time, its memory gone cold
// between frames, with nothing of the player around it.
void BM_PlainPacedCpuPerMovieSecond(benchmark::State& state)
{
    std::vector<uint8_t> bgra(static_cast<size_t>(kWidth) * kHeight * 4);
    for (auto _ : state) {
        const double before = CpuSeconds();
        if (PlainDecode(bgra, true) != kFrames) state.SkipWithError("short decode");
        state.counters["cpu_ms_per_movie_second"] = (CpuSeconds() - before) * 1000.0 / kSeconds;
    }
}
BENCHMARK(BM_PlainPacedCpuPerMovieSecond)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Real-time playback with sound into a silent mixer, the UI thread taking
// every new frame into a renderer's textures about 60 times a second.
void BM_PlaybackCpuPerMovieSecond(benchmark::State& state)
{
    for (auto _ : state) {
        plat::sound::NullSoundDevice device(plat::sys::SystemClock());
        gfx::FakeDevice gpu(gfx::PresentParameters{});
        CTextureRenderer renderer;
        // The textures are made first: their making is the renderer's, once
        // a movie size, not the movie's. The size is set with them, so that
        // the first frame finds them made for it.
        if (Failed(renderer.SetMediaType(kWidth, kHeight)) ||
            Failed(renderer.CreateVideoTextures(&gpu, kWidth, kHeight))) {
            state.SkipWithError("no textures");
            break;
        }
        // The fake device's textures take their memory at their first
        // write, where the renderer's take it when they are made: a black
        // frame into each gives both their memory before any clock starts.
        {
            const std::vector<uint8_t> black(static_cast<size_t>(kWidth) * kHeight * 4, 0);
            plat::media::FrameView frame{black.data(), kWidth, kHeight, kWidth * 4, 0, true};
            if (Failed(renderer.DoRenderSample(&frame)) || Failed(renderer.DoRenderSample(&frame))) {
                state.SkipWithError("textures not written");
                break;
            }
        }
        // The movie's start, counted apart: opened paused, as a game opens
        // a movie before it plays it, until its first frame is shown and its
        // sound and next pictures are decoded ahead.
        const double openedAt = CpuSeconds();
        plat::media::MovieOptions options;
        options.loop = false;
        options.sound = &device;
        auto movie = plat::media::OpenMovie(Movie(), options);
        if (!movie) {
            state.SkipWithError("no movie");
            break;
        }
        int shown = 0;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        double busy = -1.0;
        while (std::chrono::steady_clock::now() < giveUp) {
            shown += renderer.RenderNewFrame(*movie);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            // Ready when the decoder threads have stopped working.
            auto uses = ThreadUses();
            const double now = uses["movie pictures"].seconds + uses["movie sound"].seconds;
            if (shown > 0 && now - busy < 0.0005) break;
            busy = now;
        }
        state.counters["start_cpu_ms"] = (CpuSeconds() - openedAt) * 1000.0;
        const auto threadsBefore = ThreadUses();
        const double cpuBefore = CpuSeconds();
        movie->Run();
        while (!movie->Ended()) {
            shown += renderer.RenderNewFrame(*movie);
            device.CatchUp();
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        const double cpu = CpuSeconds() - cpuBefore;
        state.counters["cpu_ms_per_movie_second"] = cpu * 1000.0 / kSeconds;
        std::string breakdown;
        for (const auto& [name, use] : ThreadUses()) {
            const ThreadUse before = threadsBefore.contains(name) ? threadsBefore.at(name) : ThreadUse{};
            breakdown += (breakdown.empty() ? "" : ", ") + name + " " +
                         std::to_string(std::lround((use.seconds - before.seconds) * 1000.0 / kSeconds)) + " (" +
                         std::to_string(use.faults - before.faults) + " faults)";
        }
        state.SetLabel("ms per movie second by thread: " + breakdown);
        state.counters["frames_shown"] = shown;
    }
}
BENCHMARK(BM_PlaybackCpuPerMovieSecond)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();


} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::printf("%dx%d MPEG-1 movie, %d frames: %zu bytes\n", kWidth, kHeight, kFrames, Movie()->size());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& v = reporter.values;
    const double plain = v["BM_PlainLibavcodec/real_time/frames_per_second"];
    const double ours = v["BM_MediaLayerReader/real_time/frames_per_second"];
    if (plain > 0 && ours > 0) {
        std::printf("media layer %.1f frames/s, plain libavcodec + sws_scale %.1f frames/s: time ratio %.3f "
                    "(goal <= 1.15)\n",
                    ours, plain, plain / ours);
        const double playback = v["BM_PlaybackCpuPerMovieSecond/iterations:1/real_time/cpu_ms_per_movie_second"];
        const double paced = v["BM_PlainPacedCpuPerMovieSecond/iterations:1/real_time/cpu_ms_per_movie_second"];
        const double floor = v["BM_PlainLibavcodec/real_time/cpu_ms_per_movie_second"];
        const double start = v["BM_PlaybackCpuPerMovieSecond/iterations:1/real_time/start_cpu_ms"];
        if (playback > 0 && floor > 0)
            std::printf("playback %.0f ms of CPU per second of movie, plain decoding of one second %.0f ms "
                        "(%.0f ms paced at the movie's rate): ratio %.2f (goal <= 1.3); the movie's start %.0f ms\n",
                        playback, floor, paced, playback / floor, start);
    }
    benchmark::Shutdown();
    return 0;
}
