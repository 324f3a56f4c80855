// The music streams of Sound: opening, starting and stopping, switching
// tracks, volumes and fades.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/MemoryFile.h"
#include "audio/Sound.h"

namespace {

// Streams are bounded by what a music track can be: their buffers are sized
// from the stream's rate and channels.
constexpr int kMaxStreamChannels = 8;
// OpenOggStream refuses any stream above this rate or above kMaxStreamChannels. That keeps the
// one-second block of the plain mode within 32 bits: 8 channels × 2 bytes × 192000 is 3,072,000
// bytes a block, 9,216,000 for the buffer of three.
constexpr long kMaxStreamRate = 192000;
// The announced PCM length is clamped here, two decode chunks below the 0x7FFF0000 bound, so a
// buffer of that length plus chunk-sized reads past it still stays under that bound.
constexpr int64_t kMaxStreamPcmBytes = 0x7FFF0000 - 2 * StreamChannel::kDecodeChunk;
// A loop buffer longer than this gains nothing but a longer wait at opening.
constexpr uint64_t kMaxLoopBufferSeconds = 60;
// This is 32 MiB. With the 60-second bound it limits the looped decode at opening: for 44100 Hz
// stereo, 60 s is 2,646,000 frames against 8,388,608 frames of 32 MiB, so the seconds bound wins.
constexpr uint64_t kMaxLoopBufferBytes = 32u << 20;
// A fade that arrives within this of its aim has arrived.
constexpr double kFadeTolerance = 1e-6;

// Reads four bytes at the image's current read position as a little-endian value. OpenStream calls
// it three times from position 0 to take the header.
uint32_t ReadU32(GrowBuffer& file)
{
    // Starts at zero, so any byte the read does not write counts as zero.
    uint8_t b[4] = {};
    MemoryFileRead(&file, b, 4);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
           (static_cast<uint32_t>(b[3]) << 24);
}

// Locks the whole buffer. A lost buffer is restored and locked once more. Any other failure, or a
// second loss, answers false, and OpenStream then leaves the buffer unprimed.
bool LockWhole(plat::sound::Buffer& buffer, plat::sound::LockedRegion& region)
{
    int32_t r = buffer.Lock(0, 0, region, true);
    if (r == plat::sound::kErrBufferLost) {
        buffer.Restore();
        r = buffer.Lock(0, 0, region, true);
    }
    return r == plat::sound::kOk;
}

} // namespace

// The bounds check for every caller here: an index outside streams gives null. OpenOggStream
// indexes directly and relies on OpenStream having passed this check.
StreamChannel* Sound::Stream(int32_t k) const
{
    if (k < 0 || static_cast<size_t>(k) >= streams.size()) return nullptr;
    return streams[static_cast<size_t>(k)].get();
}

// Reads the Ogg stream in decoderImage from its start and gives format 16-bit PCM. A rate or
// channel count out of bounds clears the decoder and answers 0.
int Sound::OpenOggStream(int32_t channel, WaveFormat& format)
{
    StreamChannel& ch = *streams[static_cast<size_t>(channel)];
    ch.decoderImage.size = 0;
    if (ch.decoder.Open(&ch.decoderImage, OggMemoryCallbacks()) < 0) return 0;
    int channels = 0;
    long rate = 0;
    if (!ch.decoder.Info(channels, rate) || channels < 1 || channels > kMaxStreamChannels || rate < 1 ||
        rate > kMaxStreamRate) {
        ch.decoder.Clear();
        return 0;
    }
    ch.streamChannels = channels;
    ch.streamRate = static_cast<int32_t>(rate);
    // Announced bytes are seconds × rate × channels × 2, rounded up. For example, 10 s of 44100 Hz
    // stereo gives 1,764,000.
    const double total = std::ceil(ch.decoder.TimeTotal() * static_cast<double>(rate) * channels * 2.0);
    ch.totalPcmBytes = total > 0 ? static_cast<int32_t>(std::min<double>(total, kMaxStreamPcmBytes)) : 0;
    const uint32_t blockAlign = 2u * static_cast<uint32_t>(channels);
    format = WaveFormat{};
    format.formatTag = kWaveFormatPcm;
    format.channels = static_cast<uint16_t>(channels);
    format.samplesPerSec = static_cast<uint32_t>(rate);
    format.bitsPerSample = 16;
    format.blockAlign = static_cast<uint16_t>(blockAlign);
    format.avgBytesPerSec = static_cast<uint32_t>(rate) * blockAlign;
    format.extraSize = 18;
    return 1;
}

