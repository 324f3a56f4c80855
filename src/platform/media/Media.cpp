/*
 * Sends every movie and media-file open through one place: the factory installed by tests when it
 * is not empty, else the libraries' player. Null bytes, empty bytes and empty paths are refused
 * before either is tried. A null movie always reports a failure other than kNone.
 */
#include "platform/media/Media.h"

#include <mutex>
#include <utility>

namespace plat::media {
namespace {

std::mutex& FactoryMutex()
{
    static std::mutex m;
    return m;
}

MovieFactory& Factory()
{
    static MovieFactory factory;
    return factory;
}

std::unique_ptr<Movie> Open(const MediaSource& source, const MovieOptions& options, OpenFailure* failure)
{
    MovieFactory factory;
    {
        std::lock_guard<std::mutex> guard(FactoryMutex());
        // Copies the factory so it runs without the lock held; a factory installed meanwhile
        // applies from the next open.
        factory = Factory();
    }
    OpenFailure why = OpenFailure::kNone;
    std::unique_ptr<Movie> movie = factory ? factory(source, options, why) : OpenDecodedMovie(source, options, &why);
    // A factory or player that gives null without saying why counts as unplayable.
    if (!movie && why == OpenFailure::kNone) why = OpenFailure::kUnplayable;
    if (failure) *failure = movie ? OpenFailure::kNone : why;
    return movie;
}

// Nothing to open: nothing that can be played.
std::unique_ptr<Movie> Refuse(OpenFailure* failure)
{
    if (failure) *failure = OpenFailure::kUnplayable;
    return nullptr;
}

} // namespace

void InstallMovieFactory(MovieFactory factory)
{
    std::lock_guard<std::mutex> guard(FactoryMutex());
    // An empty factory makes Open fall back to OpenDecodedMovie.
    Factory() = std::move(factory);
}

std::unique_ptr<Movie> OpenMovie(std::shared_ptr<const std::vector<uint8_t>> bytes, const MovieOptions& options,
                                 OpenFailure* failure)
{
    if (!bytes || bytes->empty()) return Refuse(failure);
    return Open(MediaSource{std::move(bytes), {}}, options, failure);
}

std::unique_ptr<Movie> OpenMediaFile(const std::string& path, const MovieOptions& options, OpenFailure* failure)
{
    if (path.empty()) return Refuse(failure);
    return Open(MediaSource{nullptr, path}, options, failure);
}

const char* MediaLibraryName() { return "FFmpeg"; }

} // namespace plat::media
