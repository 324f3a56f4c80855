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

std::unique_ptr<Movie> Open(const MediaSource& source, const MovieOptions& options)
{
    MovieFactory factory;
    {
        std::lock_guard<std::mutex> guard(FactoryMutex());
        factory = Factory();
    }
    return factory ? factory(source, options) : OpenDecodedMovie(source, options);
}

} // namespace

void InstallMovieFactory(MovieFactory factory)
{
    std::lock_guard<std::mutex> guard(FactoryMutex());
    Factory() = std::move(factory);
}

std::unique_ptr<Movie> OpenMovie(std::shared_ptr<const std::vector<uint8_t>> bytes, const MovieOptions& options)
{
    if (!bytes || bytes->empty()) return nullptr;
    return Open(MediaSource{std::move(bytes), {}}, options);
}

std::unique_ptr<Movie> OpenMediaFile(const std::string& path, const MovieOptions& options)
{
    if (path.empty()) return nullptr;
    return Open(MediaSource{nullptr, path}, options);
}

const char* MediaLibraryName() { return "FFmpeg"; }

} // namespace plat::media
