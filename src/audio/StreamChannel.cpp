/*
 * Plays one streamed track through a streaming buffer that is rewritten half by half. Each time
 * the play cursor leaves a half, the worker (or Service) rewrites that half from the PCM buffer
 * while holding the lock. Whole-track mode decodes a window of PCM and refills it when it is
 * nearly used. At the end of the data it either rewinds the decoder or, when playing once, drains
 * the final bytes through silence before returning to the normal state. Loop-point mode decodes
 * the track bit by bit into a growing PCM buffer and copies between loopStart and loopEnd. The
 * executive starts, stops, fades and wakes the channel, and the worker closes it when told to
 * quit.
 */
#include "audio/StreamChannel.h"

#include <algorithm>
#include <chrono>
#include <cstring>


namespace {

// How long the worker waits for a wake-up before it services the channel anyway, so the halves
// keep being written even if Wake is never called.
constexpr auto kWorkerTimeout = std::chrono::milliseconds(200);

} // namespace

int32_t TruncateVolume(double volume)
{
    // Written as a negated comparison so that a NaN volume also yields the minimum; in-range
    // values are truncated toward zero, so 12.9 becomes 12.
    if (!(volume > plat::sound::kVolumeMin)) return plat::sound::kVolumeMin;
    if (volume > plat::sound::kVolumeMax) return plat::sound::kVolumeMax;
    return static_cast<int32_t>(volume);
}

StreamChannel::StreamChannel(int32_t index) : index(index) {}

StreamChannel::~StreamChannel()
{
    // Stop runs first without the lock because it joins the worker, which needs the lock to see
    // the quit request; the Close after it covers a channel that had no worker.
    Stop();
    std::lock_guard<std::mutex> guard(lock);
    Close();
}

bool StreamChannel::Start(double startVolume)
{
    std::lock_guard<std::mutex> guard(lock);
    if (!buffer) return false;
    run = 1;
    keep = 1;
    volume = startVolume;
    buffer->Play(true);
    buffer->SetVolume(TruncateVolume(volume));
    RaisePriority();
    return true;
}

void StreamChannel::Stop()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        run = 0;
        keep = 0;
        volume = 0.0;
        fadeStep = 0.0;
        fadeMs = 0;
        fadeInterval = 0;
        // The quit flag is set under the lock so the worker's wait predicate sees it. The notify
        // and the join come after the lock is released, because the worker takes the lock again to
        // close the stream and the join would otherwise never return.
        quitRequested_ = true;
    }
    wakeCv_.notify_all();
    if (worker_.joinable()) worker_.join();
}

bool StreamChannel::TakeBackIfFading(double toVolume)
{
    std::lock_guard<std::mutex> guard(lock);
    // Only a stream that is running with keep cleared counts as fading out; clearing the fade
    // fields stops the fade where it is, and the volume jumps to toVolume.
    if (!run || keep) return false;
    keep = 1;
    fadeStep = 0.0;
    fadeMs = 0;
    fadeInterval = 0;
    volume = toVolume;
    if (buffer) buffer->SetVolume(TruncateVolume(volume));
    return true;
}

void StreamChannel::Wake()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        // The flag is set under the lock so that a notification sent before the worker waits is
        // not lost: the wait predicate still finds it.
        wakeSignalled_ = true;
    }
    wakeCv_.notify_all();
}

// Priorities are advisory here: a worker decodes at most a few seconds
// ahead, so the level is recorded for the stream's state only.
void StreamChannel::RaisePriority() { priority = kPriorityHighest; }
void StreamChannel::LowerPriority() { priority = kPriorityLowest; }

void StreamChannel::Service()
{
    std::lock_guard<std::mutex> guard(lock);
    ServiceLocked();
}

void StreamChannel::ServiceLocked()
{
    if (loopMode)
        FillHalfLooped();
    else
        FillHalf();
}

void StreamChannel::RetireWorker()
{
    // Must be called without the lock held, since the join waits for a worker that takes the lock
    // to close the stream.
    if (!worker_.joinable()) return;
    {
        std::lock_guard<std::mutex> guard(lock);
        quitRequested_ = true;
    }
    wakeCv_.notify_all();
    worker_.join();
}

void StreamChannel::StartWorker()
{
    // Retiring first keeps at most one worker per channel. The flags are cleared before the thread
    // starts so that a stale quit or wake from the last worker does not end or trigger the new one
    // at once.
    RetireWorker();
    {
        std::lock_guard<std::mutex> guard(lock);
        quitRequested_ = false;
        wakeSignalled_ = false;
    }
    worker_ = std::thread(StreamThreadProc, this);
}

