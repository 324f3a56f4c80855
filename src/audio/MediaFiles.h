#pragma once
// Music and media files on disk, named by the archive's name lists, opened
// through the media layer. The archive has made each name a relative path
// (a refused name is empty); a name is looked up exactly first, then without
// regard to the case of its last part, as the game's own system would find
// it.

#include <memory>
#include <string>
#include <vector>

#include "platform/media/Media.h"

// The paths of the names below the folder, in list order; an empty name
// stays empty, so that file numbers still match.
std::vector<std::string> MediaFilePaths(const std::vector<std::string>& names, const std::string& folder);
// Null when the file is missing or holds nothing that can be played, or
// when the libraries cannot start a player; why, into *failure when given.
std::unique_ptr<plat::media::Movie> OpenMediaPath(const std::string& path, const plat::media::MovieOptions& options,
                                                  plat::media::OpenFailure* failure = nullptr);
