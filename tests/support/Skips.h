#pragma once
// A test skips only where this machine lacks what it needs. ./test.sh,
// which provides all of it, sets OSTREVANE_NO_SKIPS=1: there such a skip
// fails the test instead, so that a start that breaks cannot pass as a
// machine without a display.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace support {

inline bool SkipsAreFailures()
{
    const char* v = std::getenv("OSTREVANE_NO_SKIPS");
    return v && *v && std::strcmp(v, "0") != 0;
}

// Skips the running test for lacking `what` ("OpenGL 3.3 without a
// display"), or fails it where skips are failures. The caller then leaves
// the test (a fixture's SetUp that calls it ends the test by itself).
inline void SkipWithout(const std::string& what)
{
    if (SkipsAreFailures()) FAIL() << "no " << what << " here, which ./test.sh provides: a skip is a failure there";
    GTEST_SKIP() << "no " << what << " here";
}

} // namespace support
