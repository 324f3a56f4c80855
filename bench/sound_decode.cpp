// Decoding a 60-second stereo Ogg Vorbis track (scrambled, as the game
// stores it) through Sound's static-channel path, beside plain ov_read in a
// loop over the same stream into a buffer. The two sides take turns within
// every iteration, each timed on the thread's CPU clock, so that a busy
// moment of the shared machine falls on both alike; the benchmark repeats
// itself and the figures are the medians over the repetitions.

#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "audio/Sound.h"
#include "support/AudioFixtures.h"
#include "RatioReporter.h"

namespace {

constexpr int kRate = 44100;
constexpr int kRepetitions = 9;

struct Inputs {
    std::vector<uint8_t> ogg =
        support::EncodeOggVorbis(support::MakeTone(2, kRate, 60 * kRate, 220.0, 0.4), 2, kRate, 0.4f);
    std::vector<uint8_t> scrambled = support::ScrambleOgg(ogg);
    size_t pcmBytes = size_t{60} * kRate * 4;
};

const Inputs& Data()
{
    static const Inputs inputs;
    return inputs;
}

// The file image handed to the sound layer as the archive hands it over,
// decoded as a static channel.
bool SoundDecode(Sound& sound, const Inputs& in)
{
    sound.fileImage.Free();
    sound.fileImage.Resize(static_cast<int32_t>(in.scrambled.size()));
    std::memcpy(sound.fileImage.data, in.scrambled.data(), in.scrambled.size());
    sound.fileImage.size = 0;
    const bool ok = sound.LoadChannel(Sound::kChannelSe) == 1 && sound.pcmLength == in.pcmBytes;
    benchmark::DoNotOptimize(sound.pcm.data);
    return ok;
}

struct Reader {
    const std::vector<uint8_t>* bytes;
    size_t at;
};

size_t ReadMem(void* dst, size_t size, size_t count, void* src)
{
    auto* r = static_cast<Reader*>(src);
    const size_t n = std::min(size * count, r->bytes->size() - r->at);
    std::memcpy(dst, r->bytes->data() + r->at, n);
    r->at += n;
    return n / size;
}

int SeekMem(void* src, ogg_int64_t offset, int whence)
{
    auto* r = static_cast<Reader*>(src);
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(r->at)
                                                                     : static_cast<int64_t>(r->bytes->size());
    const int64_t to = base + offset;
    if (to < 0 || to > static_cast<int64_t>(r->bytes->size())) return -1;
    r->at = static_cast<size_t>(to);
    return 0;
}

long TellMem(void* src) { return static_cast<long>(static_cast<Reader*>(src)->at); }

// The reference: the plain stream read with ov_read in a loop into a buffer.
bool PlainOvRead(const Inputs& in, std::vector<char>& out)
{
    Reader reader{&in.ogg, 0};
    OggVorbis_File vf;
    if (ov_open_callbacks(&reader, &vf, nullptr, 0, {ReadMem, SeekMem, nullptr, TellMem}) < 0) return false;
    size_t done = 0;
    int section = 0;
    long n;
    while ((n = ov_read(&vf, out.data() + done, 4096, 0, 2, 1, &section)) > 0) done += static_cast<size_t>(n);
    ov_clear(&vf);
    benchmark::DoNotOptimize(out.data());
    return done == in.pcmBytes;
}

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_SoundBesidePlainOvRead(benchmark::State& state)
{
    const Inputs& in = Data();
    plat::sound::InstallDeviceFactory([] { return std::unique_ptr<plat::sound::Device>(); });
    Sound sound;
    sound.CreateDirectSound(nullptr);
    std::vector<char> out(in.pcmBytes + 4096);
    // One untimed turn each first, so that both sides write into memory
    // already mapped (a first touch of 10 MB costs more than the decode on
    // some virtual machines).
    if (!SoundDecode(sound, in) || !PlainOvRead(in, out)) state.SkipWithError("decode failed");
    double ours = 0, plain = 0;
    bool oursFirst = true;
    for (auto _ : state) {
        // Each side goes first every other time.
        for (int side = 0; side < 2; ++side) {
            const bool isOurs = (side == 0) == oursFirst;
            const double start = ThreadSeconds();
            const bool ok = isOurs ? SoundDecode(sound, in) : PlainOvRead(in, out);
            (isOurs ? ours : plain) += ThreadSeconds() - start;
            if (!ok) state.SkipWithError(isOurs ? "sound decode failed" : "ov_read failed");
        }
        oursFirst = !oursFirst;
    }
    const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(in.pcmBytes);
    if (ours > 0 && plain > 0) {
        state.counters["sound_MBps"] = bytes / ours / 1e6;
        state.counters["plain_MBps"] = bytes / plain / 1e6;
        state.counters["ratio"] = plain / ours;
    }
}
BENCHMARK(BM_SoundBesidePlainOvRead)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

// Keeps each repetition's counters.

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const Inputs& in = Data();
    std::printf("60 s stereo at %d Hz: Ogg %zu bytes, PCM %zu bytes\n", kRate, in.ogg.size(), in.pcmBytes);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::vector<double>& ratios = reporter.repetitions["ratio"];
    if (!ratios.empty()) {
        const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
        std::printf("Sound decode %.0f MB/s, plain ov_read %.0f MB/s (medians of %zu repetitions), "
                    "median ratio %.3f (%.3f to %.3f; goal >= 1.2)\n",
                    Median(reporter.repetitions["sound_MBps"]), Median(reporter.repetitions["plain_MBps"]), ratios.size(),
                    Median(ratios), *low, *high);
    }
    benchmark::Shutdown();
    return 0;
}
