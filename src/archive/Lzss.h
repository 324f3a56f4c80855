#pragma once
// LZSS as the archive stores it, and the packed-file header.
//
// A stream is a run of groups: one flag byte, then up to eight items, the
// flag bits taken from the least significant up. A set bit is one literal
// byte; a clear bit is a pair b0, b1 that copies (b1 & 0x0F) + 3 bytes from
// ring position b0 + 256 * (b1 >> 4) of a 4096-byte ring whose write position
// starts at 0xFEE and whose bytes all start at 0.
//
// A packed file begins with two groups of eight digit bytes, the unpacked size
// and the packed size, each digit XOR-ed with the game's digit mask (0xFF
// stands for no digit), followed by the packed size's bytes of LZSS data.

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr size_t kPackedHeaderSize = 16;

// Decodes into out, writing at most outSize bytes; stops at the end of the
// input or once outSize bytes are written, and returns the count written.
// Every decode starts from a cleared ring, so no decode depends on another.
size_t LzssDecode(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize);

// The most bytes a stream of packedSize bytes can unpack to (each 2-byte
// pair yields at most 18 bytes): a bound for any size a header claims.
inline uint64_t LzssMaxUnpacked(uint64_t packedSize) { return packedSize * 9; }

// The value of eight masked digit bytes, most significant first. An unmasked
// digit above 9 counts with its own value; a negative one (as a signed byte)
// subtracts.
int64_t DecodeMaskedDigits(const uint8_t* digits, uint8_t mask);

// Unpacks a whole packed file held in memory. False, with out untouched, for a
// file shorter than its header or than the packed size it announces, or for a
// negative size; otherwise out receives the unpacked bytes (fewer than the
// header says when the stream ends early).
bool UnpackPackedFile(const uint8_t* file, size_t fileSize, uint8_t mask, std::vector<uint8_t>& out,
                      size_t* packedEnd = nullptr);