void StreamThreadProc(StreamChannel* channel)
{
    StreamChannel& ch = *channel;
    // The worker holds the lock for its whole life except while waiting, so servicing never
    // overlaps the executive's calls.
    std::unique_lock<std::mutex> guard(ch.lock);
    for (;;) {
        // Returns on a wake, on a quit or after the timeout; a timeout still services the channel,
        // so the halves are checked at least every 200 ms.
        ch.wakeCv_.wait_for(guard, kWorkerTimeout, [&ch] { return ch.wakeSignalled_ || ch.quitRequested_; });
        if (ch.quitRequested_) {
            // The stream is closed here with the lock held, and returning releases the lock for
            // the joining thread.
            ch.Close();
            return;
        }
        ch.wakeSignalled_ = false;
        ch.ServiceLocked();
    }
}

void StreamChannel::Close()
{
    // The decoder is cleared before decoderImage is freed because it reads the Ogg stream from
    // that image.
    decoder.Clear();
    decoderImage.Free();
    if (buffer) {
        buffer->Stop();
        buffer.reset();
    }
    pcm.Free();
    Reset();
}

// The playback fields; run, keep, volume and fades belong to whoever stops
// or starts the stream, and the end state to the executive.
void StreamChannel::Reset()
{
    buffer.reset();
    decodePosition = 0;
    readPosition = 0;
    decodedBytes = 0;
    lockOffset = 0;
    halfIndex = 0;
    loopMode = 0;
    loopStart = 0;
    loopEnd = 0;
    loopLength = 0;
    lastRead = 0;
    drainRemaining = 0;
    lastDataCrossing = 0;
    drainEnd = 0;
}

void StreamChannel::ApplyFadeVolume()
{
    // The volume is pushed to the buffer again only while a fade step is set; callers have already
    // checked that buffer is set.
    if (fadeStep != 0.0) buffer->SetVolume(TruncateVolume(volume));
}

bool StreamChannel::CrossedHalf(uint32_t cursor)
{
    const uint32_t half = HalfBytes();
    // halfIndex names the half the cursor is expected to be in, and lockOffset the other half.
    // With bufferBytes 8192 (half 4096) and halfIndex 0, a cursor of 5000 sets halfIndex 1 and
    // lockOffset 0, so the first half, which the cursor just left, is refilled; a later cursor
    // below 4096 sets lockOffset back to 4096.
    if (halfIndex == 0) {
        if (cursor < half) return false;
        halfIndex = 1;
        lockOffset = 0;
    } else {
        if (cursor >= half) return false;
        halfIndex = 0;
        lockOffset = half;
    }
    return true;
}

bool StreamChannel::LockHalf(plat::sound::LockedRegion& region)
{
    int32_t r = buffer->Lock(lockOffset, HalfBytes(), region);
    // A lost buffer is restored and locked once more; any other failure returns false, and the
    // caller skips this half until the next crossing.
    if (r == plat::sound::kErrBufferLost) {
        buffer->Restore();
        r = buffer->Lock(lockOffset, HalfBytes(), region);
    }
    return r == plat::sound::kOk;
}

void StreamChannel::CopyPcm(uint8_t* destination, uint32_t from, uint32_t n, uint32_t validEnd) const
{
    // Bytes are copied only below both validEnd and the PCM capacity, and nothing is copied when
    // there is no PCM data. The math is 64-bit, so a from past the limit gives zero instead of
    // wrapping. E.g. from 6000, n 4096, validEnd 8000 copies 2000 bytes and zeroes 2096.
    const uint64_t limit = std::min<uint64_t>(validEnd, pcm.data ? static_cast<uint32_t>(pcm.capacity) : 0);
    const uint64_t available = from < limit ? limit - from : 0;
    const uint32_t copied = static_cast<uint32_t>(std::min<uint64_t>(available, n));
    if (copied) std::memcpy(destination, pcm.data + from, copied);
    if (copied < n) std::memset(destination + copied, 0, n - copied);
}

void StreamChannel::WriteHalf(uint32_t from, uint32_t dataBytes)
{
    plat::sound::LockedRegion region;
    if (!LockHalf(region)) return;
    // Only the first part of the locked region is written: up to dataBytes of PCM, then silence to
    // its end.
    CopyPcm(region.first, from, std::min(dataBytes, region.firstBytes), decodedBytes);
    if (dataBytes < region.firstBytes) std::memset(region.first + dataBytes, 0, region.firstBytes - dataBytes);
    buffer->Unlock(region);
}

