#pragma once
// Notes for whoever runs the program: failures that the player is not shown
// (a quick save or the global save that could not be written) go to the
// standard error stream. A test may catch them instead.

#include <functional>
#include <string>

namespace plat::sys {

void LogWarning(const std::string& text);

// Receives every warning instead of the error stream while installed; an
// empty function puts the stream back.
void SetLogSink(std::function<void(const std::string&)> sink);

} // namespace plat::sys