// Order matters: the worker is retired before anything it reads is closed or replaced. Then, under
// the channel lock, the header is read, the body descrambled and moved to the decoder, the buffers
// sized and the device buffer primed. The worker starts only after all of that.
int Sound::OpenStream(int32_t channel)
{
    StreamChannel* chp = Stream(channel);
    if (!device || !chp) return 0;
    StreamChannel& ch = *chp;
    // A worker still serving this channel closes its stream and ends first.
    ch.RetireWorker();
    {
        std::lock_guard<std::mutex> guard(ch.lock);
        ch.Close();
        GrowBuffer& file = ch.fileImage;
        file.size = 0;
        // Three frame counts lead the file: loop start, loop end and loop buffer. All three zero
        // choose the plain mode.
        const uint32_t loopStartFrames = ReadU32(file);
        const uint32_t loopEndFrames = ReadU32(file);
        const uint32_t loopBufferFrames = ReadU32(file);
        if (file.data && file.capacity >= kMusicHeaderBytes + 4 &&
            std::memcmp(file.data + kMusicHeaderBytes, kScrambledMagic, 4) == 0)
            Descramble(file.data + kMusicHeaderBytes, file.capacity - kMusicHeaderBytes);
        // The decoder gets the Ogg stream alone, so that its offsets are the
        // stream's own; the file image is free for the next load.
        ch.decoderImage = std::move(file);
        // The image just moved out is replaced, so the next load has a buffer to fill.
        file = GrowBuffer(1024);
        GrowBuffer& ogg = ch.decoderImage;
        // The header bytes are dropped by moving the Ogg data to offset 0. The size is reset to 0
        // so the decoder reads from the stream's first byte.
        const int32_t oggBytes = ogg.data && ogg.capacity > kMusicHeaderBytes ? ogg.capacity - kMusicHeaderBytes : 0;
        if (oggBytes > 0) std::memmove(ogg.data, ogg.data + kMusicHeaderBytes, static_cast<size_t>(oggBytes));
        ogg.Resize(oggBytes);
        ogg.size = 0;

        WaveFormat format;
        if (!OpenOggStream(channel, format)) {
            ch.Close();
            return 0;
        }
        const uint32_t blockAlign = format.blockAlign;
        const uint64_t rate = format.samplesPerSec;
        ch.loopMode = loopStartFrames != 0 || loopEndFrames != 0 || loopBufferFrames != 0;
        if (ch.loopMode) {
            const uint64_t limit = static_cast<uint64_t>(ch.totalPcmBytes);
            // Frames become bytes, clamped to the announced length. For example, 44100 frames of
            // stereo give 176400 bytes.
            ch.loopStart = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{loopStartFrames} * blockAlign, limit));
            ch.loopEnd = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{loopEndFrames} * blockAlign, limit));
            ch.ClampLoopPoints();
            // The loop buffer asked for, raised to a second and bounded, is
            // decoded before anything is sized: a track that ends sooner has
            // shown its true length, whatever length the file declares, and
            // the buffer is cut to it.
            const uint64_t most = std::min<uint64_t>(kMaxLoopBufferSeconds * rate, kMaxLoopBufferBytes / blockAlign);
            // A loop buffer of 0 frames at 44100 Hz is raised to 44100 frames, a second. One of
            // 10,000,000 frames is cut to 60 s, which is 2,646,000 frames.
            const uint64_t wanted = std::min<uint64_t>(std::max<uint64_t>(loopBufferFrames, rate), most);
            ch.DecodeLooped(static_cast<int64_t>(wanted * blockAlign));
            const uint64_t trackFrames = static_cast<uint64_t>(ch.totalPcmBytes) / blockAlign;
            // If the decode showed the track shorter than wanted, the buffer shrinks to the track,
            // but never below a second.
            const uint64_t frames = std::max<uint64_t>(std::min<uint64_t>(wanted, trackFrames), rate);
            // Each third holds at least a frame, even at a rate of a frame
            // or two a second.
            const uint64_t l = std::max<uint64_t>(frames * blockAlign, 3u * blockAlign);
            // l is 3 × third + r with r from 0 to 2, so t is third − r and three blocks never
            // exceed l. For mono at 44101 frames: l = 88202, third = 29400, r = 2, t = 29398, and
            // bufferBytes = 88194.
            const uint64_t third = l / 3;
            uint64_t t = third - l % third;
            // Whole frames, so that the buffer wraps on a frame (always so
            // for one and two channels).
            t -= t % blockAlign;
            ch.blockBytes = static_cast<uint32_t>(t);
            ch.bufferBytes = static_cast<uint32_t>(3 * t);
        } else {
            // The plain mode uses one-second blocks and three of them in the device buffer. The
            // PCM buffer gets one decode chunk extra for a read that passes the buffer's end.
            ch.blockBytes = static_cast<uint32_t>(blockAlign * rate);
            ch.bufferBytes = 3 * ch.blockBytes;
            ch.pcm.Resize(static_cast<int32_t>(ch.bufferBytes + StreamChannel::kDecodeChunk));
            ch.pcm.Clear();
        }
        // This records only the size of the channel opened last.
        streamBufferBytes = ch.bufferBytes;

        plat::sound::PcmFormat pcmFormat;
        pcmFormat.channels = format.channels;
        pcmFormat.rate = format.samplesPerSec;
        pcmFormat.bits = 16;
        ch.buffer = device->CreateBuffer(ch.bufferBytes, pcmFormat);
        if (!ch.buffer) {
            ch.Close();
            return 0;
        }

        // A loop-point track was decoded a buffer ahead while it was sized.
        if (!ch.loopMode) ch.FillPcm(0);
        plat::sound::LockedRegion region;
        if (LockWhole(*ch.buffer, region)) {
            // The buffer is zeroed before the copy, so a track shorter than the buffer is followed
            // by silence. The copy is bounded by the locked region, the valid bytes and the PCM
            // capacity.
            const uint32_t valid = ch.loopMode ? static_cast<uint32_t>(ch.decodePosition) : ch.decodedBytes;
            const uint32_t n = std::min(region.firstBytes, std::min<uint32_t>(valid, ch.pcm.capacity));
            std::memset(region.first, 0, region.firstBytes);
            if (n) std::memcpy(region.first, ch.pcm.data, n);
            ch.buffer->Unlock(region);
        }

        // Sets the positions the worker starts from. A loop-point track reads on past its first
        // buffer. A plain track fully decoded drains from the start. Any other plain track goes on
        // decoding.
        const uint32_t half = ch.HalfBytes();
        if (ch.loopMode) {
            ch.readPosition = ch.bufferBytes;
            ch.FillPcmLooped();
        } else if (ch.endState == StreamChannel::kEndDataEnded) {
            // The whole of a track played once fits in the first buffer: it
            // drains from the start.
            ch.endState = StreamChannel::kEndDraining;
            ch.crossings = 0;
            ch.drainRemaining = 0;
            ch.readPosition = ch.decodedBytes;
            ch.drainEnd = std::min(ch.decodedBytes, ch.bufferBytes);
            // -1 when every byte of data lies in the first half of the buffer.
            ch.lastDataCrossing = ch.drainEnd <= half ? -1 : 0;
        } else {
            ch.readPosition = 0;
            ch.FillPcm(ch.decodedBytes > ch.bufferBytes ? ch.decodedBytes - ch.bufferBytes : 0);
        }
        ch.lockOffset = half;
        ch.halfIndex = 0;
    }
    // Started only once the channel is fully set up and its lock released.
    ch.StartWorker();
    return 1;
}

