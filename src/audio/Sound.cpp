/*
 * Implements the static channels, the lowering of sounds under a voice, and the save record.
 * LoadChannel decodes the file image into PCM, descrambling Ogg first when the image bears the
 * scrambled magic. CreateChannelBuffer then copies the PCM into a fresh device buffer and frees
 * both image and PCM. PlayVoice lowers music, loop sound and background voice; StopVoice, or
 * EndVoice reached from Update each frame, gives them back. Store and Restore use one fixed order
 * of integers.
 */
#include "audio/Sound.h"

#include <cstring>

#include "audio/MediaFiles.h"
#include "common/GameSettings.h"
#include "platform/sys/Clock.h"

namespace {

// The result when no output device opens: an unspecified failure.
constexpr int32_t kNoDevice = static_cast<int32_t>(0x80004005u);

} // namespace

// keyLength is measured from scrambleKey, which is declared earlier and so is already built when
// keyLength is initialised.
Sound::Sound() : scrambleKey(kDefaultScrambleKey), keyLength(static_cast<int32_t>(scrambleKey.size()))
{
    UpdateDuckedBgmVolume();
}

Sound::~Sound()
{
    StopAll();
    streams.clear();
}

int32_t Sound::CreateDirectSound(plat::Window*)
{
    device = plat::sound::CreateDevice();
    return device ? plat::sound::kOk : kNoDevice;
}

void Sound::SetBgmFileList(const std::vector<std::string>& names, const std::string& folder)
{
    bgmPaths = MediaFilePaths(names, folder);
}

void Sound::SetStreams(int32_t count)
{
    streams.clear();
    for (int32_t i = 0; i < count; ++i) streams.push_back(std::make_unique<StreamChannel>(i));
}

void Sound::ApplySettings(const GameSettings& settings)
{
    const auto key = settings.Get(kScrambleKeySetting);
    // A missing or empty setting keeps the current key.
    if (!key || key->empty()) return;
    scrambleKey = *key;
    keyLength = static_cast<int32_t>(scrambleKey.size());
}

int Sound::LoadChannel(int32_t channel, SoundName name)
{
    WaveFormat output;
    WaveFormat header;
    // The length and the note are cleared first, so a failed decode keeps neither from the
    // previous sound.
    pcmLength = 0;
    waveNote_ = WaveNote{};
    int decoded;
    // The magic is compared only when the image holds at least four bytes; any other image goes to
    // the WAVE decoder.
    if (fileImage.data && fileImage.capacity >= 4 && std::memcmp(fileImage.data, kScrambledMagic, 4) == 0) {
        Descramble(fileImage.data, fileImage.capacity);
        decoded = DecodeOgg(output);
    } else {
        decoded = DecodeWav(output, header);
    }
    // The terminal is told before the success check, so a refused file is still named.
    TellWaveNote(name);
    if (!decoded) return 0;
    pcmFormat = output;
    // The voice is stopped through StopVoice, so its lowered loop volumes come back. The looping
    // channels are not stopped; their old buffer is destroyed when the new one is stored.
    switch (channel) {
    case kChannelVoice: StopVoice(); break;
    case kChannelSe: StopSe(); break;
    case kChannelSe2: StopSe2(); break;
    default: break;
    }
    if (channel >= 0 && channel < kChannelCount) CreateChannelBuffer(channel);
    return 1;
}

int Sound::CreateChannelBuffer(int32_t channel)
{
    if (!device) return 0;
    plat::sound::PcmFormat format;
    format.channels = pcmFormat.channels;
    format.rate = pcmFormat.samplesPerSec;
    format.bits = pcmFormat.bitsPerSample;
    auto buffer = device->CreateBuffer(pcmLength, format);
    if (!buffer) return 0;
    plat::sound::LockedRegion region;
    int32_t r = buffer->Lock(0, pcmLength, region);
    // A lost buffer is restored and locked once more; if that lock also fails, the buffer is
    // stored without its samples.
    if (r == plat::sound::kErrBufferLost) {
        buffer->Restore();
        r = buffer->Lock(0, pcmLength, region);
    }
    if (r == plat::sound::kOk) {
        // Both lock regions are zeroed first, so any part the PCM does not reach holds zeros.
        std::memset(region.first, 0, region.firstBytes);
        if (region.second) std::memset(region.second, 0, region.secondBytes);
        // The copy is split across the two regions: with a 3000-byte first region and 5000 PCM
        // bytes, 3000 go to the first and 2000 to the second, capped at its size.
        const uint32_t available = pcm.data ? pcmLength : 0;
        const uint32_t first = region.firstBytes < available ? region.firstBytes : available;
        if (first) std::memcpy(region.first, pcm.data, first);
        if (region.second && available > first) {
            const uint32_t rest = available - first;
            std::memcpy(region.second, pcm.data + first, rest < region.secondBytes ? rest : region.secondBytes);
        }
        buffer->Unlock(region);
    }
    // The new buffer replaces, and so destroys, the channel's old one, even when the lock failed.
    channelBuffers[channel] = std::move(buffer);
    fileImage.Free();
    pcm.Free();
    pcmLength = 0;
    return 1;
}

