/*
 * Reads fixed-size little-endian values from a byte range through a position that advances only on
 * success, so each failure is reported by the bool and the same bytes can be tried again. The two
 * free functions use the same byte order but check no bounds.
 */
#pragma once
// Bounded little-endian reads over outside data (archives, scripts, saves).
// Every read checks the bytes that remain; a read that does not fit fails and
// leaves the position where it was.

#include <cstdint>
#include <cstring>

class ByteReader {
public:
    // A null pointer gives an empty reader whatever the size, so every read fails instead of
    // dereferencing it.
    ByteReader(const uint8_t* data, size_t size) noexcept : data_(data), size_(data ? size : 0) {}

    size_t Position() const noexcept { return pos_; }
    // Cannot wrap, since every method that moves pos_ keeps it at or below size_.
    size_t Remaining() const noexcept { return size_ - pos_; }
    bool AtEnd() const noexcept { return pos_ >= size_; }
    const uint8_t* Current() const noexcept { return data_ + pos_; }

    bool Skip(size_t n) noexcept
    {
        if (n > Remaining()) return false;
        pos_ += n;
        return true;
    }
    bool Seek(size_t to) noexcept
    {
        // Seeking to exactly size_ is allowed and leaves the reader at its end.
        if (to > size_) return false;
        pos_ = to;
        return true;
    }
    bool ReadU8(uint8_t& v) noexcept
    {
        if (Remaining() < 1) return false;
        v = data_[pos_++];
        return true;
    }
    bool ReadU16(uint16_t& v) noexcept
    {
        if (Remaining() < 2) return false;
        // Low byte first: bytes 0x34 then 0x12 give 0x1234.
        v = static_cast<uint16_t>(data_[pos_] | data_[pos_ + 1] << 8);
        pos_ += 2;
        return true;
    }
    bool ReadU32(uint32_t& v) noexcept
    {
        if (Remaining() < 4) return false;
        v = static_cast<uint32_t>(data_[pos_]) | static_cast<uint32_t>(data_[pos_ + 1]) << 8 |
            static_cast<uint32_t>(data_[pos_ + 2]) << 16 | static_cast<uint32_t>(data_[pos_ + 3]) << 24;
        pos_ += 4;
        return true;
    }
    bool ReadI32(int32_t& v) noexcept
    {
        uint32_t u;
        if (!ReadU32(u)) return false;
        // The same 32 bits read as signed, so 0xFFFFFFFF gives -1.
        v = static_cast<int32_t>(u);
        return true;
    }
    bool ReadBytes(void* out, size_t n) noexcept
    {
        if (n > Remaining()) return false;
        if (n) std::memcpy(out, data_ + pos_, n);
        pos_ += n;
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// The caller must make sure four bytes can be read at p, since nothing here checks.
inline uint32_t LoadU32LE(const uint8_t* p) noexcept
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline void StoreU32LE(uint8_t* p, uint32_t v) noexcept
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