// Stops the channel, fills its file image through the loader under the lock, opens it and starts
// it at startVolume. A zero from the loader, or a failed open, answers false without starting.
bool Sound::LoadOpenAndStart(int32_t number, double startVolume, const MusicLoader& load)
{
    StreamChannel* ch = Stream(number);
    if (!ch || !load) return false;
    ch->Stop();
    int loaded;
    {
        std::lock_guard<std::mutex> guard(ch->lock);
        loaded = load(number, ch->fileImage);
    }
    if (!loaded || !OpenStream(number)) return false;
    return ch->Start(startVolume);
}

// Only running, kept streams take the volume, and any fade of theirs is cancelled.
void Sound::SetStreamVolume(int32_t volume)
{
    for (const auto& ch : streams) {
        std::lock_guard<std::mutex> guard(ch->lock);
        if (!ch->run || !ch->keep) continue;
        ch->volume = volume;
        ch->fadeStep = 0.0;
        if (ch->buffer) ch->buffer->SetVolume(TruncateVolume(volume));
    }
}

void Sound::FadeStreamsTo(int32_t volume)
{
    // Volume 0 is aimed at as -1, as FadeStreams aims. With a 25 ms timer, steps is 40 and
    // fadeInterval is 25, so the fade spans about a second. Streams not kept are stopped instead.
    const int32_t aim = volume == 0 ? -1 : volume;
    const int32_t steps = fadeTimerStep > 0 ? 1000 / fadeTimerStep : 0;
    for (const auto& ch : streams) {
        bool stop = false;
        {
            std::lock_guard<std::mutex> guard(ch->lock);
            if (!ch->run) continue;
            if (!ch->keep) {
                stop = true;
            } else if (steps <= 0) {
                // No timer to fade with: the volume is set at once.
                ch->volume = volume;
                ch->fadeStep = 0.0;
                if (ch->buffer) ch->buffer->SetVolume(TruncateVolume(volume));
            } else {
                ch->fadeStep = (aim - ch->volume) / steps;
                ch->fadeInterval = 1000 / steps;
                ch->fadeMs = 0;
            }
        }
        if (stop) ch->Stop();
    }
}

