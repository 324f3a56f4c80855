// The test programs' main: GoogleTest's, but a run in which tests were
// skipped says so by its status, 77, which ctest reports as skipped rather
// than passed; where skips are failures (./test.sh), it fails instead.

#include <gtest/gtest.h>

#include <cstdio>

#include "support/Skips.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    const int skipped = ::testing::UnitTest::GetInstance()->skipped_test_count();
    if (status != 0 || skipped == 0) return status;
    if (support::SkipsAreFailures()) {
        std::fprintf(stderr, "%d test(s) skipped: under ./test.sh every test must run\n", skipped);
        return 1;
    }
    return 77;
}
