#pragma once
// The audio object: five static channels for whole sounds decoded into
// memory (effects, voices, interface sounds, the looping sound of a scene
// and the looping background voice), the streamed music tracks, the volumes
// with the lowering of music and loops while a voice plays, and the save
// record. Driven only from the executive's thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "audio/MediaPlayer.h"
#include "audio/StreamChannel.h"
#include "audio/WaveFormat.h"
#include "common/CData.h"
#include "common/GrowBuffer.h"
#include "platform/media/Media.h"
#include "platform/sound/SoundDevice.h"

namespace plat {
class Window;
}
class GameSettings;

// Which sound of the archive a file image holds: its table's letter and its
// number. A sound that cannot be played is named by it on the terminal; one
// without a name (table 0) is not.
struct SoundName {
    // The archive's voices and sound effects.
    static SoundName Voice(int32_t n) { return {'j', n}; }
    static SoundName Effect(int32_t n) { return {'k', n}; }

    char table = 0;
    int32_t number = -1;
};

class Sound : public CData {
public:
    // The static channels by number.
    enum Channel : int32_t {
        kChannelSe = 0,
        kChannelVoice = 1,
        kChannelSe2 = 2,
        kChannelLoopSe = 3,
        kChannelBgVoice = 4,
        kChannelCount = 5,
    };
    // Our own key for scrambled music; a game names its own in the settings
    // file under kScrambleKeySetting.
    static constexpr const char* kDefaultScrambleKey =
        "6f1d3b9e-24c8-4a07-b5e2-91c0d7a3f468 "
        "Lanterns on the quay were lit one by one as the tide came in.";
    static constexpr const char* kScrambleKeySetting = "music_key";
    // Scrambled sound files begin with this instead of "OggS".
    static constexpr char kScrambledMagic[5] = "Quen";
    // Bytes after the magic that are scrambled: offsets 4 to 3614.
    static constexpr int32_t kScrambledEnd = 3615;
    // The music file's loop numbers come before its Ogg stream.
    static constexpr int32_t kMusicHeaderBytes = 12;
    // Music is not lowered while a voice plays unless the player asks.
    static constexpr int32_t kDuckSwitchDefault = 0;

    // Loads music file `number` into the image; non-zero on success.
    using MusicLoader = std::function<int(int32_t number, GrowBuffer& image)>;

    Sound();
    ~Sound() override;
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    void Store() override;
    void Restore() override;

    // The device; absent when no output could be opened (the game goes on
    // silent). 0 on success.
    int32_t CreateDirectSound(plat::Window* owner);
    bool HasDevice() const { return device != nullptr; }
    void SetBgmFileList(const std::vector<std::string>& names, const std::string& folder);
    // Makes `count` music streams, numbered from 0, in place of those there
    // were.
    void SetStreams(int32_t count);
    // The game's scramble key from its settings file, else ours.
    void ApplySettings(const GameSettings& settings);

    // Static channels. A WAVE file that cannot be converted plays nothing,
    // and the terminal is told so once for each sound named.
    int LoadChannel(int32_t channel, SoundName name = {});
    void PlaySe();
    void PlaySe2();
    void PlayLoopSe();
    void PlayBgVoice();
    void PlayVoice();
    void StopSe();
    void StopSe2();
    void StopLoopSe();
    void StopBgVoice();
    void StopVoice();
    int IsVoicePlaying();
    void RestartLoopSeIfEnded();
    void RestartBgVoiceIfEnded();
    void SetLoopSeVolume(int32_t volume);
    void SetBgVoiceVolume(int32_t volume);
    void SetBgmVolume(int32_t volume);
    void UpdateDuckedBgmVolume();
    void ReleaseChannels();
    // The per-frame service: a pending stream switch, the end of a voice.
    // 1 when a voice counts as playing but there is no voice sound.
    int Update();

    // Decoding of the file image into the PCM buffer.
    int DecodeOgg(WaveFormat& output);
    // False, the header as it was, when the image is no WAVE file.
    bool ParseWavHeader(WaveFormat& header);
    // Offset of the WAVE data in the file image and its length; -1 when the
    // image has no data chunk.
    int32_t FindWavData(const WaveFormat& header, uint32_t& length);
    // PCM of 8 or 16 bits as it is; the compressed formats of the platform's
    // conversion as 16-bit PCM at their own rate and channel count.
    int DecodeWav(WaveFormat& output, WaveFormat& header);
    // Descrambles an Ogg stream that begins with the scrambled magic and
    // gives it its "OggS" magic back.
    void Descramble(uint8_t* ogg, int32_t length) const;
    // XORs the scrambled bytes (offsets 4 to 3614, within the length) with
    // the key; its own inverse.
    static void ApplyScrambleKey(uint8_t* ogg, int32_t length, std::string_view key);

    // Music streams.
    int OpenStream(int32_t channel);
    int OpenOggStream(int32_t channel, WaveFormat& format);
    void SetStreamVolume(int32_t volume);
    void FadeStreamsTo(int32_t volume);
    void FadeStreams();
    void SwitchStream(int32_t stopOnly);
    void StopStream();
    void ResumeBgm(const MusicLoader& load);
    // A loaded game's track: stream k loaded, opened and played looping at
    // the music volume, and made current. False when it cannot be played.
    bool RestartStream(int32_t k, const MusicLoader& load);
    void StopAll();
    // What the music commands do with the streams: play a track once (and
    // hand over to a queued one), play a track looped with a fade-in of
    // fadeMs (0 taken as 1, negative: no fade), stop the current track with
    // a fade-out of fadeMs. `silenced` is the skip mode that silences music,
    // `skipping` the executive's skipping.
    void PlayStreamOnce(int32_t number, const MusicLoader& load);
    void PlayStreamLooped(int32_t number, int32_t fadeMs, bool silenced, bool skipping, const MusicLoader& load);
    void StopStreamFaded(int32_t fadeMs, bool silenced, bool skipping);
    // The skip to the next choice puts the music aside: the current track
    // stops at once and stays the current one; at the choice it starts
    // again from its beginning, looped, when music may play.
    void PauseCurrentStream();
    void RestartCurrentStream(const MusicLoader& load);

