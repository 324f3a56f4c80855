#pragma once
// Movies and media files. A movie plays from bytes held in memory (a movie
// entry of the archive), a media file from disk; both decode on threads of
// their own, one for the pictures and one for the sound. The picture is
// converted into texture-ready frames (blue, green, red, alpha 255; rows
// from the top) that the UI thread takes and uploads; the sound streams into
// the mixer of a sound device. Time runs by the installed clock of
// platform/sys, so a test clock drives playback.
//
// Threads: every operation of a Movie is for the UI thread. The decoder
// threads only decode, convert and write sound; they hand frames over under
// a lock and call the notifier when an event is queued. Destroying a movie
// stops its threads and waits for them (a wait of at most one decoding
// step).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plat::sound {
class Device;
}

namespace plat::media {

// Event codes, numbered like the engine's graph events.
inline constexpr int32_t kEventComplete = 1;    // a movie that plays once reached its end
inline constexpr int32_t kEventErrorAbort = 3;  // nothing could be decoded: the movie ended

struct Event {
    int32_t movieId = 0;
    int32_t code = 0;
};

// A frame for a texture: rows top first, 4 bytes a pixel (blue, green, red,
// alpha 255). The memory stays valid until the next NewFrame on its movie.
struct FrameView {
    const uint8_t* bgra = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
    uint64_t serial = 0;  // counts the frames shown, from 1
    // Every alpha byte is 255 already (the decoder's frames): the rows can
    // go to a texture as they stand, without a pass that sets it.
    bool opaque = false;
};

struct MovieOptions {
    int32_t id = 0;     // carried by the movie's events
    bool loop = true;   // start again at the end (without an event)
    bool video = true;  // false: the picture is not decoded (music)
    // Where the sound plays, and how loud (hundredths of a decibel, 0 to
    // -10000); null: silent.
    sound::Device* sound = nullptr;
    int32_t volume = 0;
    // Called on a decoder thread, no lock of the movie held, each time an
    // event is queued: it must be thread-safe (a window's PostMessage).
    std::function<void(int32_t movieId)> notify{};
};

class Movie {
public:
    virtual ~Movie() = default;
    Movie(const Movie&) = delete;
    Movie& operator=(const Movie&) = delete;

    int32_t Id() const { return id_; }
    // The size of the pictures: that of the first one decoded, whatever the
    // movie's header claims; 0 x 0 until then, and without a picture.
    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
    virtual bool HasAudio() const = 0;

    // A movie opens paused at its beginning; its first frame comes as soon as
    // it is decoded.
    virtual void Run() = 0;
    virtual void Pause() = 0;
    // Pauses and goes back to the beginning.
    virtual void Stop() = 0;
    // Back to the beginning, running or paused as it was; a movie that had
    // ended plays again.
    virtual void Rewind() = 0;
    virtual bool Running() const = 0;
    virtual void SetLooping(bool loop) = 0;
    virtual bool Looping() const = 0;
    // Hundredths of a decibel, 0 to -10000; other values are refused.
    virtual void SetVolume(int32_t volume) = 0;
    virtual int32_t Volume() const = 0;
    // Milliseconds played since the beginning (counting loops).
    virtual int64_t PositionMs() const = 0;
    // A movie that plays once has shown its last frame and played its sound;
    // the last frame stays. Asking looks at the clock: the end is seen the
    // moment its time has come, whenever a decoder thread next wakes.
    virtual bool Ended() = 0;
    // How far the sound's decoder thread is ahead: the timeline time up to
    // which the sound is decoded and written for the mixer; INT64_MAX once
    // all of it is, or when there is none.
    virtual int64_t SoundReadyUntilMs() const = 0;

    // Takes the oldest pending event; false when there is none.
    virtual bool TakeEvent(Event& out) = 0;
    // The newest frame when it differs from the one whose serial the caller
    // saw last (0: none yet); lastSerial is updated. Each user of a movie
    // keeps its own serial, so all of them get every frame they ask for.
    virtual bool NewFrame(uint64_t& lastSerial, FrameView& out) = 0;

protected:
    explicit Movie(int32_t id) : id_(id) {}

private:
    int32_t id_;
};

// What a movie is opened from: bytes in memory, or else a file.
struct MediaSource {
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    std::string path;
};

// Why an open gave no movie: the source holds nothing that can be played,
// or the libraries could not even start a player (out of memory).
enum class OpenFailure { kNone, kUnplayable, kLibrary };

// Null when nothing can be played; the failure says why.
using MovieFactory =
    std::function<std::unique_ptr<Movie>(const MediaSource&, const MovieOptions&, OpenFailure& failure)>;
// Tests install a factory of their own; an empty one puts the libraries back.
void InstallMovieFactory(MovieFactory factory);
// Null when nothing can be played; why, into *failure when given.
std::unique_ptr<Movie> OpenMovie(std::shared_ptr<const std::vector<uint8_t>> bytes, const MovieOptions& options,
                                 OpenFailure* failure = nullptr);
std::unique_ptr<Movie> OpenMediaFile(const std::string& path, const MovieOptions& options,
                                     OpenFailure* failure = nullptr);
// The libraries' player, whatever factory is installed.
std::unique_ptr<Movie> OpenDecodedMovie(const MediaSource& source, const MovieOptions& options,
                                        OpenFailure* failure = nullptr);
// What decodes the movies, for messages.
const char* MediaLibraryName();

} // namespace plat::media
