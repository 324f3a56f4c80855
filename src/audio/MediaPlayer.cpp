/*
 * Plays one media file at a time from the list SetFileList builds. OpenAndPlay drops any open file
 * and starts the new one. PollEnd, called each frame, restarts a loop-mode-2 file at its end or
 * closes it. Close also resets playing and loopMode.
 */
#include "audio/MediaPlayer.h"

#include "audio/MediaFiles.h"

MediaPlayer::~MediaPlayer() { Release(); }

void MediaPlayer::SetFileList(const std::vector<std::string>& names, const std::string& folder)
{
    files = MediaFilePaths(names, folder);
}

int MediaPlayer::OpenAndPlay(int32_t n, int32_t left, int32_t top, int32_t width, int32_t height)
{
    if (n < 0 || static_cast<size_t>(n) >= files.size() || disabled == 1) return 0;
    Release();
    plat::media::MovieOptions options;
    options.loop = false;  // loop mode 2 is played by PollEnd
    options.sound = output_;
    options.volume = volume;
    plat::media::OpenFailure failure = plat::media::OpenFailure::kNone;
    // Only kLibrary disables the player; a missing or unplayable file just returns 0, and a later
    // open may try again.
    movie_ = OpenMediaPath(files[static_cast<size_t>(n)], options, &failure);
    if (!movie_) {
        if (failure == plat::media::OpenFailure::kLibrary) {
            disabled = 1;
            if (onLibraryFailure) onLibraryFailure();
        }
        return 0;
    }
    placement_ = Placement{left, top, width, height};
    movie_->Run();
    playing = 1;
    return 1;
}

int MediaPlayer::PollEnd()
{
    if (playing == 0 || !movie_ || !movie_->Ended()) return 0;
    if (loopMode == 2) {
        movie_->Rewind();
        movie_->Run();
        return 0;
    }
    // Every other mode ends with the file: a mode that never ends would hold
    // the script for good.
    Close();
    return 1;
}

void MediaPlayer::Release()
{
    movie_.reset();
}

void MediaPlayer::ReleaseIfPlaying()
{
    if (playing == 1) Release();
}

void MediaPlayer::Close()
{
    Release();
    playing = 0;
    loopMode = 0;
}

void MediaPlayer::SetVolume(int32_t newVolume)
{
    volume = newVolume;
    // The volume is kept for the next open even when no file is open.
    if (movie_) movie_->SetVolume(newVolume);
}
