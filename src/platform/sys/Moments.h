#pragma once
// Moments of a run (the start-up's steps, the first frame shown, a page
// that waits for a click, a screen opened or left), each written with the
// wall-clock time to the file that OSTREVANE_MOMENTS names, so that the
// measuring scripts know when to look at the running program from outside.
// Nothing is written while no file is named.

#include <string>

namespace plat::sys {

// An empty path stops the notes.
void WriteMomentsInto(const std::string& path);
// Appends "<nanoseconds since the epoch> <name>" as one line.
void NoteMoment(const char* name);

} // namespace plat::sys