void Sound::PlayChannel(int32_t channel, int32_t volume)
{
    plat::sound::Buffer* b = channelBuffers[channel].get();
    if (!b) return;
    // Every play starts at the beginning and plays once; the looping channels are restarted by
    // polling.
    b->SetCurrentPosition(0);
    b->SetVolume(volume);
    b->Play(false);
}

void Sound::StopChannel(int32_t channel)
{
    if (!channelBuffers[channel]) return;
    channelBuffers[channel]->Stop();
    // After a stop the channel has no buffer, so playing it does nothing until a sound is loaded
    // again.
    channelBuffers[channel].reset();
}

void Sound::PlaySe()
{
    PlayChannel(kChannelSe, seVolume);
    sePlaying = 1;
}

void Sound::PlaySe2() { PlayChannel(kChannelSe2, seVolume); }
void Sound::PlayLoopSe() { PlayChannel(kChannelLoopSe, loopSeVolume); }
void Sound::PlayBgVoice() { PlayChannel(kChannelBgVoice, bgVoiceVolume); }

void Sound::PlayVoice()
{
    PlayChannel(kChannelVoice, voiceVolume);
    voicePlaying = 1;
    voiceStartMark = 0;
    if (duckSwitch == 1) {
        SetStreamVolume(duckedBgmVolume);
        // A track still in its silent start comes in at the ducked volume.
        if (bgm && bgmVolumeApplied == 1 && bgmFading == 0) bgm->SetVolume(duckedBgmVolume);
    }
    // A second voice while the first still counts as playing lowers nothing
    // again: the saved volumes stay those from before the first.
    if (loopSeOn == 1 && loopSeLowered == 0) {
        savedLoopSeVolume = loopSeVolume;
        // Example: loop volume -1500 is saved and lowered to -2500; StopVoice puts -1500 back.
        SetLoopSeVolume(loopSeVolume - 1000);
        loopSeLowered = 1;
    }
    if (bgVoiceOn == 1 && bgVoiceLowered == 0) {
        savedBgVoiceVolume = bgVoiceVolume;
        SetBgVoiceVolume(-9000);
        bgVoiceLowered = 1;
    }
}

void Sound::StopSe() { StopChannel(kChannelSe); }
void Sound::StopSe2() { StopChannel(kChannelSe2); }
void Sound::StopLoopSe() { StopChannel(kChannelLoopSe); }
void Sound::StopBgVoice() { StopChannel(kChannelBgVoice); }

// The music is not touched here: the end of a voice and the executive's
// stop-voice command give it back.
void Sound::StopVoice()
{
    StopChannel(kChannelVoice);
    voicePlaying = 0;
    if (loopSeLowered == 1) {
        SetLoopSeVolume(savedLoopSeVolume);
        loopSeLowered = 0;
    }
    if (bgVoiceLowered == 1) {
        SetBgVoiceVolume(savedBgVoiceVolume);
        bgVoiceLowered = 0;
    }
    voiceBlocksScript = 0;
    voiceStarted = 0;
}

int Sound::IsVoicePlaying()
{
    plat::sound::Buffer* b = channelBuffers[kChannelVoice].get();
    if (!b) return 0;
    uint32_t cursor = 0;
    b->GetCurrentPosition(cursor);
    // The voice counts as playing while the play cursor is below the buffer's length.
    return cursor < b->Bytes() ? 1 : 0;
}

// The looping channels are played once and started again by polling as soon
// as they have stopped; a buffer in any other state (lost) is left alone.
void Sound::RestartIfEnded(int32_t channel)
{
    plat::sound::Buffer* b = channelBuffers[channel].get();
    if (!b) return;
    uint32_t status = 0;
    b->GetStatus(status);
    // Status 0 counts as ended; a playing buffer counts as ended once its cursor has reached its
    // length.
    bool ended = status == 0;
    if (status == plat::sound::kStatusPlaying) {
        uint32_t cursor = 0;
        b->GetCurrentPosition(cursor);
        ended = cursor >= b->Bytes();
    }
    if (!ended) return;
    b->SetCurrentPosition(0);
    b->Play(false);
}

void Sound::RestartLoopSeIfEnded() { RestartIfEnded(kChannelLoopSe); }
void Sound::RestartBgVoiceIfEnded() { RestartIfEnded(kChannelBgVoice); }

void Sound::SetLoopingVolume(int32_t channel, int32_t volume)
{
    plat::sound::Buffer* b = channelBuffers[channel].get();
    if (!b) return;
    b->SetVolume(volume);
    b->Play(false);
}

void Sound::SetLoopSeVolume(int32_t volume)
{
    loopSeVolume = volume;
    SetLoopingVolume(kChannelLoopSe, volume);
}

