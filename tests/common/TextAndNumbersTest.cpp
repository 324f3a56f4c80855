/*
 * Tests text and number helpers: CP932 and UTF-8 conversion both ways, ParseLeadingInt's reading
 * of a leading integer, the two-byte layout number decoders, and GameSettings parsing with
 * defaults.
 */
#include <gtest/gtest.h>

#include "common/NumberStrings.h"
#include "platform/sys/Cp932.h"

TEST(Cp932, RoundTripsJapaneseAndMarksBadBytes)
{
    const std::string utf8 = "終了しますか？ ﾊﾞｰｼﾞｮﾝ";
    const std::string sjis = Utf8ToCp932(utf8);
    EXPECT_EQ(sjis.substr(0, 2), "\x8F\x49");  // 終
    EXPECT_EQ(Cp932ToUtf8(sjis), utf8);
    // A lead byte with nothing behind it.
    EXPECT_EQ(Cp932ToUtf8("ab\x82"), "ab\xEF\xBF\xBD");
    // A four-byte UTF-8 sequence with no CP932 form becomes '?'. Splitting the literal stops the
    // hex escape from taking in the b.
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
    // Leading spaces and one sign are taken, reading stops at the first non-digit, no digits gives
    // 0, and values outside int32 clamp to its ends.
    for (const Case& c : cases) EXPECT_EQ(ParseLeadingInt(c.text), c.value) << c.text;
}

TEST(NumberStrings, TwoByteLayoutNumbers)
{
    // The expected values pin the decoding, one case per byte pattern.
    EXPECT_EQ(DecodeLayoutNumber(0xFF, 0xFF), 0);
    EXPECT_EQ(DecodeLayoutNumber(0x01, 0x02), 256);
    EXPECT_EQ(DecodeLayoutNumber(0x03, 0xFF), 762);
    EXPECT_EQ(DecodeSignedLayoutNumber(0xFE, 0x00), -2 * 254);
}

#include "common/GameSettings.h"

TEST(GameSettings, ReadsKeysNumbersAndBytesWithDefaults)
{
    const GameSettings s = GameSettings::Parse(
        "# comment\n"
        "Digit_Mask = 0x5A\n"
        "pattern = 01 ff A0\n"
        "broken = 0xZZ\n"
        "odd = abc\n");
    // Keys match regardless of case, and values that fail to parse fall back to the given default.
    EXPECT_EQ(s.GetInt("digit_mask", 0), 0x5A);
    EXPECT_EQ(s.GetInt("missing", 7), 7);
    EXPECT_EQ(s.GetInt("broken", 3), 3);
    EXPECT_EQ(s.GetBytes("pattern", {}), (std::vector<uint8_t>{0x01, 0xFF, 0xA0}));
    EXPECT_EQ(s.GetBytes("odd", {9}), (std::vector<uint8_t>{9}));
}