// Called each timer tick of fadeTimerStep ms. Elapsed time is spent in whole intervals, one fade
// step each, so a long tick applies several steps. Stop and Wake are called after the guard is
// released.
void Sound::FadeStreams()
{
    for (const auto& ch : streams) {
        bool stop = false;
        bool running = false;
        {
            std::lock_guard<std::mutex> guard(ch->lock);
            if (!ch->run) continue;
            if (ch->fadeStep != 0.0) {
                ch->fadeMs += fadeTimerStep;
                // With no interval set, one step is taken per tick, and at least every
                // millisecond.
                const int32_t interval = ch->fadeInterval > 0 ? ch->fadeInterval : std::max(fadeTimerStep, 1);
                while (ch->fadeMs >= interval) {
                    ch->fadeMs -= interval;
                    if (ch->keep) {
                        // A kept stream fades toward the music volume (0 is
                        // aimed at as -1) and ends exactly on it.
                        ch->volume += ch->fadeStep;
                        const double aim = bgmVolume == 0 ? -1.0 : bgmVolume;
                        const bool arrived = ch->fadeStep > 0 ? ch->volume >= aim - kFadeTolerance
                                                              : ch->volume <= aim + kFadeTolerance;
                        if (arrived) {
                            ch->volume = bgmVolume;
                            ch->fadeStep = 0.0;
                            ch->fadeInterval = 0;
                            ch->fadeMs = 0;
                            break;
                        }
                    } else {
                        // A stream that is not kept loses fadeStep per interval until it reaches
                        // the minimum, then it is stopped.
                        ch->volume -= ch->fadeStep;
                        if (ch->volume <= plat::sound::kVolumeMin) {
                            ch->fadeStep = 0.0;
                            stop = true;
                            break;
                        }
                    }
                }
                if (!stop && ch->buffer) ch->buffer->SetVolume(TruncateVolume(ch->volume));
            }
            running = !stop;
        }
        if (stop)
            ch->Stop();
        else if (running)
            ch->Wake();
    }
}

// Acts only while a switch is pending. It stops the current stream, then starts the queued one at
// the music volume unless stopOnly is nonzero, in which case nothing plays after.
void Sound::SwitchStream(int32_t stopOnly)
{
    if (switchPending != 1) return;
    switchPending = 0;
    currentHeld = false;
    if (StreamChannel* current = Stream(currentStream)) current->Stop();
    currentStream = -1;
    if (nextStream != -1 && stopOnly == 0) {
        currentStream = nextStream;
        nextStream = -1;
        if (StreamChannel* next = Stream(currentStream)) next->Start(bgmVolume);
    }
}

