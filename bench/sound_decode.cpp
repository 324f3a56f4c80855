// Decoding a 60-second stereo Ogg Vorbis track (scrambled, as the game
// stores it) through Sound's static-channel path, beside plain ov_read in a
// loop over the same stream in the same run.

#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "audio/Sound.h"
#include "support/AudioFixtures.h"

namespace {

constexpr int kRate = 44100;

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

void BM_SoundDecode(benchmark::State& state)
{
    const Inputs& in = Data();
    plat::sound::InstallDeviceFactory([] { return std::unique_ptr<plat::sound::Device>(); });
    Sound sound;
    sound.CreateDirectSound(nullptr);
    for (auto _ : state) {
        sound.fileImage.Free();
        sound.fileImage.Resize(static_cast<int32_t>(in.scrambled.size()));
        std::memcpy(sound.fileImage.data, in.scrambled.data(), in.scrambled.size());
        sound.fileImage.size = 0;
        if (sound.LoadChannel(Sound::kChannelSe) != 1 || sound.pcmLength != in.pcmBytes)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(sound.pcm.data);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.pcmBytes));
}
BENCHMARK(BM_SoundDecode)->Unit(benchmark::kMillisecond);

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

void BM_PlainOvRead(benchmark::State& state)
{
    const Inputs& in = Data();
    std::vector<char> out(in.pcmBytes + 4096);
    for (auto _ : state) {
        Reader reader{&in.ogg, 0};
        OggVorbis_File vf;
        if (ov_open_callbacks(&reader, &vf, nullptr, 0, {ReadMem, SeekMem, nullptr, TellMem}) < 0) {
            state.SkipWithError("open failed");
            break;
        }
        size_t done = 0;
        int section = 0;
        long n;
        while ((n = ov_read(&vf, out.data() + done, 4096, 0, 2, 1, &section)) > 0) done += static_cast<size_t>(n);
        ov_clear(&vf);
        if (done != in.pcmBytes) state.SkipWithError("short decode");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.pcmBytes));
}
BENCHMARK(BM_PlainOvRead)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            const auto it = r.counters.find("bytes_per_second");
            if (it != r.counters.end()) throughput[r.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> throughput;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const Inputs& in = Data();
    std::printf("60 s stereo at %d Hz: Ogg %zu bytes, PCM %zu bytes\n", kRate, in.ogg.size(), in.pcmBytes);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.throughput["BM_SoundDecode"];
    const double plain = reporter.throughput["BM_PlainOvRead"];
    if (ours > 0 && plain > 0)
        std::printf("Sound decode %.0f MB/s, plain ov_read %.0f MB/s, ratio %.3f (goal >= 0.95)\n", ours / 1e6,
                    plain / 1e6, ours / plain);
    benchmark::Shutdown();
    return 0;
}
