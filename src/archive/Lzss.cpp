#include "archive/Lzss.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace {

constexpr uint32_t kRingMask = 0xFFF;
constexpr uint32_t kRingStart = 0xFEE;

// The fast path decodes a whole group without an end check. Its reads reach
// at most the flag byte, seven pairs and the 8 bytes a literal run's copy
// takes; its writes at most seven pairs of 18 bytes and the 24 bytes the
// last pair's block copy writes.
constexpr size_t kGroupInput = 1 + 7 * 2 + 8;
constexpr size_t kGroupSlack = 7 * 18 + 24;

// The ring is never kept: ring position (0xFEE + o) & 0xFFF always holds
// output byte o, the latest byte written there. A pair therefore reads the
// output d bytes back, d = (write position - pair position) & 0xFFF, where a
// distance of 0 means a full turn of 4096. Positions before the start of the
// output are the cleared ring: zero.
inline size_t PairDistance(size_t o, uint32_t position)
{
    const uint32_t d = (kRingStart + static_cast<uint32_t>(o) - position) & kRingMask;
    return d == 0 ? 4096 : d;
}

// Copies len bytes from d back, one at a time (overlapping copies repeat the
// bytes they write), reading zeros before the output start.
inline void CopyCareful(uint8_t* out, size_t o, size_t d, size_t len)
{
    for (size_t k = 0; k < len; ++k) {
        const size_t at = o + k;
        out[at] = at >= d ? out[at - d] : 0;
    }
}

inline void Copy8(uint8_t* to, const uint8_t* from) { std::memcpy(to, from, 8); }

// For a copy from d < 8 bytes back: the nearest multiple of d at least 8, and
// the factor that repeats d bytes held in the low end of a 64-bit word
// across all of its 8 bytes.
constexpr uint8_t kPeriodAtLeast8[8] = {0, 8, 8, 9, 8, 10, 12, 14};
constexpr uint64_t kRepeat[8] = {0,
                                 0x0101010101010101,
                                 0x0001000100010001,
                                 0x0001000001000001,
                                 0x0000000100000001,
                                 0x0000010000000001,
                                 0x0001000000000001,
                                 0x0100000000000001};

// Copies a pair of at most 18 bytes from d back, d no more than the bytes
// already written, writing 24 bytes from t (the bytes past the pair's length
// are overwritten by what follows). A copy from fewer than 8 bytes back
// repeats a pattern of d bytes: its first 8 bytes are the pattern repeated
// in a word, the rest come from the nearest multiple of d at least 8 back,
// which holds the same bytes.
inline void CopyPair(uint8_t* t, size_t d)
{
    if (d >= 8) {
        Copy8(t, t - d);
        Copy8(t + 8, t + 8 - d);
        Copy8(t + 16, t + 16 - d);
        return;
    }
    if constexpr (std::endian::native == std::endian::little) {
        uint64_t word;
        std::memcpy(&word, t - d, 8);
        word = (word & (~uint64_t{0} >> (64 - 8 * d))) * kRepeat[d];
        std::memcpy(t, &word, 8);
    } else {
        for (size_t k = 0; k < 8; ++k) t[k] = (t - d)[k];
    }
    const size_t p = kPeriodAtLeast8[d];
    Copy8(t + 8, t + 8 - p);
    Copy8(t + 16, t + 16 - p);
}

} // namespace

size_t LzssDecode(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize)
{
    size_t i = 0;
    size_t o = 0;
    if (!in || !out) return 0;

    // Fast path: the whole group's input is present and its largest output
    // fits with room to spare, so no item needs an end check. A run of
    // literals is taken with one 8-byte copy.
    while (inSize - i >= kGroupInput && outSize - o >= kGroupSlack) {
        uint32_t flags = in[i++];
        int left = 8;
        for (;;) {
            const int run = std::min(std::countr_one(flags), left);
            Copy8(out + o, in + i);
            o += static_cast<size_t>(run);
            i += static_cast<size_t>(run);
            left -= run;
            if (left == 0) break;
            flags >>= run + 1;
            --left;
            const uint32_t b0 = in[i], b1 = in[i + 1];
            i += 2;
            const size_t len = (b1 & 0x0F) + 3;
            const size_t d = PairDistance(o, b0 | (b1 & 0xF0) << 4);
            if (d > o)
                CopyCareful(out, o, d, len);
            else
                CopyPair(out + o, d);
            o += len;
            if (left == 0) break;
        }
    }

    // Careful path near either end: every byte is checked before it is
    // taken, and nothing is written past outSize.
    while (o < outSize && i < inSize) {
        uint32_t flags = in[i++];
        for (int bit = 0; bit < 8 && o < outSize; ++bit, flags >>= 1) {
            if (flags & 1) {
                if (i >= inSize) return o;
                out[o++] = in[i++];
                continue;
            }
            if (inSize - i < 2) return o;
            const uint32_t b0 = in[i], b1 = in[i + 1];
            i += 2;
            size_t len = (b1 & 0x0F) + 3;
            if (len > outSize - o) len = outSize - o;
            CopyCareful(out, o, PairDistance(o, b0 | (b1 & 0xF0) << 4), len);
            o += len;
        }
    }
    return o;
}

int64_t DecodeMaskedDigits(const uint8_t* digits, uint8_t mask)
{
    int64_t value = 0;
    int64_t weight = 10000000;
    for (int k = 0; k < 8; ++k, weight /= 10) {
        if (digits[k] == 0xFF) continue;
        value += static_cast<int8_t>(digits[k] ^ mask) * weight;
    }
    return value;
}

bool UnpackPackedFile(const uint8_t* file, size_t fileSize, uint8_t mask, std::vector<uint8_t>& out,
                      size_t* packedEnd)
{
    if (!file || fileSize < kPackedHeaderSize) return false;
    const int64_t unpacked = DecodeMaskedDigits(file, mask);
    const int64_t packed = DecodeMaskedDigits(file + 8, mask);
    if (unpacked < 0 || packed < 0) return false;
    if (static_cast<uint64_t>(packed) > fileSize - kPackedHeaderSize) return false;

    uint64_t room = static_cast<uint64_t>(unpacked);
    const uint64_t most = LzssMaxUnpacked(static_cast<uint64_t>(packed));
    if (room > most) room = most;
    std::vector<uint8_t> bytes(static_cast<size_t>(room));
    bytes.resize(LzssDecode(file + kPackedHeaderSize, static_cast<size_t>(packed), bytes.data(), bytes.size()));
    out = std::move(bytes);
    if (packedEnd) *packedEnd = kPackedHeaderSize + static_cast<size_t>(packed);
    return true;
}
