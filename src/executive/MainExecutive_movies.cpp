// Movies: the file player's command and its wait, the frames of the layers'
// movies and of a played file, the movies' events, and their release.

#include "executive/MainExecutive.h"

void MainExecutive::OpPlayMovie()
{
    const int32_t file = ReadIntArg("");
    const int32_t loopMode = ReadIntArg("");
    if (file == -1 || modes.SkipToUnread()) return;
    // The picture is drawn into the game's own screen, which full screen
    // scales as a whole: it covers the game picture in every screen mode.
    const plat::Rect placement{0, 0, compositor.Screen().width, compositor.Screen().height};
    if (!filePlayer.OpenAndPlay(file, placement.left, placement.top, placement.Width(), placement.Height())) return;
    waits.filePlayerWaiting = 1;
    filePlayer.SetLoopMode(loopMode);
    if (plat::media::Movie* opened = filePlayer.OpenFile(); opened && opened->Width() > 0)
        compositor.ShowFilePicture(*opened, placement);
}

int MainExecutive::FilePlayerEnded() { return filePlayer.PollEnd(); }

void MainExecutive::CloseSkippableFile()
{
    if (!waits.filePlayerWaiting || (filePlayer.loopMode != 1 && filePlayer.loopMode != 2)) return;
    filePlayer.Close();
    waits.filePlayerWaiting = 0;
}

void MainExecutive::UpdateMovieFrames() { compositor.RenderMovieFrames(filePlayer.OpenFile()); }

void MainExecutive::HandleMovieEvents(int32_t movieId) { compositor.HandleMovieEvents(archive, movieId); }

void MainExecutive::ReleaseMovies()
{
    movieHost.AttachWindow(nullptr);
    for (const auto& [id, movie] : archive.movieCache)
        if (movie) movie->ReleaseInterfaces();
    compositor.HideFilePicture();
    filePlayer.Release();
}