void StreamChannel::FillHalf()
{
    if (!run || !buffer) return;
    ApplyFadeVolume();
    uint32_t cursor = 0;
    buffer->GetCurrentPosition(cursor);
    // Draining runs before CrossedHalf because Drain checks the crossing itself and must also test
    // the cursor when no half is crossed.
    if (endState == kEndDraining) {
        Drain(cursor);
        return;
    }
    if (!CrossedHalf(cursor)) return;
    const uint32_t half = HalfBytes();
    if (endState == kEndDataEnded) {
        // The half just written holds the first of the final bytes; the rest
        // of it is silence.
        const uint32_t remaining = decodedBytes > readPosition ? decodedBytes - readPosition : 0;
        const uint32_t n = std::min(remaining, half);
        WriteHalf(readPosition, n);
        readPosition += n;
        drainRemaining = remaining - n;
        drainEnd = lockOffset + n;
        endState = kEndDraining;
        crossings = 0;
        endHalfIndex = halfIndex;
        lastDataCrossing = 0;
        return;
    }
    WriteHalf(readPosition, half);
    readPosition += half;
    // PCM is refilled once at most kDecodeChunk unread bytes remain, and those bytes are kept at
    // the front. With decodedBytes 20480 and readPosition 16384 after this write, FillPcm keeps
    // 4096.
    if (static_cast<int64_t>(decodedBytes) - kDecodeChunk <= static_cast<int64_t>(readPosition))
        FillPcm(decodedBytes > readPosition ? decodedBytes - readPosition : 0);
}

// A finished track plays out: the halves after its final bytes are silence,
// and once the cursor has passed the last of them the stream is back in the
// normal state (the executive then switches; otherwise it starts again).
void StreamChannel::Drain(uint32_t cursor)
{
    // Each crossing writes the next of any remaining final bytes (silence once none remain) and
    // counts the half.
    if (CrossedHalf(cursor)) {
        ++crossings;
        const uint32_t n = std::min(drainRemaining, HalfBytes());
        WriteHalf(readPosition, n);
        if (n > 0) {
            readPosition += n;
            drainRemaining -= n;
            lastDataCrossing = crossings;
            drainEnd = lockOffset + n;
        }
    }
    // The last data counts as heard once the cursor is two crossings past the half holding it, or
    // one crossing past and at or beyond drainEnd within that half.
    const bool heard = crossings > lastDataCrossing + 1 || (crossings == lastDataCrossing + 1 && cursor >= drainEnd);
    if (!heard) return;
    endState = kEndNormal;
    // FillPcm(0) discards what is held and decodes afresh from where the decoder was rewound when
    // the data ended.
    FillPcm(0);
}

void StreamChannel::FillPcm(uint32_t bytesToKeep)
{
    // Needs room for more than one chunk, because the loop below reads whole chunks only while a
    // full chunk still fits.
    if (!pcm.data || pcm.capacity <= kDecodeChunk) return;
    uint8_t* p = pcm.data;
    const int64_t capacity = pcm.capacity;
    int64_t held = 0;
    if (bytesToKeep > 0) {
        // The unread tail of the decoded bytes moves to the front and the rest is zeroed, so
        // decoding appends after it and readPosition restarts at 0.
        const uint32_t keepBytes = std::min<uint32_t>(bytesToKeep, decodedBytes);
        std::memmove(p, p + (decodedBytes - keepBytes), keepBytes);
        std::memset(p + keepBytes, 0, static_cast<size_t>(capacity - keepBytes));
        held = keepBytes;
    }
    bool first = true;
    bool producedSinceSeek = true;
    // Where the pass that began at the track's start in this call began.
    int64_t passStart = -1;
    while (capacity - kDecodeChunk >= held) {
        // The first read of each call skips this check, so a zero lastRead left by an earlier call
        // does not cause a rewind before anything is read.
        if (!first && lastRead <= 0) {
            // The end of the data: back to the start of the track.
            decoder.Rewind();
            decodePosition = 0;
            if (endState == kEndPlayOnce) {
                endState = kEndDataEnded;
                break;
            }
            // A stream that gives nothing from its start is not decoded again.
            if (!producedSinceSeek) break;
            producedSinceSeek = false;
            // A whole track held since passStart repeats as copies of itself:
            // a track of a few samples would otherwise be opened and decoded
            // again thousands of times to fill a buffer of seconds.
            if (passStart >= 0) {
                const int64_t track = held - passStart;
                // E.g. a 1000-byte track with capacity 65536: once a full pass from the track's
                // start is held, it is copied in 1000-byte steps while each copy still ends by
                // 61440, and decoding resumes only for what is left.
                while (held + track <= capacity - kDecodeChunk) {
                    std::memcpy(p + held, p + passStart, static_cast<size_t>(track));
                    held += track;
                }
            }
            passStart = held;
        }
        first = false;
        long n = decoder.Read(p + held, kDecodeChunk, &currentSection);
        // A decode error ends the pass like the end of the data.
        if (n < 0) n = 0;
        lastRead = static_cast<int32_t>(n);
        held += n;
        if (n > 0) producedSinceSeek = true;
    }
    // decodePosition advances by everything held, including kept and copied bytes, added as
    // unsigned values so that the sum wraps.
    decodePosition = static_cast<int32_t>(static_cast<uint32_t>(decodePosition) + static_cast<uint32_t>(held));
    decodedBytes = static_cast<uint32_t>(held);
    readPosition = 0;
}

