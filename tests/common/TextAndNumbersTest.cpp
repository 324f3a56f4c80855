#include <gtest/gtest.h>

#include "common/Cp932.h"
#include "common/NumberStrings.h"

TEST(Cp932, RoundTripsJapaneseAndMarksBadBytes)
{
    const std::string utf8 = "終了しますか？ ﾊﾞｰｼﾞｮﾝ";
    const std::string sjis = Utf8ToCp932(utf8);
    EXPECT_EQ(sjis.substr(0, 2), "\x8F\x49");  // 終
    EXPECT_EQ(Cp932ToUtf8(sjis), utf8);
    // A lead byte with nothing behind it.
    EXPECT_EQ(Cp932ToUtf8("ab\x82"), "ab\xEF\xBF\xBD");
    EXPECT_EQ(Utf8ToCp932("a\xF0\x9F\x98\x80" "b"), "a?b");
}

TEST(NumberStrings, LeadingIntAsTheCommandLineReadsIt)
{
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"", 0},         {"12", 12},       {"  -7", -7},     {"+3x", 3},
        {"42abc", 42},   {"abc", 0},       {"-", 0},         {"99999999999", INT32_MAX},
        {"-99999999999", INT32_MIN},       {"2147483648", INT32_MAX},
        {"-2147483648", INT32_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseLeadingInt(c.text), c.value) << c.text;
}

TEST(NumberStrings, TwoByteLayoutNumbers)
{
    EXPECT_EQ(DecodeLayoutNumber(0xFF, 0xFF), 0);
    EXPECT_EQ(DecodeLayoutNumber(0x01, 0x02), 256);
    EXPECT_EQ(DecodeLayoutNumber(0x03, 0xFF), 762);
    EXPECT_EQ(DecodeSignedLayoutNumber(0xFE, 0x00), -2 * 254);
}
