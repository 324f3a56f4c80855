#pragma once
// A program that was to start and did not fails its test with the start's
// own reason: the messages it showed on the way.

#include <gtest/gtest.h>

#include <string>

#include "platform/window/fake/FakeWindow.h"

namespace support {

// Fails the running test (fatally) with what the start showed on `window`.
inline void FailStart(const plat::FakeWindow* window)
{
    std::string why;
    if (window)
        for (const plat::FakeMessageBox& box : window->boxes) why += "\n  [" + box.caption + "] " + box.text;
    if (why.empty()) why = " (it showed no message)";
    FAIL() << "the game did not start:" << why;
}

} // namespace support
