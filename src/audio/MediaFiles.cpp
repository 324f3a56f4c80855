/*
 * Turns the archive's name lists into paths below a folder and opens one path as a player. When
 * the exact path is missing, it searches without regard to case for the path's last part.
 */
#include "audio/MediaFiles.h"

#include "platform/sys/Files.h"

std::vector<std::string> MediaFilePaths(const std::vector<std::string>& names, const std::string& folder)
{
    std::vector<std::string> paths;
    paths.reserve(names.size());
    for (const std::string& name : names) paths.push_back(name.empty() ? std::string() : plat::sys::JoinPath(folder, name));
    return paths;
}

std::unique_ptr<plat::media::Movie> OpenMediaPath(const std::string& path, const plat::media::MovieOptions& options,
                                                  plat::media::OpenFailure* failure)
{
    // The failure is preset to unplayable, so each early null return (empty path, no file found)
    // reports that reason.
    if (failure) *failure = plat::media::OpenFailure::kUnplayable;
    if (path.empty()) return nullptr;
    std::string found = path;
    if (!plat::sys::FileExists(path)) {
        const size_t slash = path.rfind('/');
        // A path without a slash is searched for in the current folder.
        found = slash == std::string::npos ? plat::sys::FindFileNoCase(".", path)
                                           : plat::sys::FindFileNoCase(path.substr(0, slash), path.substr(slash + 1));
        if (found.empty()) return nullptr;
    }
    return plat::media::OpenMediaFile(found, options, failure);
}
