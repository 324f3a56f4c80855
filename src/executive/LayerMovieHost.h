#pragma once
// The program's side of the layer movies: their sound goes to the sound
// device at the music volume, their events are posted to the main window
// (WM_APP + 1 with the movie's id, from whichever thread queued them), and a
// library that cannot start a player is reported in a box on the window,
// after which the game goes on without the movie.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "graphics/compose/CDraw.h"

class MainExecutive;
namespace plat {
class Window;
}

class LayerMovieHost final : public MovieHost {
public:
    explicit LayerMovieHost(MainExecutive& executive) : executive_(executive) {}
    ~LayerMovieHost() override { AttachWindow(nullptr); }
    LayerMovieHost(const LayerMovieHost&) = delete;
    LayerMovieHost& operator=(const LayerMovieHost&) = delete;

    // The window that hears of the movies; null: none. A window must be
    // detached before it is destroyed (a decoder thread may be posting).
    void AttachWindow(plat::Window* window);

    std::unique_ptr<plat::media::Movie> OpenMovie(std::shared_ptr<const std::vector<uint8_t>> bytes, int32_t movieId,
                                                  bool loop, plat::media::OpenFailure& failure) override;
    void ReportMovieFailure() override;

private:
    // Shared with every movie's notifier, which may outlive this host.
    struct Poster {
        std::mutex mutex;
        plat::Window* window = nullptr;
    };

    MainExecutive& executive_;
    std::shared_ptr<Poster> poster_ = std::make_shared<Poster>();
};