void Sound::SetBgVoiceVolume(int32_t volume)
{
    bgVoiceVolume = volume;
    SetLoopingVolume(kChannelBgVoice, volume);
}

void Sound::SetBgmVolume(int32_t volume)
{
    bgmVolume = volume;
    SetStreamVolume(volume);
    if (bgm) bgm->SetVolume(volume);
}

void Sound::UpdateDuckedBgmVolume()
{
    // The ducked volume keeps 90% of the distance above -10000: music -1000 gives 9000 * 0.9 -
    // 10000 = -1900.
    duckedBgmVolume = static_cast<int32_t>((bgmVolume + 10000) * 0.9 - 10000);
}

void Sound::ReleaseChannels()
{
    // Every channel buffer is destroyed, in this fixed order, before the device.
    static constexpr int32_t kOrder[] = {kChannelSe, kChannelVoice, kChannelSe2, kChannelLoopSe, kChannelBgVoice};
    for (int32_t c : kOrder) channelBuffers[c].reset();
    device.reset();
}

int Sound::Update()
{
    RestartBgmAtEnd();
    UpdateStreamSwitch();
    // When no voice buffer exists, the voice flag stays set and 1 is returned.
    if (voicePlaying != 1) return 0;
    plat::sound::Buffer* voice = channelBuffers[kChannelVoice].get();
    if (!voice) return 1;
    uint32_t status = 0;
    voice->GetStatus(status);
    if (status == 0) {
        EndVoice();
    } else if (status == plat::sound::kStatusPlaying && !IsVoicePlaying()) {
        voicePlaying = 0;
        EndVoice();
    }
    plat::sys::Sleep(1);
    return 0;
}

void Sound::EndVoice()
{
    StopVoice();
    // Volumes are restored only when ducking is on. The streams fade back, and a music file past
    // its silent start that is not fading is set at once.
    if (duckSwitch != 1) return;
    FadeStreamsTo(bgmVolume);
    if (bgm && bgmVolumeApplied == 1 && bgmFading == 0) bgm->SetVolume(bgmVolume);
}

void Sound::Store()
{
    // Restore reads these in the same order: six integers, then run and keep for each stream, then
    // the current stream.
    ClearRecord();
    PutInt(bgmPlaying);
    PutInt(bgmNumber);
    PutInt(loopSeNumber);
    PutInt(loopSeOn);
    PutInt(bgVoiceNumber);
    PutInt(bgVoiceOn);
    // A pending switch is written as done: the track playing to its end off,
    // the one to follow on and current.
    for (size_t k = 0; k < streams.size(); ++k) {
        StreamChannel& ch = *streams[k];
        int32_t run, keep, endState;
        {
            std::lock_guard<std::mutex> guard(ch.lock);
            run = ch.run;
            keep = ch.keep;
            endState = ch.endState;
        }
        if (currentHeld && static_cast<int32_t>(k) == currentStream) run = keep = 1;
        if (switchPending == 1) {
            if (endState != StreamChannel::kEndNormal) {
                run = keep = 0;
            } else if (static_cast<int32_t>(k) == nextStream) {
                run = keep = 1;
            }
        }
        PutInt(run);
        PutInt(keep);
    }
    // With a switch pending, the track to follow is saved as current.
    PutInt(switchPending == 1 ? nextStream : currentStream);
}

void Sound::Restore()
{
    ReadInt(bgmPlaying);
    // The saved number goes into a local; with music off it is only stored, otherwise the track is
    // restarted from it or stopped.
    int32_t number = bgmNumber;
    ReadInt(number);
    ReadInt(loopSeNumber);
    ReadInt(loopSeOn);
    ReadInt(bgVoiceNumber);
    ReadInt(bgVoiceOn);
    SetBgmVolume(bgmVolume);
    if (musicSwitch != 1) {
        bgmNumber = number;
    } else if (bgmPlaying == 1 && number != -1) {
        StopBgm();
        StartBgm(number);
    } else {
        StopBgm();
    }
    int32_t running = -1;
    for (size_t k = 0; k < streams.size(); ++k) {
        StreamChannel& ch = *streams[k];
        int32_t run, keep;
        {
            std::lock_guard<std::mutex> guard(ch.lock);
            run = ch.run;
            keep = ch.keep;
        }
        ReadInt(run);
        ReadInt(keep);
        // The first stream saved as both running and kept becomes the running track.
        if (running == -1 && run == 1 && keep == 1) running = static_cast<int32_t>(k);
        // Flags of a stream without a buffer would make it look alive to the
        // fades; the executive reopens the current stream itself.
        std::lock_guard<std::mutex> guard(ch.lock);
        ch.run = ch.buffer ? run : 0;
        ch.keep = ch.buffer ? keep : 0;
    }
    ReadInt(currentStream);
    // With the music on the executive starts the running track and makes it
    // current; with the music off it is held as current in its place.
    currentHeld = musicSwitch != 1 && running != -1;
    if (currentHeld) currentStream = running;
}
