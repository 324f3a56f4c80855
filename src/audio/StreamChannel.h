#pragma once
// One streamed music track: a three-part streaming buffer that its worker
// thread refills, half by half, from decoded PCM while the track plays.
// Whole-track mode decodes a few seconds ahead and repeats the track; loop-
// point mode decodes the track once and plays it from its start, then for
// ever between its loop points.
//
// Every field is guarded by `lock`. The executive's thread opens, starts,
// fades and stops the channel; the worker only refills and, when told to
// quit, closes it. Stopping joins the worker (never while holding the lock),
// so a worker never outlives the stream it served.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "common/GrowBuffer.h"
#include "platform/sound/OggVorbisFile.h"
#include "platform/sound/SoundDevice.h"

class StreamChannel;

// The worker of an open channel: refills it when woken or every 200 ms, and
// closes it when told to quit.
void StreamThreadProc(StreamChannel* channel);

class StreamChannel {
public:
    enum EndState : int32_t {
        kEndNormal = 0,    // at the end of the data the track starts again
        kEndPlayOnce = 1,  // play to the end once
        kEndDraining = 2,  // the last data is in the streaming buffer
        kEndDataEnded = 3, // the last data is in the PCM buffer
    };
    static constexpr int32_t kPriorityHighest = 2;
    static constexpr int32_t kPriorityLowest = -2;
    static constexpr int32_t kDecodeChunk = 4096;

    explicit StreamChannel(int32_t index);
    ~StreamChannel();
    StreamChannel(const StreamChannel&) = delete;
    StreamChannel& operator=(const StreamChannel&) = delete;

    // Executive side; each takes the lock itself.

    // Plays the opened stream looping at the volume, with run and keep set;
    // false (and nothing set) without a buffer.
    bool Start(double startVolume);
    // Clears run and keep, tells the worker to quit and waits for it; the
    // worker closes the stream.
    void Stop();
    // A stream still fading out (run set, keep clear) is taken back: it goes
    // on where it is, at the volume. False when it was not fading out.
    bool TakeBackIfFading(double toVolume);
    // Sets the wake event.
    void Wake();
    void RaisePriority();
    void LowerPriority();
    // One wake-up of the worker: writes the next half once the play cursor
    // has left one.
    void Service();
    bool HasWorker() const { return worker_.joinable(); }

    // Opening (Sound::OpenStream) with the lock not held: the previous
    // worker, if any, closes its stream and ends; a new one starts.
    void RetireWorker();
    void StartWorker();

    // With the lock held.
    void FillHalf();
    void FillHalfLooped();
    void FillPcm(uint32_t bytesToKeep);
    void FillPcmLooped();
    // Decodes at least `bytes` more of a loop-point track, or up to its end.
    void DecodeLooped(int64_t bytes);
    void Close();
    void Reset();
    // Half of the streaming buffer.
    uint32_t HalfBytes() const { return bufferBytes / 2; }
    // Keeps the loop points inside the decoded track.
    void ClampLoopPoints();

    int32_t index;
    std::mutex lock;
    std::unique_ptr<plat::sound::Buffer> buffer;
    // The music file as the archive loads it.
    GrowBuffer fileImage{1024};
    // The Ogg stream the decoder reads; freed when the decoder is cleared.
    GrowBuffer decoderImage{1024};
    GrowBuffer pcm{1024};
    plat::sound::OggVorbisFile decoder;
    int32_t streamChannels = 0;
    int32_t streamRate = 0;
    int32_t currentSection = 0;
    int32_t totalPcmBytes = 0;
    int32_t lastRead = 0;
    int32_t decodePosition = 0;
    uint32_t readPosition = 0;
    uint32_t decodedBytes = 0;
    uint32_t blockBytes = 0;
    uint32_t lockOffset = 0;
    uint32_t bufferBytes = 0;
    double volume = 0.0;
    double fadeStep = 0.0;
    int32_t run = 0;
    int32_t keep = 0;
    int32_t fadeMs = 0;
    int32_t fadeInterval = 0;
    int32_t halfIndex = 0;
    int32_t endState = kEndNormal;
    int32_t endHalfIndex = 0;
    int32_t crossings = 0;
    int32_t loopMode = 0;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    uint32_t loopLength = 0;
    int32_t priority = 0;
    // While draining: final bytes not yet written, the crossing at which the
    // last of them was written and where in the streaming buffer they end.
    uint32_t drainRemaining = 0;
    int32_t lastDataCrossing = 0;
    uint32_t drainEnd = 0;

private:
    friend void StreamThreadProc(StreamChannel* channel);
    void ServiceLocked();
    // Moves to the other half once the cursor has left the expected one;
    // the half the cursor is in is never the one refilled.
    bool CrossedHalf(uint32_t cursor);
    void Drain(uint32_t cursor);
    void ApplyFadeVolume();
    // Writes one half at lockOffset: `dataBytes` of whole-track PCM from
    // `from`, silence after them.
    void WriteHalf(uint32_t from, uint32_t dataBytes);
    bool LockHalf(plat::sound::LockedRegion& region);
    // Copies PCM bytes that lie below `validEnd`; zeros for the rest.
    void CopyPcm(uint8_t* destination, uint32_t from, uint32_t n, uint32_t validEnd) const;
    bool EnsurePcmCapacity(int64_t needed);

    std::condition_variable wakeCv_;
    bool wakeSignalled_ = false;
    bool quitRequested_ = false;
    std::thread worker_;
};

// Volumes are kept as doubles and applied truncated toward zero.
int32_t TruncateVolume(double volume);