// A pending switch waits while the current channel's endState is anything other than kEndNormal.
// It returns and is checked again on a later call, then hands over as SwitchStream does.
void Sound::UpdateStreamSwitch()
{
    if (switchPending != 1) return;
    StreamChannel* current = Stream(currentStream);
    if (!current) return;
    {
        std::lock_guard<std::mutex> guard(current->lock);
        if (current->endState != StreamChannel::kEndNormal) return;
    }
    switchPending = 0;
    current->Stop();
    if (nextStream != -1) {
        currentStream = nextStream;
        nextStream = -1;
        if (StreamChannel* next = Stream(currentStream)) next->Start(bgmVolume);
    }
}

void Sound::StopStream()
{
    // Turns the music off for StartBgm, CheckBgmEnd and the stream calls that check musicSwitch.
    musicSwitch = 0;
    StopBgm();
    if (StreamChannel* current = Stream(currentStream)) {
        // A track that plays on by itself is held; one played once, to hand
        // over to another or to nothing, is not running in a save anyway.
        if (switchPending == 0) {
            std::lock_guard<std::mutex> guard(current->lock);
            // Once set, currentHeld stays true until ResumeBgm or a stop clears it.
            currentHeld = currentHeld || (current->run == 1 && current->keep == 1);
        }
        current->Stop();
        current->LowerPriority();
    }
}

// Turns the music on again, restarts the file track last asked for and reloads the current stream
// at the music volume.
void Sound::ResumeBgm(const MusicLoader& load)
{
    musicSwitch = 1;
    currentHeld = false;
    StartBgm(bgmNumber);
    if (Stream(currentStream)) LoadOpenAndStart(currentStream, bgmVolume, load);
}

void Sound::PauseCurrentStream()
{
    StreamChannel* current = Stream(currentStream);
    if (!current) return;
    current->Stop();
    current->LowerPriority();
}

void Sound::RestartCurrentStream(const MusicLoader& load)
{
    StreamChannel* current = Stream(currentStream);
    if (!current || musicSwitch != 1) return;
    {
        std::lock_guard<std::mutex> guard(current->lock);
        // Resets the end state, so the reloaded track plays as a looping one.
        current->endState = StreamChannel::kEndNormal;
    }
    RestartStream(currentStream, load);
}

bool Sound::RestartStream(int32_t k, const MusicLoader& load)
{
    if (!Stream(k)) return false;
    currentStream = k;
    if (!LoadOpenAndStart(k, bgmVolume, load)) return false;
    Stream(k)->RaisePriority();
    return true;
}

void Sound::StopAll()
{
    for (const auto& ch : streams) ch->Stop();
    StopBgm();
    ReleaseDirectShow();
    ReleaseChannels();
}

// The track is marked to play once before loading. switchPending then lets UpdateStreamSwitch hand
// over when it ends. If loading fails the mark is undone and no switch waits.
void Sound::PlayStreamOnce(int32_t number, const MusicLoader& load)
{
    if (number == -1 || musicSwitch == 0 || number == currentStream) return;
    StreamChannel* ch = Stream(number);
    if (!ch) return;
    if (StreamChannel* current = Stream(currentStream)) current->Stop();
    currentStream = number;
    // When this answers true, the channel takes up playing again without a reload.
    if (ch->TakeBackIfFading(bgmVolume)) return;
    {
        std::lock_guard<std::mutex> guard(ch->lock);
        ch->endState = StreamChannel::kEndPlayOnce;
    }
    if (LoadOpenAndStart(number, bgmVolume, load)) {
        switchPending = 1;
    } else {
        std::lock_guard<std::mutex> guard(ch->lock);
        ch->endState = StreamChannel::kEndNormal;
    }
}