bool StreamChannel::EnsurePcmCapacity(int64_t needed)
{
    if (needed <= pcm.capacity && pcm.data) return true;
    // Growth at least doubles but is capped at the track's size plus one chunk, unless more is
    // needed. E.g. capacity 1024 and needed 5120 with a 100000-byte track grows to 5120, and a
    // later need just above that grows to twice it.
    const int64_t limit = std::max<int64_t>(static_cast<int64_t>(totalPcmBytes) + kDecodeChunk, needed);
    const int64_t grown = std::min<int64_t>(std::max<int64_t>(needed, 2 * static_cast<int64_t>(pcm.capacity)), limit);
    // A size beyond the int32 capacity field fails and leaves the buffer as it was.
    if (grown > INT32_MAX) return false;
    const int32_t old = pcm.data ? pcm.capacity : 0;
    pcm.Resize(static_cast<int32_t>(grown));
    // Only the added bytes are zeroed, so PCM not yet decoded plays as silence.
    std::memset(pcm.data + old, 0, static_cast<size_t>(grown - old));
    return true;
}

void StreamChannel::FillPcmLooped() { DecodeLooped(bufferBytes); }

void StreamChannel::DecodeLooped(int64_t bytes)
{
    const int64_t target = static_cast<int64_t>(decodePosition) + bytes;
    // Decodes whole chunks straight into the PCM buffer at decodePosition, growing it first, until
    // at least `bytes` more are held or the known track size is reached.
    while (decodePosition < target && decodePosition < totalPcmBytes) {
        if (!EnsurePcmCapacity(static_cast<int64_t>(decodePosition) + kDecodeChunk)) break;
        const long n = decoder.Read(pcm.data + decodePosition, kDecodeChunk, &currentSection);
        lastRead = static_cast<int32_t>(n > 0 ? n : 0);
        if (n <= 0) {
            // The true end of the track (or data that cannot be decoded):
            // the track is what has been decoded.
            totalPcmBytes = decodePosition;
            ClampLoopPoints();
            break;
        }
        decodePosition += static_cast<int32_t>(n);
    }
}

void StreamChannel::ClampLoopPoints()
{
    // Loop points are kept on blocks of channel count times two bytes, with no channels treated as
    // one. Stereo gives 4, so a 10002-byte track ends its loop at 10000; a start at or after the
    // end resets the loop to the whole track.
    const uint32_t block = static_cast<uint32_t>(std::max(streamChannels, 1)) * 2;
    const uint32_t total = static_cast<uint32_t>(std::max(totalPcmBytes, 0));
    const uint32_t end = total - total % block;
    if (loopEnd > end) loopEnd = end;
    if (loopStart >= loopEnd) {
        loopStart = 0;
        loopEnd = end;
    }
    loopLength = loopEnd - loopStart;
}

void StreamChannel::FillHalfLooped()
{
    if (!run || !buffer) return;
    ApplyFadeVolume();
    uint32_t cursor = 0;
    buffer->GetCurrentPosition(cursor);
    if (!CrossedHalf(cursor)) return;
    const uint32_t half = HalfBytes();
    // A read position at or past the loop end restarts at the loop start, as after the loop points
    // were clamped.
    if (readPosition >= loopEnd) readPosition = loopStart;
    plat::sound::LockedRegion region;
    if (!LockHalf(region)) return;
    // Bytes at or beyond decodePosition are not decoded yet, and CopyPcm writes them as zeros.
    const uint32_t validEnd = static_cast<uint32_t>(std::max(decodePosition, 0));
    uint32_t filled = 0;
    uint32_t position = readPosition;
    while (filled < region.firstBytes) {
        if (loopEnd <= position) {
            // Nothing to loop over: silence.
            std::memset(region.first + filled, 0, region.firstBytes - filled);
            break;
        }
        // Each chunk stops at the loop end, and then the position wraps to loopStart. E.g. a half
        // of 4096 with position 9000, loopEnd 10000 and loopStart 2000 copies 1000 bytes, then
        // 3096 from 2000.
        const uint32_t chunk = std::min(region.firstBytes - filled, loopEnd - position);
        CopyPcm(region.first + filled, position, chunk, validEnd);
        filled += chunk;
        position += chunk;
        if (position >= loopEnd) position = loopStart;
    }
    readPosition = position;
    buffer->Unlock(region);
    // More is decoded while over a chunk of the track is still undecoded and the read position is
    // within a half of the decoded end.
    if (static_cast<int64_t>(decodePosition) < static_cast<int64_t>(totalPcmBytes) - kDecodeChunk &&
        static_cast<int64_t>(decodePosition) - half <= static_cast<int64_t>(readPosition))
        FillPcmLooped();
}
