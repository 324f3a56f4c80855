// Music tracks played from files on disk, through the media layer: start,
// the silent start, the repeat at the end, the fade-out and the release.

#include <algorithm>

#include "audio/MediaFiles.h"
#include "audio/Sound.h"

namespace {

// What OpenBgmFile answers for a file that cannot be played.
constexpr int32_t kNotPlayable = static_cast<int32_t>(0x80004005u);
constexpr int32_t kFadeStepMs = 25;
constexpr int32_t kFadeStepVolume = 100;
constexpr int32_t kFadeSteps = 50;

} // namespace

int32_t Sound::OpenBgmFile(int32_t number)
{
    bgmNumber = number;
    if (number < 0 || static_cast<size_t>(number) >= bgmPaths.size()) return -1;
    plat::media::MovieOptions options;
    options.loop = false;  // RestartBgmAtEnd repeats it
    options.video = false;
    options.sound = device.get();
    options.volume = plat::sound::kVolumeMin;
    plat::media::OpenFailure failure = plat::media::OpenFailure::kNone;
    bgm = OpenMediaPath(bgmPaths[static_cast<size_t>(number)], options, &failure);
    if (!bgm && failure == plat::media::OpenFailure::kLibrary) {
        // No music file will play in this run: no other is tried.
        directShowFailed = 1;
        if (onMediaLibraryFailure) onMediaLibraryFailure();
    }
    return bgm ? 0 : kNotPlayable;
}

void Sound::StartBgm(int32_t number)
{
    if (directShowFailed || number < 0 || musicSwitch != 1) return;
    if (bgmPlaying == 1) StopBgm();
    ReleaseDirectShow();
    if (OpenBgmFile(number) == 0) {
        RunBgm();
        bgmVolumeApplied = 0;
    } else {
        // Nothing plays, so nothing may be kept (or saved) as playing.
        bgmPlaying = 0;
    }
}

void Sound::RunBgm()
{
    if (!bgm) return;
    // The track starts silent; CheckBgmEnd gives it its volume once it plays.
    bgm->SetVolume(plat::sound::kVolumeMin);
    bgm->Run();
    bgmPlaying = 1;
}

void Sound::StopBgm()
{
    if (!bgm) return;
    bgm->Stop();
    bgmFadeSteps = 0;
}

void Sound::RewindBgm()
{
    if (bgm) bgm->Rewind();
}

int Sound::CheckBgmEnd()
{
    if (!bgm || bgmPlaying == 0 || musicSwitch == 0) return 0;
    if (bgmFading == 0 && bgm->PositionMs() > 0 && bgmVolumeApplied == 0) {
        bgm->SetVolume(duckSwitch == 1 && voicePlaying == 1 ? duckedBgmVolume : bgmVolume);
        bgmVolumeApplied = 1;
    }
    return bgm->Ended() ? 1 : 0;
}

void Sound::RestartBgmAtEnd()
{
    if (CheckBgmEnd() != 1 || musicSwitch != 1) return;
    RewindBgm();
    RunBgm();
    bgmVolumeApplied = 0;
}

void Sound::FadeOutBgmStep(int32_t milliseconds)
{
    if (bgmPlaying == 0) {
        bgmFading = 0;
        return;
    }
    bgmFadeMs += milliseconds;
    bgmFading = 1;
    if (bgmFadeMs < kFadeStepMs) return;
    bgmFadeMs = 0;
    if (bgm) bgmFadeVolume = bgm->Volume();
    ++bgmFadeSteps;
    if (bgmFadeVolume >= plat::sound::kVolumeMin + 1 && bgmFadeSteps < kFadeSteps) {
        bgmFadeVolume -= kFadeStepVolume;
        // The last step may pass below silence: it is silence, so that the
        // next step finds it and stops.
        if (bgm) bgm->SetVolume(std::max(bgmFadeVolume, plat::sound::kVolumeMin));
    } else {
        bgmFading = 0;
        StopBgm();
    }
}

void Sound::ReleaseDirectShow() { bgm.reset(); }
