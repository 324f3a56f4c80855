/*
 * Writes a part's fields into its own GrowBuffer as 4-byte little-endian words and length-prefixed
 * strings, and reads them back from a read offset. Each put appends to the buffer and adds the
 * appended byte count to appendCount. Each read copies from buffer.data at readOffset and then
 * moves the offset on. LoadRecord clears the buffer and resets both counters before filling it, so
 * the reads after it start at byte 0.
 */
#include "common/CData.h"

#include <cstring>

CData::~CData() = default;

void CData::ClearRecord()
{
    buffer.Clear();
    appendCount = 0;
    readOffset = 0;
}

void CData::LoadRecord(const uint8_t* bytes, int32_t n)
{
    ClearRecord();
    PutBytes(bytes, n);
}

void CData::PutBytes(const void* bytes, int32_t n)
{
    // A zero or negative count appends nothing, so appendCount only grows by bytes that were
    // really appended.
    if (n <= 0) return;
    buffer.Append(bytes, n);
    appendCount += n;
}

void CData::PutInt(int32_t v) { PutUInt(static_cast<uint32_t>(v)); }

void CData::PutUInt(uint32_t v)
{
    // The byte order does not depend on the host: 0x11223344 is written as 44 33 22 11.
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                          static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    PutBytes(b, 4);
}

void CData::PutFloat(float v)
{
    uint32_t u;
    // The float's bit pattern goes out as a word, so 1.0f is written as 00 00 80 3F.
    std::memcpy(&u, &v, 4);
    PutUInt(u);
}

void CData::PutString(const std::string& s)
{
    // An empty string writes only the length word 0, because PutBytes skips a count of 0.
    PutUInt(static_cast<uint32_t>(s.size()));
    PutBytes(s.data(), static_cast<int32_t>(s.size()));
}

int32_t CData::Remaining() const
{
    // The subtraction is done in 64 bits because failed reads can push readOffset past size. For
    // example, size 6 and offset 10 give -4, which is reported as 0.
    const int64_t r = static_cast<int64_t>(buffer.size) - readOffset;
    return r > 0 ? static_cast<int32_t>(r) : 0;
}

bool CData::ReadBytes(void* destination, int32_t n)
{
    if (n < 0) return false;
    const bool inside = buffer.size != 0 && readOffset >= 0 &&
                        static_cast<int64_t>(readOffset) + n <= buffer.size;
    if (inside && n > 0) std::memcpy(destination, buffer.data + readOffset, static_cast<size_t>(n));
    // The offset moves on even when nothing was copied, and it stops at INT32_MAX so repeated
    // failed reads cannot wrap it negative. For example, with size 6 and offset 4, a failed
    // ReadUInt leaves the offset at 8.
    const int64_t next = static_cast<int64_t>(readOffset) + n;
    readOffset = next > INT32_MAX ? INT32_MAX : static_cast<int32_t>(next);
    return inside;
}

bool CData::ReadUInt(uint32_t& v)
{
    uint8_t b[4];
    if (!ReadBytes(b, 4)) return false;
    v = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
        static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
    return true;
}

bool CData::ReadInt(int32_t& v)
{
    uint32_t u;
    if (!ReadUInt(u)) return false;
    v = static_cast<int32_t>(u);
    return true;
}

bool CData::ReadFloat(float& v)
{
    uint32_t u;
    if (!ReadUInt(u)) return false;
    std::memcpy(&v, &u, 4);
    return true;
}

bool CData::ReadString(std::string& s)
{
    uint32_t n = 0;
    if (!ReadUInt(n)) return false;
    // ReadUInt has already moved past the length word. A length longer than what is left still
    // moves the offset by that length (capped at INT32_MAX), which keeps every later read failing.
    if (n > static_cast<uint32_t>(Remaining())) {
        const int64_t next = static_cast<int64_t>(readOffset) + n;
        readOffset = next > INT32_MAX ? INT32_MAX : static_cast<int32_t>(next);
        return false;
    }
    // This is in range because n is at most Remaining(), and the buffer is not empty since the
    // length word was read from it.
    s.assign(reinterpret_cast<const char*>(buffer.data + readOffset), n);
    readOffset += static_cast<int32_t>(n);
    return true;
}