    // Music files played from disk through the media layer. A started track
    // is silent until it has really begun, then plays at the music volume;
    // at its end RestartBgmAtEnd (every frame) plays it again.
    // OpenBgmFile: 0 when the file opens, -1 for a number beyond the list,
    // another negative value when it cannot be played.
    int32_t OpenBgmFile(int32_t number);
    void StartBgm(int32_t number);
    void RunBgm();
    void StopBgm();
    void RewindBgm();
    // 1 when the track has played to its end.
    int CheckBgmEnd();
    void RestartBgmAtEnd();
    // One step of the fade-out: 1 dB every 25 ms, then the track stops.
    void FadeOutBgmStep(int32_t milliseconds);
    void ReleaseDirectShow();
    // Called when the media library cannot start a player for a music file;
    // directShowFailed is set then, and music files stay silent for the rest
    // of the run.
    std::function<void()> onMediaLibraryFailure;

    // Fields.
    std::vector<std::string> bgmPaths;
    std::unique_ptr<plat::media::Movie> bgm;
    int32_t bgmPlaying = 0;
    int32_t bgmNumber = -1;
    int32_t musicSwitch = 1;
    int32_t currentStream = -1;
    int32_t bgmFadeVolume = -10000;
    int32_t bgmFadeMs = 0;
    int32_t bgmFading = 0;
    int32_t bgmFadeSteps = 0;
    int32_t voiceStartMark = 0;
    std::unique_ptr<plat::sound::Device> device;
    std::unique_ptr<plat::sound::Buffer> channelBuffers[kChannelCount];
    int32_t voicePlaying = 0;
    int32_t lastVoiceNumber = -1;
    int32_t lastVoiceSpeaker = -1;
    int32_t voiceSkipAtPageTurn = 0;
    int32_t voiceSwitch = 1;
    int32_t sePlaying = 0;
    int32_t lastSeNumber = -1;
    int32_t seSwitch = 1;
    int32_t voiceDeferred = 0;
    int32_t loopSeSwitch = 1;
    int32_t bgVoiceSwitch = 1;
    // The raw sound file for the next LoadChannel (capacity = length, size =
    // read position), and the decoded samples with their length and format.
    GrowBuffer fileImage{1024};
    GrowBuffer pcm{1024};
    uint32_t pcmLength = 0;
    WaveFormat pcmFormat;
    int32_t executiveConstant = 1000;
    int32_t directShowFailed = 0;
    int32_t bgmVolume = -1000;
    int32_t voiceVolume = -1000;
    int32_t seVolume = -1000;
    int32_t loopSeVolume = -1000;
    int32_t savedLoopSeVolume = -1000;
    int32_t bgVoiceVolume = -1000;
    int32_t savedBgVoiceVolume = -1000;
    int32_t voiceStarted = 0;
    int32_t duckSwitch = kDuckSwitchDefault;
    int32_t duckedBgmVolume = 0;
    int32_t bgmVolumeApplied = 0;
    // Set by the executive while a voice holds the script; cleared when the
    // voice stops.
    int32_t voiceBlocksScript = 0;
    std::string scrambleKey;
    int32_t keyLength = 0;
    int32_t loopSeNumber = -1;
    int32_t loopSeOn = 0;
    int32_t loopSeLowered = 0;
    int32_t bgVoiceNumber = -1;
    int32_t bgVoiceOn = 0;
    int32_t bgVoiceLowered = 0;
    std::vector<std::unique_ptr<StreamChannel>> streams;
    uint32_t streamBufferBytes = 0;
    int32_t fadeTimerStep = 0;
    int32_t deferredVoicePending = 0;
    int32_t switchPending = 0;
    int32_t nextStream = -1;
    // While the music is switched off, the current track still counts as
    // running when it would play with the music on: nothing is heard, but a
    // save records it as running, so that what a save holds does not depend
    // on the music switch. A stream's own run and keep flags stay those of
    // its buffer, which the fades go by.
    bool currentHeld = false;

private:
    // What the terminal is to be told of the last WAVE image: why it was
    // refused, or what of it was left out; nothing when it was whole.
    struct WaveNote {
        bool noted = false;
        bool refused = false;
        // The header was read and the tag is the file's own.
        bool tagKnown = false;
        uint16_t formatTag = 0;
        std::string why;
    };

    int ConvertWav(WaveFormat& output, const WaveFormat& header);
    int RefuseWave(uint16_t formatTag, const char* why);
    // A file whose header is not where a WAVE file has it: no tag to name.
    int RefuseHeader(const char* why);
    void TellWaveNote(SoundName name);
    void PlayChannel(int32_t channel, int32_t volume);
    void StopChannel(int32_t channel);
    void RestartIfEnded(int32_t channel);
    void SetLoopingVolume(int32_t channel, int32_t volume);
    int CreateChannelBuffer(int32_t channel);
    void EndVoice();
    void UpdateStreamSwitch();
    StreamChannel* Stream(int32_t k) const;
    // Loads, opens and starts a track; false when it cannot be played.
    bool LoadOpenAndStart(int32_t number, double startVolume, const MusicLoader& load);

    WaveNote waveNote_;
    // The sounds the terminal was told of.
    std::set<std::pair<char, int32_t>> toldSounds_;
};
