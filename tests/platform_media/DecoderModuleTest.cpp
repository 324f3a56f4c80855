// The decoder module is looked for in more than one place: what is not a
// module of this build is passed over with a reason, never called, and the
// next place is tried.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/media/DecoderModule.h"
#include "support/TempDir.h"

using plat::media::LoadDecoderModule;

TEST(DecoderModule, WhatIsNotAModuleOfThisBuildIsRefusedAndTheNextPlaceTried)
{
    support::TempDir dir;
    dir.Write("ostrevane-decoder.so", std::string("not a shared object\n"));
    const std::string missing = dir.File("missing.so");
    const std::string text = dir.File("ostrevane-decoder.so");
    // A library of the system that has no entry of ours.
    const std::string foreign = "libz.so.1";
    for (const std::vector<std::string>& paths :
         {std::vector<std::string>{}, {missing}, {text}, {foreign}, {missing, text, foreign}}) {
        std::string why;
        EXPECT_EQ(LoadDecoderModule(paths, &why), nullptr) << (paths.empty() ? "" : paths.back());
        EXPECT_FALSE(why.empty());
        if (!paths.empty()) {
            EXPECT_NE(why.find(paths.back()), std::string::npos) << why;
        }
    }

    std::string why;
    const plat::media::DecoderCalls* calls = LoadDecoderModule({missing, text, OSTREVANE_DECODER_MODULE}, &why);
    ASSERT_NE(calls, nullptr) << why;
    EXPECT_EQ(calls->version, plat::media::kDecoderCallsVersion);
}
