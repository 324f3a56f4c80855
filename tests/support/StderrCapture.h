#pragma once
// What the process writes to its standard error stream (fd 2) while the
// capture lasts: libraries write there without asking the program.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "support/TempDir.h"

namespace support {

class StderrCapture {
public:
    StderrCapture()
    {
        std::fflush(stderr);
        saved_ = ::dup(2);
        const int file = ::open(dir_.File("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (file >= 0) {
            ::dup2(file, 2);
            ::close(file);
        }
    }
    ~StderrCapture() { Stop(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Ends the capture (once) and returns what was written.
    std::string Text()
    {
        Stop();
        std::ifstream in(dir_.File("stderr"));
        std::stringstream written;
        written << in.rdbuf();
        return written.str();
    }

private:
    void Stop()
    {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }

    TempDir dir_;
    int saved_ = -1;
};

} // namespace support
