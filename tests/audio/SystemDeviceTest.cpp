#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>
#include <vector>

#include "platform/sound/SoundDevice.h"
#include "platform/sys/Log.h"
#include "support/StderrCapture.h"

// Probing for a sound output writes nothing to the terminal but the
// program's own line when none opens. (Where a sound card answers, the
// probe simply succeeds; on machines without one, ALSA's library would
// write its own lines.)
TEST(SystemSoundDevice, AFailedProbeLeavesOneLineOfItsOwn)
{
    const char* before = std::getenv("SDL_AUDIODRIVER");
    const std::string driver = before ? before : "";
    ::setenv("SDL_AUDIODRIVER", "alsa", 1);
    std::vector<std::string> log;
    plat::sys::SetLogSink([&](const std::string& line) { log.push_back(line); });

    support::StderrCapture capture;
    const bool opened = plat::sound::OpenSystemDevice() != nullptr;
    const std::string written = capture.Text();

    plat::sys::SetLogSink(nullptr);
    if (before) ::setenv("SDL_AUDIODRIVER", driver.c_str(), 1);
    else ::unsetenv("SDL_AUDIODRIVER");
    EXPECT_EQ(written, "") << "the sound library wrote to the terminal";
    if (!opened) {
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].rfind("no sound output (", 0), 0u) << log[0];
    } else {
        EXPECT_TRUE(log.empty());
    }
}
