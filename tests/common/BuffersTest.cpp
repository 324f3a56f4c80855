/*
 * Tests three things. GrowBuffer grows in whole steps and has a bounds-checked CopyOut, resize,
 * clear, reset and deep copy. CData records are written with Put calls and read back with Read
 * calls, including short and damaged records. ScriptException's message has a length limit.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/CData.h"
#include "common/GrowBuffer.h"
#include "common/ScriptException.h"

TEST(GrowBuffer, GrowsByWholeSteps)
{
    GrowBuffer b(64);
    const uint8_t one = 7;
    b.Append(&one, 1);
    EXPECT_EQ(b.capacity, 64);
    std::vector<uint8_t> more(64, 1);
    // One byte plus 64 makes 65, past the first 64-byte step, so capacity moves to the next whole
    // step, 128.
    b.Append(more.data(), 64);
    EXPECT_EQ(b.capacity, 128);
    EXPECT_EQ(b.size, 65);

    GrowBuffer k(1024);
    std::vector<uint8_t> big(3000, 2);
    // 3000 bytes with a 1024-byte step rounds up to three steps, 3072.
    k.Append(big.data(), 3000);
    EXPECT_EQ(k.capacity, 3072);
}

TEST(GrowBuffer, CopyOutRefusesReadsBeyondTheUsedBytes)
{
    GrowBuffer b(16);
    const char text[] = "abcdef";
    b.Append(text, 6);
    char out[8] = {};
    // CopyOut succeeds only when offset plus length stays within size: 2 + 4 = 6 fits and 3 + 4 =
    // 7 does not. A negative offset is refused, and so is an empty buffer, even for zero bytes.
    EXPECT_EQ(b.CopyOut(out, 2, 4), 1);
    EXPECT_EQ(std::string(out, 4), "cdef");
    EXPECT_EQ(b.CopyOut(out, 3, 4), 0);
    EXPECT_EQ(b.CopyOut(out, -1, 2), 0);
    GrowBuffer empty(16);
    EXPECT_EQ(empty.CopyOut(out, 0, 0), 0);
}

TEST(GrowBuffer, ResizeClearResetAndCopies)
{
    GrowBuffer b(256);
    b.Resize(10);
    EXPECT_EQ(b.capacity, 10);
    EXPECT_EQ(b.size, 0);
    b.Append("xyz", 3);
    GrowBuffer copy = b;  // deep copy
    copy.data[0] = 'Q';
    EXPECT_EQ(b.data[0], 'x');
    b.Clear();
    EXPECT_EQ(b.size, 0);
    EXPECT_EQ(b.capacity, 10);
    EXPECT_EQ(b.data[1], 0);
    // Reset goes back to the constructed 256-byte step and drops the storage, and a later Append
    // still works.
    b.Reset();
    EXPECT_EQ(b.capacity, 256);
    EXPECT_EQ(b.data, nullptr);
    b.Append("a", 1);
    EXPECT_EQ(b.size, 1);
}

TEST(GrowBuffer, AppendFileTakesExactlyTheStreamsBytes)
{
    for (size_t n : {size_t{0}, size_t{3}, size_t{10000}}) {
        std::FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        std::string bytes(n, 'z');
        std::fwrite(bytes.data(), 1, n, f);
        // After fwrite the position is at the end, so rewinding lets AppendFile see the n written
        // bytes.
        std::rewind(f);
        GrowBuffer b(256);
        b.AppendFile(f);
        std::fclose(f);
        EXPECT_EQ(b.size, static_cast<int32_t>(n));
    }
}

namespace {
struct Part : CData {
    int32_t a = 1, b = 2;
    std::string s = "keep";
    void Store() override
    {
        ClearRecord();
        PutInt(a);
        PutString(s);
        PutInt(b);
    }
    void Restore() override
    {
        // Resetting readOffset lets the same object be restored more than once from its record.
        readOffset = 0;
        ReadInt(a);
        ReadString(s);
        ReadInt(b);
    }
};
} // namespace

TEST(CData, RoundTripAndShortRecordsKeepMissingFields)
{
    Part p;
    p.a = -5;
    p.b = 77;
    p.s = "text";
    p.Store();
    EXPECT_EQ(p.appendCount, p.buffer.size);
    std::vector<uint8_t> record(p.buffer.data, p.buffer.data + p.buffer.size);

    Part q;
    q.LoadRecord(record.data(), static_cast<int32_t>(record.size()));
    q.Restore();
    EXPECT_EQ(q.a, -5);
    EXPECT_EQ(q.s, "text");
    EXPECT_EQ(q.b, 77);

    Part r;  // a record cut inside the string keeps the string and what follows
    // Six bytes hold the int and only part of the string, so a is read while s and b keep their
    // defaults.
    r.LoadRecord(record.data(), 6);
    r.Restore();
    EXPECT_EQ(r.a, -5);
    EXPECT_EQ(r.s, "keep");
    EXPECT_EQ(r.b, 2);

    Part e;
    e.LoadRecord(nullptr, 0);
    e.Restore();
    EXPECT_EQ(e.a, 1);
    EXPECT_EQ(e.s, "keep");
}

TEST(CData, HugeStringLengthIsRefusedWithoutAllocating)
{
    Part p;
    const uint8_t record[] = {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'x'};
    // The string length this record declares cannot fit in the single byte left, so every field
    // keeps its default.
    p.LoadRecord(record, sizeof record);
    p.Restore();
    EXPECT_EQ(p.a, 1);
    EXPECT_EQ(p.s, "keep");
    EXPECT_EQ(p.b, 2);
}

TEST(ScriptException, MessageIsCutAt1023Characters)
{
    const std::string longText(5000, 'x');
    const ScriptException e = ScriptException::Format("%s file %d, line %d", longText.c_str(), 1, 2);
    // The 5000-character argument overflows the message, which is cut to exactly 1023 characters.
    EXPECT_EQ(std::strlen(e.what()), 1023u);
    const ScriptException f = ScriptException::Format("%s file %d, line %d", "", 3, 14);
    EXPECT_STREQ(f.what(), " file 3, line 14");
}