void Sound::PlayStreamLooped(int32_t number, int32_t fadeMs, bool silenced, bool skipping, const MusicLoader& load)
{
    if (!device || number == -1 || number == currentStream || (switchPending == 1 && nextStream == number)) return;
    StreamChannel* ch = Stream(number);
    if (!ch) return;
    // A zero fade becomes 1 ms, so it still fades in. A negative fade stays negative and plays at
    // full volume at once.
    if (fadeMs == 0) fadeMs = 1;
    if (musicSwitch == 0 || silenced) {
        currentStream = number;
        // With the music on it would play now.
        if (musicSwitch == 0) currentHeld = true;
        return;
    }
    // A play-once track is on and nothing is queued: this track is loaded and opened now.
    // SwitchStream or UpdateStreamSwitch starts it later.
    if (switchPending == 1 && nextStream == -1) {
        // A track plays once: this one follows it, prepared but not started.
        nextStream = number;
        ch->Stop();
        int loaded;
        {
            std::lock_guard<std::mutex> guard(ch->lock);
            ch->endState = StreamChannel::kEndNormal;
            loaded = load ? load(number, ch->fileImage) : 0;
        }
        if (loaded) OpenStream(number);
        return;
    }
    nextStream = -1;
    switchPending = 0;
    if (StreamChannel* current = Stream(currentStream)) {
        {
            std::lock_guard<std::mutex> guard(current->lock);
            current->endState = StreamChannel::kEndNormal;
        }
        current->Stop();
    }
    currentStream = number;
    if (ch->TakeBackIfFading(bgmVolume)) return;
    {
        // A track once played to its end loops now.
        std::lock_guard<std::mutex> guard(ch->lock);
        ch->endState = StreamChannel::kEndNormal;
    }
    const int32_t step = fadeTimerStep;
    const bool fade = fadeMs > 0 && !skipping && step > 0 && step <= 1000;
    if (!LoadOpenAndStart(number, fade ? plat::sound::kVolumeMin : bgmVolume, load) || !fade) return;
    std::lock_guard<std::mutex> guard(ch->lock);
    const double aim = bgmVolume == 0 ? -1.0 : bgmVolume;
    // With aim -1000, a 25 ms timer and a 2000 ms fade, the step is 9000 × 25 / 2000 = 112.5 each
    // interval.
    ch->fadeStep = (aim + 10000.0) * step / fadeMs;
    // This rounds the timer step to a divisor of 1000. A 30 ms step gives 1000 / 33 = 30, and a
    // 300 ms step gives 1000 / 3 = 333.
    ch->fadeInterval = 1000 / (1000 / step);
    ch->fadeMs = 0;
}

void Sound::StopStreamFaded(int32_t fadeMs, bool silenced, bool skipping)
{
    if (currentStream == -1) return;
    currentHeld = false;
    if (silenced) {
        currentStream = -1;
        return;
    }
    // A pending switch is completed first, so the stream faded out below is the one that ends up
    // current.
    SwitchStream(0);
    StreamChannel* current = Stream(currentStream);
    currentStream = -1;
    if (!current) return;
    const int32_t step = fadeTimerStep;
    bool stopNow = true;
    {
        std::lock_guard<std::mutex> guard(current->lock);
        if (current->run && fadeMs > 0 && !skipping && step > 0 && step <= 1000) {
            const int32_t seconds = fadeMs / 1000;
            const double aim = bgmVolume == 0 ? -1.0 : bgmVolume;
            if (seconds == 0) {
                // Under a second: the next timer call ends it.
                current->fadeStep = current->volume - plat::sound::kVolumeMin + 1.0;
                current->fadeInterval = step;
            } else {
                // fadeMs 2500 with a 25 ms timer gives seconds = 2 and an interval of 1250 / 40 =
                // 31 ms. The 80 steps from minimum to aim then take about 2.48 s.
                current->fadeStep = (aim + 10000.0) * step / (1000.0 * seconds);
                current->fadeInterval = (fadeMs / seconds) / (1000 / step);
            }
            current->fadeMs = 0;
            current->keep = 0;
            // A step of zero or less would never reach the minimum, so the stream is stopped at
            // once.
            stopNow = current->fadeStep <= 0.0;
        }
    }
    if (stopNow) current->Stop();
    // Lowered whether the stream stops now or fades out over later ticks.
    current->LowerPriority();
}
