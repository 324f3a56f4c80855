// The harness of the tests that play the whole program: a game that does
// not start fails the test with the start's own message, and only a machine
// without what a test needs may skip it, never one that ./test.sh runs on.
#include <gtest/gtest-spi.h>

#include <cstdlib>
#include <string>

#include "PixelGame.h"

namespace {

using Results = ::testing::TestPartResultArray;
using Reporter = ::testing::ScopedFakeTestPartResultReporter;

class Harness : public PixelGame {};

TEST_F(Harness, AGameThatDoesNotStartFailsItsTestWithTheStartsMessage)
{
    // The archives, but no start script in them.
    support::ArchiveFolder folder;
    folder.main.records[0] = "Ostrevane\xFE";
    folder.main.records[1] = support::SettingsRecord({{"W:", 1024}, {"H:", 768}, {"L:", 60}});
    Results results;
    bool started = true;
    {
        Reporter reporter(Reporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        started = Start(folder);
    }
    EXPECT_FALSE(started);
    ASSERT_EQ(results.size(), 1);
    const ::testing::TestPartResult& r = results.GetTestPartResult(0);
    EXPECT_TRUE(r.fatally_failed()) << "a machine with OpenGL: not a skip";
    const std::string message = r.message();
    EXPECT_NE(message.find("the game did not start"), std::string::npos) << message;
    EXPECT_NE(message.find("開始スクリプトを開けません"), std::string::npos) << message;
}

// What a test does on a machine without what it needs: skips, or fails
// where skips are failures.
TEST(Skips, AreFailuresWhereTheVariableSaysSo)
{
    const char* before = std::getenv("OSTREVANE_NO_SKIPS");
    const std::string saved = before ? before : "";
    struct Case {
        const char* value;  // null: unset
        ::testing::TestPartResult::Type type;
    } cases[] = {
        {nullptr, ::testing::TestPartResult::kSkip},
        {"0", ::testing::TestPartResult::kSkip},
        {"1", ::testing::TestPartResult::kFatalFailure},
    };
    for (const Case& c : cases) {
        if (c.value) ::setenv("OSTREVANE_NO_SKIPS", c.value, 1);
        else ::unsetenv("OSTREVANE_NO_SKIPS");
        Results results;
        {
            Reporter reporter(Reporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
            support::SkipWithout("OpenGL 3.3 without a display");
        }
        ASSERT_EQ(results.size(), 1) << (c.value ? c.value : "unset");
        EXPECT_EQ(results.GetTestPartResult(0).type(), c.type) << (c.value ? c.value : "unset");
        EXPECT_NE(std::string(results.GetTestPartResult(0).message()).find("OpenGL 3.3 without a display"),
                  std::string::npos);
    }
    if (before) ::setenv("OSTREVANE_NO_SKIPS", saved.c_str(), 1);
    else ::unsetenv("OSTREVANE_NO_SKIPS");
}

} // namespace
