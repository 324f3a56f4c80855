/*
 * Connects movies to the sound device and to the main window. Each opened movie gets the
 * executive's sound device, the music volume and a notifier that posts the graph-notify message,
 * carrying the movie's id, to whichever window is attached at that moment. The window pointer sits
 * in a shared, mutex-guarded Poster, so a notifier running on another thread sees either a live
 * window or null.
 */
#include "executive/LayerMovieHost.h"

#include "common/GraphEvents.h"
#include "executive/MainExecutive.h"
#include "platform/sys/Cp932.h"
#include "platform/window/Window.h"

void LayerMovieHost::AttachWindow(plat::Window* window)
{
    std::lock_guard<std::mutex> guard(poster_->mutex);
    poster_->window = window;
}

std::unique_ptr<plat::media::Movie> LayerMovieHost::OpenMovie(std::shared_ptr<const std::vector<uint8_t>> bytes,
                                                              int32_t movieId, bool loop,
                                                              plat::media::OpenFailure& failure)
{
    plat::media::MovieOptions options;
    options.id = movieId;
    options.loop = loop;
    options.sound = executive_.sound.device.get();
    options.volume = executive_.sound.bgmVolume;
    // The lambda holds its own copy of the shared_ptr, which keeps the Poster alive past the host;
    // posting under the lock means AttachWindow cannot swap the window out in the middle of a
    // post.
    options.notify = [poster = poster_](int32_t id) {
        std::lock_guard<std::mutex> guard(poster->mutex);
        if (poster->window) poster->window->PostMessage(kGraphNotifyMessage, 0, id);
    };
    return plat::media::OpenMovie(std::move(bytes), options, &failure);
}

void LayerMovieHost::ReportMovieFailure()
{
    plat::Window* window = nullptr;
    {
        // The window is copied under the lock and the box is shown after the lock is released, so
        // a posting thread is not held up while the box is open.
        std::lock_guard<std::mutex> guard(poster_->mutex);
        window = poster_->window;
    }
    // Named after what this system plays movies with.
    if (window)
        window->MessageBox(std::string(plat::media::MediaLibraryName()) + "の初期化に失敗しました",
                           Cp932ToUtf8(executive_.windowTitle), plat::MB_OK);
}
