#pragma once
// The drawing program's confinement. Before it reads a byte of a picture
// the program gives up, through the kernel's Landlock, every file system
// right but reading beneath the folders its libraries, the toolkit's
// plugins and fontconfig's configuration, fonts and caches lie in; it may
// write, make, remove or run nothing anywhere, and where the kernel knows
// them it may open no network port and signal or reach no process outside
// itself. The player opens nothing: this holds what the libraries under it
// might be made to open.

#include <string>
#include <vector>

namespace image::metafile {

struct Confinement {
    enum Outcome {
        kConfined,    // the rules hold from now on
        kNotOffered,  // the kernel has no Landlock: the program draws without it
        kFailed,      // the kernel offers it and it could not be set up
    };
    Outcome outcome = kFailed;
    int abi = 0;          // the kernel's Landlock version, 0 where it has none
    std::string failure;  // for kFailed, the step that failed and why
};

// The kernel's Landlock version; 0 where it offers none, -1 where it could
// not be asked (errno says why).
int LandlockVersion();

// The folders (and files) the program may read, fontconfig's configuration
// loaded on the way and made the one the toolkit will use: those the
// libraries loaded, the toolkit's plugins and fontconfig's configuration,
// fonts and caches lie in, as ReadablePathsOf takes them.
std::vector<std::string> ReadablePaths();
// Of the paths found, those that may be granted, each once by its real path
// (a rule holds what the path leads to, link or not): a path that is not
// absolute or leads nowhere is left out, and so is one that leads to "/" or
// to what lies just under it (/usr, /home, /etc), whatever a library's or
// fontconfig's path says, for reading there would reach nearly everything.
std::vector<std::string> ReadablePathsOf(const std::vector<std::string>& found);

// Confines this process's calling thread and whatever it starts after; the
// other threads, if any, stay free, so it is called while there are none.
Confinement ConfineToReading();

} // namespace image::metafile
